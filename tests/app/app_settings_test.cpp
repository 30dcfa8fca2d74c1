// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: defaults, escaping, foreign lines, safe saving.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "app/app_settings.h"

namespace fs = std::filesystem;

// Every umask call of this program passes here: a save must read the mask, never change it,
// or a file created by another thread in between gets the wrong mode.
std::atomic<int> g_umaskCalls{0};

// Counts the calls of umask in this program by standing in for the C library's function, and
// checks AppSettings against real files. The usual course of a test is to write setting.ini in a
// fresh folder, let an AppSettings object load it when constructed and save it when destroyed at
// the end of an inner block, and then compare the text on disk and what a second object reads.
// Steps that need a user without write access run in a child process. Environment variables, the
// umask, the log target and the program folder are shared by the whole process, so the tests that
// change them put them back.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++g_umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

// A fresh program folder and home folder for each test.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::path(testing::TempDir()) /
                 ("settings_" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // TearDown leaves the files in place, so those of an earlier run are removed here; a
        // leftover setting.ini would turn a first run into a later one.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "program");
        fs::create_directories(m_root / "home");
        // The default output folder lies under HOME, so without this the tests would create
        // folders in the real home of whoever runs them.
        m_oldHome = wxGetenv("HOME");
        wxSetEnv("HOME", (m_root / "home").string());
    }
    void TearDown() override
    {
        wxSetEnv("HOME", m_oldHome);
        // A test may have taken the write permission away, and the next run's remove_all could
        // then not empty the folder.
        fs::permissions(m_root / "program", fs::perms::owner_all);
    }

    wxString Folder() const { return (m_root / "program").string(); }
    // Runs `step` in a child process as a user who is not the files' owner: the user nobody
    // when the test runs as root (root may write anything), else the test's own user after
    // `narrow` took its rights away. The child's exit status: 0 when `step` held, 1 when not,
    // 77 when nobody cannot be become.
    static int AsAnotherUser(
        const std::function<bool()>& step, const std::function<void()>& narrow = [] {})
    {
        // The child works on a copy of the memory: only files and the exit status get back to the
        // test. That is why `step` returns a bool; a failed EXPECT inside it would not be counted
        // by the parent.
        const pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                // The order matters: once setuid has given up root, the process may no longer
                // change its groups. Root's extra groups are dropped too, as they could still
                // grant access.
                if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                    setuid(nobody->pw_uid) != 0)
                    _exit(77);
            } else {
                // Runs in the child, but the modes it changes are those of the files on disk and
                // so outlast the child.
                narrow();
            }
            wxLogNull quiet;
            // _exit leaves without the exit handlers and without flushing output buffers copied
            // from the parent, which would print their text twice. Objects local to `step` are
            // already destroyed by then, so their saves have happened.
            _exit(step() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal gives -1, which matches none of the agreed statuses, so a
        // crash cannot pass for a result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path IniPath() const { return m_root / "program" / "setting.ini"; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the test goes on.
    void WriteIni(const std::string& text) const { std::ofstream(IniPath()) << text; }
    // Gives an empty string for a missing file as well as for an empty one; a test that cares
    // about the difference must ask the file system.
    std::string ReadIni() const
    {
        std::ifstream in(IniPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_root;
    wxString m_oldHome;
};

// No setting.ini exists here, and that alone selects the subfolder in the home folder. An existing
// but empty file leads to other defaults, as the next test shows.
TEST_F(SettingsFile, FirstRunUsesTheDocumentsSubfolderAndCreatesIt)
{
    {
        AppSettings settings(Folder());
        const wxString expected = (m_root / "home" / "ZezoVadozAvodovido").string();
        EXPECT_EQ(settings.GetOutput(), expected);
        EXPECT_EQ(settings.GetFormat(), "jpg");
        EXPECT_TRUE(fs::is_directory(m_root / "home" / "ZezoVadozAvodovido"));
    }
    // Read after the block, because the file is written when `settings` is destroyed.
    EXPECT_EQ(ReadIni(),
              "OUTPUT=" + (m_root / "home" / "ZezoVadozAvodovido").string() + "\nFORMAT=jpg\n");
}

TEST_F(SettingsFile, AnEmptyFileUsesTheWorkingFolderAndCreatesNothing)
{
    // The file exists but holds no keys: the output is then the working folder, and the subfolder
    // in the home folder must not be created.
    WriteIni("");
    {
        AppSettings settings(Folder());
        EXPECT_EQ(settings.GetOutput(), wxGetCwd());
        EXPECT_EQ(settings.GetFormat(), "jpg");
    }
    EXPECT_FALSE(fs::exists(m_root / "home" / "ZezoVadozAvodovido"));
    EXPECT_EQ(ReadIni(), "OUTPUT=" + wxGetCwd().ToStdString() + "\nFORMAT=jpg\n");
}

TEST_F(SettingsFile, ValuesSurviveASaveAndALoad)
{
    const struct {
        const char* what;
        const char* value;
        const char* onDisk;  // the line as written, when it matters
    } cases[] = {
        {"plain folder", "/home/user/Pictures", "OUTPUT=/home/user/Pictures"},
        {"backslashes doubled", "C:\\Out\\Photos", "OUTPUT=C:\\\\Out\\\\Photos"},
        {"leading blank quoted", " spaced", "OUTPUT=\" spaced\""},
        {"tab escaped", "a\tb", "OUTPUT=a\\tb"},
        {"quote inside", "say \"hi\"", nullptr},
        {"non-ASCII", "/home/user/Bilder/Übersicht", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty file, so no value of the case before can be what is read
        // back.
        WriteIni("");
        {
            AppSettings settings(Folder());
            settings.SetOutput(wxString::FromUTF8(c.value));
            settings.SetFormat("PNG");
        }
        // A null `onDisk` leaves the written form open and checks the round trip only. With the
        // line break added, the match must reach the end of the line: C:\Out\Photos has to stand
        // there with each backslash doubled and nothing after it.
        if (c.onDisk) {
            EXPECT_NE(ReadIni().find(std::string(c.onDisk) + "\n"), std::string::npos) << ReadIni();
        }
        AppSettings again(Folder());
        EXPECT_EQ(again.GetOutput(), wxString::FromUTF8(c.value));
        EXPECT_EQ(again.GetFormat(), "PNG");
    }
}

TEST_F(SettingsFile, OutputChoicesSurviveASaveAndALoadAndOnlyThoseNotDefaultAreWritten)
{
    using Options = imaging::EncodeOptions;
    const struct {
        const char* what;
        // Applied to default choices, so a case names just the fields in which it differs from
        // them.
        std::function<void(OutputChoices&)> change;
        const char* lines;  // written after OUTPUT and FORMAT
    } cases[] = {
        {"defaults", [](OutputChoices&) {}, ""},
        {"the default template left empty", [](OutputChoices& o) { o.names = ""; }, ""},
        {"personal data", [](OutputChoices& o) { o.metadata = MetadataChoice::RemovePersonal; },
         "METADATA=personal\n"},
        {"no metadata", [](OutputChoices& o) { o.metadata = MetadataChoice::RemoveAll; },
         "METADATA=none\n"},
        {"sRGB", [](OutputChoices& o) { o.toSrgb = true; }, "SRGB=1\n"},
        {"a template", [](OutputChoices& o) { o.names = "{n:3} {name}"; }, "NAMES={n:3} {name}\n"},
        {"a template with a leading blank", [](OutputChoices& o) { o.names = " {name}"; },
         "NAMES=\" {name}\"\n"},
        {"an invalid template, kept as typed", [](OutputChoices& o) { o.names = "{nope"; },
         "NAMES={nope\n"},
        {"number", [](OutputChoices& o) { o.existing = Overwrite::Rename; }, "EXISTING=number\n"},
        {"skip", [](OutputChoices& o) { o.existing = Overwrite::Never; }, "EXISTING=skip\n"},
        {"ask", [](OutputChoices& o) { o.existing = Overwrite::Ask; }, "EXISTING=ask\n"},
        {"dates", [](OutputChoices& o) { o.keepDates = true; }, "KEEPDATES=1\n"},
        {"first frames", [](OutputChoices& o) { o.firstFrame = true; }, "FIRSTFRAME=1\n"},
        {"quality", [](OutputChoices& o) { o.quality = 75; }, "QUALITY=75\n"},
        {"lossless", [](OutputChoices& o) { o.lossless = true; }, "LOSSLESS=1\n"},
        {"effort", [](OutputChoices& o) { o.effort = 3; }, "EFFORT=3\n"},
        {"progressive", [](OutputChoices& o) { o.progressive = Options::Progressive::Yes; },
         "PROGRESSIVE=yes\n"},
        {"baseline", [](OutputChoices& o) { o.progressive = Options::Progressive::No; },
         "PROGRESSIVE=no\n"},
        {"4:2:2", [](OutputChoices& o) { o.subsampling = Options::Subsampling::S422; },
         "SUBSAMPLING=422\n"},
        {"deflate", [](OutputChoices& o) { o.compression = Options::TiffCompression::Deflate; },
         "COMPRESSION=deflate\n"},
        {"a size limit", [](OutputChoices& o) { o.maxKb = "250"; }, "MAXKB=250\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("OUTPUT=/out\nFORMAT=png\n");
        OutputChoices chosen;
        c.change(chosen);
        {
            AppSettings settings(Folder());
            // Checked before anything is set: a file with only OUTPUT and FORMAT must read as the
            // defaults, otherwise the lines expected below would prove nothing.
            EXPECT_TRUE(settings.GetOutputChoices() == OutputChoices());
            settings.SetOutputChoices(chosen);
        }
        // The whole file is compared, so a default written by mistake fails too. With quality 75
        // the file is the two old lines plus QUALITY=75.
        EXPECT_EQ(ReadIni(), "OUTPUT=/out\nFORMAT=png\n" + std::string(c.lines));
        AppSettings again(Folder());
        const OutputChoices read = again.GetOutputChoices();
        EXPECT_TRUE(read == chosen);
        // An empty template is read back as "{name}", yet the comparison above must hold for it:
        // equality has to treat the two as the same choice.
        EXPECT_EQ(read.names, chosen.names.empty() ? wxString("{name}") : chosen.names);
    }
}

TEST_F(SettingsFile, OutputChoicesReadInAnyCaseAndAnUnknownValueIsTheDefault)
{
    // Keys and words are in mixed case on purpose: "metadata=Personal" has to mean the same as the
    // "METADATA=personal" that a save writes.
    WriteIni("OUTPUT=/out\nFORMAT=png\nmetadata=Personal\nSRGB=1\nExisting=ASK\n"
             "KEEPDATES=1\nNAMES={date}_{name}\n");
    {
        AppSettings settings(Folder());
        const OutputChoices read = settings.GetOutputChoices();
        EXPECT_EQ(read.metadata, MetadataChoice::RemovePersonal);
        EXPECT_TRUE(read.toSrgb);
        EXPECT_EQ(read.existing, Overwrite::Ask);
        EXPECT_TRUE(read.keepDates);
        EXPECT_EQ(read.names, "{date}_{name}");
    }
    // No value here is one its key accepts: numbers out of range such as QUALITY=0 and EFFORT=10,
    // unknown words, and switches set to something other than 1. A single one taken over would
    // break the comparison with the defaults.
    WriteIni("METADATA=some\nSRGB=yes\nEXISTING=always\nKEEPDATES=2\nQUALITY=0\nEFFORT=10\n"
             "PROGRESSIVE=maybe\nSUBSAMPLING=411\nCOMPRESSION=zip\nLOSSLESS=true\n");
    {
        AppSettings settings(Folder());
        EXPECT_TRUE(settings.GetOutputChoices() == OutputChoices());
    }
    // Saved again, the defaults take their lines away.
    EXPECT_EQ(ReadIni(), "OUTPUT=" + wxGetCwd().ToStdString() + "\nFORMAT=jpg\n");
}

TEST_F(SettingsFile, TheWindowSizeSurvivesASaveAndALoadAndABadOneIsIgnored)
{
    const struct {
        const char* what;
        wxSize size;
        bool maximised;
        const char* lines;  // written after OUTPUT and FORMAT
    } cases[] = {
        {"never resized", wxDefaultSize, false, ""},
        {"enlarged", wxSize(1400, 900), false, "WINDOWSIZE=1400x900\n"},
        {"maximised", wxSize(700, 600), true, "WINDOWSIZE=700x600\nMAXIMISED=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("OUTPUT=/out\nFORMAT=png\n");
        {
            AppSettings settings(Folder());
            // wxDefaultSize stands for "no size stored", which is why the first case expects no
            // line at all.
            EXPECT_EQ(settings.GetWindowSize(), wxDefaultSize);
            EXPECT_FALSE(settings.GetMaximised());
            // The size is stored along with the maximised state: 700x600 and true must give both
            // lines.
            settings.SetWindowSize(c.size, c.maximised);
        }
        EXPECT_EQ(ReadIni(), "OUTPUT=/out\nFORMAT=png\n" + std::string(c.lines));
        AppSettings again(Folder());
        EXPECT_EQ(again.GetWindowSize(), c.size);
        EXPECT_EQ(again.GetMaximised(), c.maximised);
    }
    // A zero side, a word, a missing height, a negative side and a number too large for an int:
    // each must make the whole size count as not stored, not just the bad half.
    for (const char* bad : {"WINDOWSIZE=0x500", "WINDOWSIZE=wide", "WINDOWSIZE=800x",
                            "WINDOWSIZE=-5x400", "WINDOWSIZE=99999999999x400"}) {
        SCOPED_TRACE(bad);
        WriteIni("OUTPUT=/out\nFORMAT=png\n" + std::string(bad) + "\n");
        EXPECT_EQ(AppSettings(Folder()).GetWindowSize(), wxDefaultSize);
    }
}

TEST_F(SettingsFile, PageFieldsSurviveASaveAndALoadUnderThePresetsKeys)
{
    const struct {
        const char* what;
        std::function<void(PageFields&)> change;
        const char* lines;  // written after OUTPUT and FORMAT
    } cases[] = {
        {"start values", [](PageFields&) {}, ""},
        {"a factor", [](PageFields& f) { f.factor = "0.5"; }, "FACTOR=0.5\n"},
        {"width and height",
         [](PageFields& f) {
             // A SIZE line also stands for useFactor being false. An empty height is a valid entry
             // here and leaves nothing after the x, "800x", whereas the same text is refused as a
             // window size.
             f.useFactor = false;
             f.width = "800";
             f.height = "";
         },
         "SIZE=800x\n"},
        {"keep aspect", [](PageFields& f) { f.keepAspect = true; }, "KEEPASPECT=1\n"},
        {"the picture", [](PageFields& f) { f.textWatermark = false; }, "WATERMARK=image\n"},
        {"a text", [](PageFields& f) { f.text = "(c) {n}"; }, "TEXT=(c) {n}\n"},
        {"a picture's path", [](PageFields& f) { f.imagePath = "/m/a b.png"; },
         "IMAGE=/m/a b.png\n"},
        {"a font", [](PageFields& f) { f.font = "DejaVu Sans Bold 24"; },
         "FONT=DejaVu Sans Bold 24\n"},
        {"a colour", [](PageFields& f) { f.colour = wxColour(255, 0, 128); }, "COLOUR=#ff0080\n"},
        {"an alignment", [](PageFields& f) { f.align = 4; }, "ALIGN=Center\n"},
        {"offsets", [](PageFields& f) { f.y = "-3"; }, "OFFSET=0,-3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("OUTPUT=/out\nFORMAT=png\n");
        PageFields chosen;
        c.change(chosen);
        {
            AppSettings settings(Folder());
            EXPECT_TRUE(settings.GetPageFields() == PageFields());
            settings.SetPageFields(chosen);
        }
        EXPECT_EQ(ReadIni(), "OUTPUT=/out\nFORMAT=png\n" + std::string(c.lines));
        // The temporary object lives until the end of the statement, long enough for the fields to
        // be compared.
        EXPECT_TRUE(AppSettings(Folder()).GetPageFields() == chosen);
    }
    // Malformed values give the start values; words are read in any letter case.
    WriteIni("SIZE=800\nKEEPASPECT=yes\nWATERMARK=picture\nCOLOUR=red\nALIGN=middle\n"
             "OFFSET=5\n");
    // SIZE lacks its x and OFFSET its comma, so these fail by their form, while the others fail by
    // an unknown word.
    EXPECT_TRUE(AppSettings(Folder()).GetPageFields() == PageFields());
    WriteIni("ALIGN=bottomright\nWATERMARK=Image\nSIZE=3X4\n");
    const PageFields read = AppSettings(Folder()).GetPageFields();
    // The file holds a word but the field a number: "bottomright" is 3 here and "Center" was
    // written for 4 above. Changing the order of the alignments would break both.
    EXPECT_EQ(read.align, 3);
    EXPECT_FALSE(read.textWatermark);
    // Follows from the SIZE line alone; the capital X in "3X4" separates the sides just as the
    // small one does.
    EXPECT_FALSE(read.useFactor);
    EXPECT_EQ(read.width, "3");
    EXPECT_EQ(read.height, "4");
}

TEST_F(SettingsFile, OtherLinesStayAndKeysMatchWithoutCase)
{
    // Mixes what a save must leave alone: a comment, an unknown key, a group, keys in small
    // letters and CR LF line ends.
    WriteIni("# my comment\r\noutput=/data/out\r\nExtra=42\r\nformat=tif\r\n[Group]\r\nKey=v\r\n");
    {
        AppSettings settings(Folder());
        EXPECT_EQ(settings.GetOutput(), "/data/out");  // read from a CR LF file too
        EXPECT_EQ(settings.GetFormat(), "tif");
        settings.SetFormat("png");
    }
    // The new format goes into the existing line, whose key keeps its small letters; adding a
    // second "FORMAT=" line would fail here. The line ends do change, from CR LF to LF.
    EXPECT_EQ(ReadIni(), "# my comment\noutput=/data/out\nExtra=42\nformat=png\n[Group]\nKey=v\n");
}

TEST_F(SettingsFile, AFolderNamedLikeTheFileCountsAsNoFileAndTheSaveFailsQuietly)
{
    fs::create_directory(IniPath());
    wxLogNull quiet;
    {
        AppSettings settings(Folder());
        EXPECT_EQ(settings.GetFormat(), "jpg");
        // Called outright because a save from the destructor has no result to check.
        EXPECT_FALSE(settings.Save());
    }
    EXPECT_TRUE(fs::is_directory(IniPath()));
    // The folder itself is the one entry: a failed save must not leave a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "program"), {}), 1);
}

// An installed program's folder belongs to the system: the settings of a user who may not
// write there live in $XDG_CONFIG_HOME/rodivivaz, starting from the file beside the program,
// which stays as it was. Each step runs in a child process as the user nobody when the test
// runs as root (root may write anywhere).
TEST_F(SettingsFile, AProgramFolderTheUserCannotWriteKeepsTheSettingsInTheConfigFolder)
{
    WriteIni("OUTPUT=/old\nFORMAT=bmp\n");
    // Others may read and enter the folder but not write to it, which is what the user nobody
    // meets when the test runs as root.
    fs::permissions(m_root / "program", fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    // The child has to create the config folder below home itself, and as nobody it can do so only
    // if home is open to all.
    fs::permissions(m_root / "home", fs::perms::all);
    const fs::path config = m_root / "home" / "config";
    const wxString oldConfig = wxGetenv("XDG_CONFIG_HOME");
    wxSetEnv("XDG_CONFIG_HOME", config.string());
    // Used when the test does not run as root: the owner then loses the write permission on the
    // program folder.
    const auto narrow = [&] {
        fs::permissions(m_root / "program", fs::perms::owner_read | fs::perms::owner_exec);
    };
    const int first = AsAnotherUser(
        [&] {
            AppSettings settings(Folder());
            // Has to be read before SetFormat replaces it; "bmp" can only have come from the file
            // beside the program.
            const bool startedFromProgramFile = settings.GetFormat() == "bmp";
            settings.SetFormat("png");
            return startedFromProgramFile && settings.Save();
        },
        narrow);
    // The variable is put back first, since GTEST_SKIP returns from the test at once.
    if (first == 77) {
        wxSetEnv("XDG_CONFIG_HOME", oldConfig);
        GTEST_SKIP() << "cannot become the user nobody";
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(ReadIni(), "OUTPUT=/old\nFORMAT=bmp\n");
    std::ifstream saved(config / "rodivivaz" / "setting.ini");
    std::stringstream text;
    text << saved.rdbuf();
    // OUTPUT was never set in the child, so "/old" shows that the user's file takes over the other
    // settings and not only the changed one.
    EXPECT_EQ(text.str(), "OUTPUT=/old\nFORMAT=png\n");
    // The next start reads the user's own file.
    EXPECT_EQ(AsAnotherUser([&] { return AppSettings(Folder()).GetFormat() == "png"; }, narrow), 0);
    // A folder the user may write keeps its file beside the program, as always; an installed
    // program never does, even for root.
    EXPECT_EQ(AppSettings::SettingsFolderFor(Folder()), Folder());
    // A bin folder with share/rodivivaz next to it is the layout of an installed program. The test
    // can write to both, so it must be the layout and not a refused write that leads to the config
    // folder.
    fs::create_directories(m_root / "usr" / "bin");
    fs::create_directories(m_root / "usr" / "share" / "rodivivaz");
    EXPECT_EQ(AppSettings::SettingsFolderFor((m_root / "usr" / "bin").string()),
              (config / "rodivivaz").string());
    wxSetEnv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(SettingsFile, ASaveReplacesTheFileWhole)
{
    WriteIni("OUTPUT=/old\nFORMAT=bmp\n");
    {
        AppSettings settings(Folder());
        settings.SetOutput("/new");
    }
    EXPECT_EQ(ReadIni(), "OUTPUT=/new\nFORMAT=bmp\n");
    // Only setting.ini may remain; a temporary file left by the save would be a second entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "program"), {}), 1);
    const auto perms = fs::status(IniPath()).permissions();
    // A replacement made with mode 0600, as mkstemp makes its files, would lack this permission.
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
}

TEST_F(SettingsFile, ASaveReadsTheUmaskWithoutChangingIt)
{
    // The system call is used directly so that the test's own change is not counted. It returns
    // the previous mask, which is needed to put it back.
    const mode_t oldMask = static_cast<mode_t>(syscall(SYS_umask, 027));
    const int callsBefore = g_umaskCalls;
    {
        AppSettings settings(Folder());
        EXPECT_TRUE(settings.Save());
    }
    // Compared after the block, so the save from the destructor is covered too. An EXPECT goes on
    // after a failure, so the mask is restored in any case.
    EXPECT_EQ(g_umaskCalls, callsBefore);
    syscall(SYS_umask, oldMask);
    // A new file's 0666 without the bits of 027 is 0640: the owner reads and writes, the group
    // reads, others get nothing.
    EXPECT_EQ(fs::status(IniPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The save runs in a child process as the user nobody when the test runs as root (root may
// write any file); the folder is open to all, so only the file's own mode says no.
TEST_F(SettingsFile, AReadOnlySettingsFileStaysAsItWas)
{
    WriteIni("OUTPUT=/old\nFORMAT=bmp\n");
    // With write permission on the folder, a new file could be renamed over the read-only one, so
    // the save has to respect the file's own mode to pass.
    fs::permissions(m_root / "program", fs::perms::all);
    fs::permissions(IniPath(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The result is turned round: status 0 means that Save refused. No `narrow` is needed, as mode
    // 0444 already denies writing to the owner.
    const int status = AsAnotherUser([&] {
        AppSettings settings(Folder());
        settings.SetFormat("png");
        return !settings.Save();
    });
    if (status == 77)
        GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(status, 0) << "the save claimed success";
    EXPECT_EQ(ReadIni(), "OUTPUT=/old\nFORMAT=bmp\n");
    // Text and mode are both checked, since a file replaced by one with equal text could still
    // have another mode.
    EXPECT_EQ(fs::status(IniPath()).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "program"), {}), 1);
}

TEST_F(SettingsFile, TheSingleObjectIsLoadedOnceAndSavedWhenDeleted)
{
    // Must come before the first GetInstance, which loads the settings from this folder.
    AppSettings::SetProgramFolder(Folder());
    AppSettings* first = AppSettings::GetInstance();
    EXPECT_EQ(first, AppSettings::GetInstance());
    first->SetFormat("tga");
    AppSettings::DeleteInstance();
    const std::string saved = ReadIni();
    // The leading line break shows that FORMAT begins a line of its own; together with the count
    // of two line ends the file can hold just OUTPUT and FORMAT.
    EXPECT_NE(saved.find("\nFORMAT=tga\n"), std::string::npos);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);
    // The first object is gone, so this one has to load the file again, and "tga" must come from
    // the disk.
    AppSettings* second = AppSettings::GetInstance();
    EXPECT_EQ(second->GetFormat(), "tga");
    AppSettings::DeleteInstance();
    // The program folder is static and would outlast this test, so it is taken back after the last
    // object is deleted.
    AppSettings::SetProgramFolder(wxEmptyString);
}

}  // namespace

// A file the toolkit cannot parse is named in one message, and the settings start afresh.
TEST_F(SettingsFile, ADamagedFileIsNamedAndTheSettingsStartFromTheirDefaults)
{
    // The second line has no '='. The valid lines around it must not be used either: the test
    // expects "jpg" in spite of FORMAT=png.
    WriteIni("OUTPUT=/data/out\nthis line is no setting\nFORMAT=png\n");
    class Collect : public wxLog {
    public:
        std::vector<wxString> messages;

    protected:
        void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
        {
            messages.push_back(message);
        }
    } collect;
    // The target is a local object, so the previous one has to be active again before `collect` is
    // destroyed, and before the ASSERT below, which may leave the test early.
    wxLog* previous = wxLog::SetActiveTarget(&collect);
    {
        AppSettings settings(Folder());
        EXPECT_EQ(settings.GetFormat(), "jpg");
        // The default of a first run, not the working folder that an empty file gives.
        EXPECT_EQ(settings.GetOutput(), (m_root / "home" / "ZezoVadozAvodovido").string());
    }
    wxLog::SetActiveTarget(previous);
    // An ASSERT, because the next check reads the first message. The block above includes the save
    // on destruction, so a message from there would be counted as well.
    ASSERT_EQ(collect.messages.size(), 1u);
    EXPECT_EQ(collect.messages[0], "The settings file '" + IniPath().string() +
                                       "' cannot be read (line 2: '=' expected); the settings "
                                       "were reset to their defaults.");
}
