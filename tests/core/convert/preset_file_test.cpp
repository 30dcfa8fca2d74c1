// SPDX-License-Identifier: GPL-3.0-or-later
// Preset files: every key round-trips, files of older and newer versions, malformed ones with
// their line, hostile files and names, and a save that never harms what exists.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/preset_file.h"
#include "core/picture_files.h"

namespace fs = std::filesystem;

namespace {

// Drives preset parsing and writing through text in memory first, then through files in a fresh
// folder. Read and Write wrap ReadPreset and WritePreset and record a failure with its message, so
// the round-trip tests can nest them and compare texts instead of comparing Preset objects field
// by field. The tests of refusals call ReadPreset or LoadPresetFile directly, since there the
// status and its message are what is checked. The file tests put a real folder, a fifo and a file
// without permissions on disk, so they need a POSIX system.
Preset Read(const std::string& text, std::vector<std::string>* notes = nullptr)
{
    Preset preset;
    std::vector<std::string> kept;
    // Both arms are lvalues, so ReadPreset fills the caller's vector when one is given. Otherwise
    // the notes land in kept and are dropped, so a test that cares about them has to pass its own
    // vector.
    const imaging::Status s = ReadPreset(text, preset, notes ? *notes : kept);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns one. The preset is therefore returned even after a failed read.
    EXPECT_TRUE(static_cast<bool>(s)) << text << "\n" << s.Message();
    return preset;
}

std::string Write(const Preset& preset)
{
    std::string text;
    const imaging::Status s = WritePreset(preset, text);
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    return text;
}

}  // namespace

TEST(PresetFile, EveryKeyRoundTrips)
{
    // Each line read, written back as it was, and read again to the same settings.
    const std::vector<std::string> lines = {
        "QUALITY=85",
        "LOSSLESS=1",
        "EFFORT=7",
        "PROGRESSIVE=yes",
        "SUBSAMPLING=444",
        "MAXKB=250",
        "FACTOR=0.5",
        "SIZE=640x480",
        "SIZE=640x480\nKEEPASPECT=1",
        "FACTOR=0.5\nKEEPASPECT=1\nKEPTSIZE=640x480",
        "SIZEMODE=long\nSIDE=2048",
        "SIZEMODE=fill\nBOX=1080x1080\nCROP=smart",
        "SIZEMODE=pad\nBOX=300x200\nBACKGROUND=#ff000080",
        "SIZEMODE=megapixels\nMEGAPIXELS=2.5",
        "SHRINKONLY=1",
        "NAMES={name}_{n:3}_{width}x{height}_{date}.{format}",
        "METADATA=personal",
        "SRGB=1",
        "KEEPDATES=1",
        "FIRSTFRAME=1",
        "EXISTING=skip",
        "TEXT=(c) Nadu\nFONT=DejaVu Sans Bold 24\nCOLOUR=#10e0a0",
        "IMAGE=/tmp/mark.png",
        "ALIGN=BottomRight",
        "OFFSET=-12,30",
        "OFFSET=2.5,10\nMARGINUNIT=percent",
        "PLACE=bottom",
        "OPACITY=35",
        "MARKWIDTH=12.5",
        "TEXT=(c) Nadu\nEDGE=shadow\nEDGECOLOUR=#ffffff",
        "TILE=diagonal",
        "OUTPUT=/srv/web",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Formats that take the line's options.
        const std::string format = line.find("LOSSLESS") != std::string::npos ? "webp"
                                   : line.find("EFFORT") != std::string::npos ? "png"
                                                                              : "jpg";
        const std::string text = "FORMAT=" + format + "\n" + line + "\n";
        const std::string written = Write(Read(text));
        // The line end is part of the search, so QUALITY=850 would not pass for QUALITY=85. An
        // entry of several keys is searched as one block: its keys must come out next to each
        // other and in the order listed, which a new entry has to follow too.
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << written;
        // Compares the second writing with the first. This alone would miss a key dropped by the
        // first read, as it would be absent from both texts; the search above catches that.
        EXPECT_EQ(Write(Read(written)), written);
    }
    Preset tiff = Read("FORMAT=tif\nCOMPRESSION=lzw\n");
    EXPECT_EQ(tiff.outputs[0].m_encode.tiffCompression,
              imaging::EncodeOptions::TiffCompression::Lzw);
    // The whole text is compared, so this also pins that OUTPUT=. is written though the input had
    // none, and that it stands between FORMAT and COMPRESSION.
    EXPECT_EQ(Write(tiff), "FORMAT=tif\nOUTPUT=.\nCOMPRESSION=lzw\n");
}

TEST(PresetFile, SeveralOutputsInSectionsTakeTheRunsSettingsFromTheTop)
{
    // The first output has no header of its own; sections start at [output 2]. METADATA, EXISTING
    // and TEXT at the top reach the later outputs, while QUALITY=85 stays with the first.
    const std::string text = "FORMAT=jpg\nQUALITY=85\nSIZEMODE=long\nSIDE=2048\n"
                             "METADATA=personal\nEXISTING=number\nTEXT=(c) Nadu\n"
                             "[output 2]\nFORMAT=webp\nSIZEMODE=fill\nBOX=1080x1080\n"
                             "[output 3]\nFORMAT=jpg\nQUALITY=70\nSIZEMODE=long\nSIDE=400\n"
                             "NAMES={name}_thumb\nTEXT=\n";
    const Preset preset = Read(text);
    ASSERT_EQ(preset.outputs.size(), 3u);
    const ConvertParams& square = preset.outputs[1];
    EXPECT_EQ(GetFormatWord(square), "webp");
    EXPECT_EQ(square.m_encode.quality, -1);  // output keys start from the defaults
    EXPECT_EQ(square.m_size.mode, SizeMode::Fill);
    EXPECT_EQ(square.m_metadata, MetadataChoice::RemovePersonal);  // the run's from the top
    EXPECT_EQ(square.m_watermark, "(c) Nadu");
    EXPECT_EQ(square.m_overwrite, Overwrite::Rename);
    const ConvertParams& thumb = preset.outputs[2];
    EXPECT_EQ(thumb.m_encode.quality, 70);
    EXPECT_EQ(thumb.m_size.side, 400u);
    EXPECT_TRUE(thumb.m_watermark.empty());  // taken away for this output alone
    const std::string written = Write(preset);
    EXPECT_EQ(Write(Read(written)), written);
    EXPECT_NE(written.find("[output 3]\nFORMAT=jpg\nQUALITY=70\n"), std::string::npos) << written;
    // The line end right after the equals sign keeps TEXT=(c) Nadu from matching. The empty key
    // has to be written out: without it, output 3 would take the run's text again when read back.
    EXPECT_NE(written.find("TEXT=\n"), std::string::npos) << written;
}

TEST(PresetFile, OlderAndNewerFilesOpenAndMalformedOnesAreRefusedWithTheirLine)
{
    // A file of an older version: keys missing take their defaults.
    const Preset old = Read("FORMAT=png\n");
    EXPECT_EQ(GetFormatWord(old.outputs[0]), "png");
    EXPECT_EQ(old.outputs[0].m_metadata, MetadataChoice::KeepAll);
    // A text with no keys at all still gives one output, with jpg as its format.
    EXPECT_EQ(GetFormatWord(Read("# nothing else\n").outputs[0]), "jpg");
    // A newer one: keys and sections it does not know are left out with a note each.
    std::vector<std::string> notes;
    const Preset newer =
        Read("FORMAT=jpg\nHDRTONE=filmic\n[colour grading]\nLUT=warm\n[output 2]\nFORMAT=png\n"
             "EXISTING=skip\n",
             &notes);
    EXPECT_EQ(newer.outputs.size(), 2u);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "line 2: key HDRTONE is not known; left out");
    EXPECT_EQ(notes[2], "line 7: EXISTING is the run's, given at the top; left out");

    const struct {
        std::string text;
        std::string message;
    } malformed[] = {
        {"FORMAT=jpg\nQUALITY=500\n",
         "line 2: QUALITY takes a whole number from 1 to 100, not '500'"},
        {"FORMAT=heic\n", "line 1: FORMAT takes "},
        {"\n\njust words\n", "line 3: expected KEY=value, not 'just words'"},
        {"FORMAT=jpg\n[output 3]\n", "line 2: expected [output 2], not [output 3]"},
        {"[output 2\n", "line 1: a section is written [output N]"},
        {"NAMES={nope}\n", "line 1: NAMES={nope}: "},
        {"FORMAT=png\nQUALITY=80\n", "line 1: output 1: png"},
        {"FORMAT=jpg\n[output 2]\nFORMAT=bmp\nMAXKB=20\n", "line 2: output 2: MAXKB cannot"},
        {"SIZEMODE=long\n", "line 1: output 1: SIZEMODE=long needs SIDE"},
        {"TEXT=a\x01b\n", "line 1: holds a control character"},
        {"MARGINUNIT=percent\nOFFSET=120,5\n", "line 1: output 1: OFFSET with MARGINUNIT"},
        {"MARGINUNIT=inches\n", "line 1: MARGINUNIT takes percent"},
    };
    for (const auto& bad : malformed) {
        SCOPED_TRACE(bad.text);
        Preset preset;
        // Two outputs are put in beforehand so that a partial result shows: had a one-output text
        // such as the first been stored despite its error, the count would drop to 1.
        preset.outputs.resize(2);
        std::vector<std::string> unused;
        const imaging::Status s = ReadPreset(bad.text, preset, unused);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Invalid);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(s.Message().rfind(bad.message, 0), 0u) << s.Message();
        EXPECT_EQ(preset.outputs.size(), 2u);  // untouched
    }
}

TEST(PresetFile, HostileFilesAndNamesAreRefusedWithAClearMessage)
{
    const fs::path folder = testsupport::FreshFolder();
    fs::create_directories(folder / "a folder.preset");
    testsupport::WriteText(folder / "garbage.preset", std::string(10 * 1024 * 1024, 'x'));
    // The length is given because a plain C string would end at the zero byte: 10 characters of
    // FORMAT=jpg, the line end, the zero and the 0x01 make 13.
    testsupport::WriteText(folder / "binary.preset", std::string("FORMAT=jpg\n\0\x01", 13));
    // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.preset").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* says;
    } hostile[] = {
        {"a folder.preset", "is a folder"}, {"garbage.preset", "more than a preset's 65536"},
        {"binary.preset", "holds binary"},  {"fifo.preset", "is not a regular file"},
        {"missing.preset", "No such file"},
    };
    for (const auto& file : hostile) {
        SCOPED_TRACE(file.file);
        Preset preset;
        std::vector<std::string> notes;
        const std::string path = (folder / file.file).string();
        const imaging::Status s = LoadPresetFile(path, preset, notes);
        EXPECT_FALSE(static_cast<bool>(s));
        // Each message has to start with the full path, whatever the reason that follows.
        EXPECT_EQ(s.Message().rfind("preset '" + path + "': ", 0), 0u) << s.Message();
        EXPECT_NE(s.Message().find(file.says), std::string::npos) << s.Message();
    }
    if (::geteuid() != 0) {  // the superuser reads any file
        testsupport::WriteText(folder / "locked.preset", "FORMAT=jpg\n");
        fs::permissions(folder / "locked.preset", fs::perms::none);
        Preset preset;
        std::vector<std::string> notes;
        EXPECT_FALSE(
            static_cast<bool>(LoadPresetFile((folder / "locked.preset").string(), preset, notes)));
    }
    // Only regular files with a name that is one are listed.
    testsupport::WriteText(folder / "web.preset", "FORMAT=jpg\n");
    testsupport::WriteText(folder / ".hidden.preset", "FORMAT=jpg\n");
    // Listing does not depend on the content: binary and garbage appear although loading them
    // fails above. The folder, the fifo and the dot file are left out, and names come without
    // their extension.
    EXPECT_EQ(ListPresets(folder.string()), (std::vector<std::string>{"binary", "garbage", "web"}));

    // Covers the empty name, a slash, a leading dot and control characters, the tab among them.
    // Spaces and parentheses are allowed, as the name after the loop shows.
    for (const char* name : {"", "a/b", "../up", ".hidden", "tab\there", "bell\a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CheckPresetName(name).Code(), imaging::ErrorCode::Invalid);
    }
    EXPECT_TRUE(static_cast<bool>(CheckPresetName("web 2048 (JPEG)")));
}

TEST(PresetFile, SavingReplacesOnlyWithAWholeFileAndMakesTheFolder)
{
    // Neither config nor presets is created here, so the first save has to make both levels.
    const fs::path folder = testsupport::FreshFolder() / "config" / "presets";
    const std::string path = PresetPath(folder.string(), "web");
    Preset web = Read("FORMAT=jpg\nQUALITY=85\n");
    ASSERT_TRUE(static_cast<bool>(SavePresetFile(path, web)));
    EXPECT_EQ(testsupport::ReadBytes(path).size(), Write(web).size());
    Preset broken = web;
    // A preset holds one key a line, so a line end inside a value cannot be written. The save must
    // fail and leave the file from the first save loadable.
    broken.outputs[0].m_watermark = "two\nlines";
    EXPECT_FALSE(static_cast<bool>(SavePresetFile(path, broken)));
    Preset again;
    std::vector<std::string> notes;
    ASSERT_TRUE(static_cast<bool>(LoadPresetFile(path, again, notes)));
    EXPECT_EQ(again.outputs[0].m_encode.quality, 85);
    // One entry means that neither the good save nor the refused one left a temporary file beside
    // the preset.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
