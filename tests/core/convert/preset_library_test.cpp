// SPDX-License-Identifier: GPL-3.0-or-later
// The list of presets and the user's folder: own presets hide shipped ones, deleting touches
// only the user's, and an import copies only a file that reads without error.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/preset_library.h"
#include "core/picture_files.h"

namespace fs = std::filesystem;

namespace {

// Sets up a user folder and, for listing and deleting, a shipped one, then checks what the preset
// library does by looking at the files themselves. Each step that changes or refuses something is
// followed by a look through NamesIn, so a refusal counts only if the folder is also as it was.
// The steps of the first test build on each other: the listing comes before the deletion that
// brings the shipped preset back into view.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    // A folder that does not exist gives an empty list, where directory_iterator would throw. The
    // import test relies on this, as its user folder is not created beforehand.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so they are sorted to be compared
    // with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

TEST(PresetLibrary, OwnPresetsHideShippedOnesAndOnlyOwnOnesAreDeleted)
{
    const fs::path root = testsupport::FreshFolder();
    const fs::path user = root / "user", shipped = root / "shipped";
    fs::create_directories(user);
    fs::create_directories(shipped);
    testsupport::WriteText(shipped / "web.preset", "FORMAT=jpg\n");
    testsupport::WriteText(shipped / "print.preset", "FORMAT=tif\n");
    testsupport::WriteText(user / "web.preset", "FORMAT=png\n");
    testsupport::WriteText(user / "a mine.preset", "FORMAT=bmp\n");
    // The user's folder goes first, and its web.preset is the one listed. Four files thus give
    // three choices, sorted by name across both folders.
    const std::vector<std::string> folders = {user.string(), shipped.string()};

    const std::vector<PresetChoice> listed = ListPresetChoices(folders);
    ASSERT_EQ(listed.size(), 3u);
    const struct {
        const char* name;
        fs::path path;
        bool shipped;
    } expected[] = {{"a mine", user / "a mine.preset", false},
                    {"print", shipped / "print.preset", true},
                    {"web", user / "web.preset", false}};
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].path, expected[i].path.string());
        EXPECT_EQ(listed[i].shipped, expected[i].shipped);
    }

    const imaging::Status refused = DeleteUserPreset(user.string(), "print");
    EXPECT_EQ(refused.Code(), imaging::ErrorCode::Invalid);
    EXPECT_NE(refused.Message().find("a shipped preset stays"), std::string::npos);
    // Joined to the user's folder, this name would lead to the shipped print.preset, which does
    // exist, so the name itself has to be refused.
    EXPECT_FALSE(static_cast<bool>(DeleteUserPreset(user.string(), "../shipped/print")));
    ASSERT_TRUE(static_cast<bool>(DeleteUserPreset(user.string(), "web")));
    EXPECT_EQ(NamesIn(user), (std::vector<std::string>{"a mine.preset"}));
    EXPECT_EQ(NamesIn(shipped), (std::vector<std::string>{"print.preset", "web.preset"}));
    // The last choice is web, as it sorts after "a mine" and print. With the user's file gone, the
    // same name now stands for the shipped one.
    EXPECT_TRUE(ListPresetChoices(folders).back().shipped);  // the shipped web is back

    Preset preset;
    preset.outputs.emplace_back();
    // The slash would point into a subfolder; the refused save must add nothing to the user's
    // folder.
    EXPECT_FALSE(static_cast<bool>(SaveUserPreset(user.string(), "a/b", preset)));
    EXPECT_EQ(NamesIn(user), (std::vector<std::string>{"a mine.preset"}));
}

TEST(PresetLibrary, AnImportCopiesTheFileAsItIsOnlyOnceItReadsWithoutError)
{
    const fs::path root = testsupport::FreshFolder();
    const fs::path user = root / "config" / "presets";
    fs::create_directories(root / "a folder.preset");
    testsupport::WriteText(root / "malformed.preset", "FORMAT=jpg\n\nQUALITY 80\n");
    testsupport::WriteText(root / "garbage.preset", std::string(10 * 1024 * 1024, 'x'));
    ASSERT_EQ(::mkfifo((root / "fifo.preset").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* says;
    } refused[] = {
        {"malformed.preset", "line 3: expected KEY=value"},
        {"a folder.preset", "is a folder"},
        {"garbage.preset", "more than a preset's"},
        {"fifo.preset", "is not a regular file"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        Preset preset;
        std::vector<std::string> notes;
        const std::string path = (root / r.file).string();
        const imaging::Status s =
            ImportPresetFile(path, user.string(), PresetNameOfFile(path), preset, notes);
        EXPECT_NE(s.Message().find(r.says), std::string::npos) << s.Message();
        // Holds whether the refused import left the user's folder empty or never made it.
        EXPECT_TRUE(NamesIn(user).empty());
    }

    // A newer version's file keeps its unknown key and its comment in the copy.
    const std::string text = "# from a newer version\nFORMAT=webp\nSHARPEN=2\n";
    testsupport::WriteText(root / "newer.preset", text);
    Preset preset;
    std::vector<std::string> notes;
    const std::string path = (root / "newer.preset").string();
    ASSERT_EQ(PresetNameOfFile(path), "newer");
    ASSERT_TRUE(static_cast<bool>(ImportPresetFile(path, user.string(), "newer", preset, notes)));
    // Compared byte for byte: writing the parsed preset out instead of copying the file would lose
    // both the comment and SHARPEN, which the read leaves out.
    EXPECT_EQ(ReadAll(user / "newer.preset"), text);
    EXPECT_EQ(notes, (std::vector<std::string>{"line 3: key SHARPEN is not known; left out"}));
    EXPECT_EQ(GetFormatWord(preset.outputs.at(0)), "webp");
    EXPECT_TRUE(HasUserPreset(user.string(), "newer"));
}
