// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving "setting.ini".
#include "app/app_settings.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include "core/convert/convert_params.h"
#include "core/native_path.h"

#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/safe_file.h"

namespace {

// Keeps the errors the toolkit logs while it is alive, instead of showing them.
class ParseMessages : public wxLog {
public:
    // SetActiveTarget hands back the target it replaces, and the destructor puts that one back.
    // The object therefore has to live in a narrow scope around the parse: whatever this thread
    // logs meanwhile ends up here and is not shown.
    ParseMessages() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ParseMessages() override { wxLog::SetActiveTarget(m_previous); }
    // The first error without the toolkit's "file '', " in front: "line 2: '=' expected".
    wxString First() const
    {
        wxString text = m_first;
        if (text.StartsWith("file '', "))
            text = text.Mid(9);
        text.EndsWith(".", &text);
        return text;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        // Graver levels have lower numbers in wxLog, so warnings count here as well as errors. The
        // first one is kept because later ones may merely follow from it; nothing is passed on to
        // m_previous.
        if (level <= wxLOG_Warning && m_first.empty())
            m_first = message;
    }

private:
    wxLog* m_previous;
    wxString m_first;
};

AppSettings* g_instance = nullptr;
// Empty until SetProgramFolder is called, and then GetProgramFolder falls back to the executable's
// folder.
wxString g_programFolder;

const char kFileName[] = "setting.ini";
const char kDocumentsSubfolder[] = "ZezoVadozAvodovido";

// The words of the file, the default first.
const struct {
    const char* word;
    MetadataChoice value;
} kMetadataWords[] = {
    {"all", MetadataChoice::KeepAll},
    {"personal", MetadataChoice::RemovePersonal},
    {"none", MetadataChoice::RemoveAll},
};

// The first row has to agree with the default in OutputChoices: WriteOutputChoices drops the key
// for that default, and ReadWord turns a missing key into the first row. If the two differed, a
// default choice would come back changed after a save and a load. The encoder's tables below
// follow the same rule.
const struct {
    const char* word;
    Overwrite value;
} kExistingWords[] = {
    {"replace", Overwrite::Always},
    {"number", Overwrite::Rename},
    {"skip", Overwrite::Never},
    {"ask", Overwrite::Ask},
};

using Options = imaging::EncodeOptions;

// A missing key reads as "", which matches the first row, so no special case is needed for it.
const struct {
    const char* word;
    Options::Progressive value;
} kProgressiveWords[] = {
    {"", Options::Progressive::Default},
    {"yes", Options::Progressive::Yes},
    {"no", Options::Progressive::No},
};

const struct {
    const char* word;
    Options::Subsampling value;
} kSubsamplingWords[] = {
    {"", Options::Subsampling::Default},
    {"420", Options::Subsampling::S420},
    {"422", Options::Subsampling::S422},
    {"444", Options::Subsampling::S444},
};

const struct {
    const char* word;
    Options::TiffCompression value;
} kCompressionWords[] = {
    {"none", Options::TiffCompression::None},
    {"lzw", Options::TiffCompression::Lzw},
    {"deflate", Options::TiffCompression::Deflate},
    {"jpeg", Options::TiffCompression::Jpeg},
};

// Classic has the empty word because it means that no other size is chosen; WriteSizeChoices then
// removes SIZEMODE.
const struct {
    const char* word;
    SizeMode value;
} kSizeModeWords[] = {
    {"", SizeMode::Classic},    {"long", SizeMode::LongSide}, {"short", SizeMode::ShortSide},
    {"width", SizeMode::Width}, {"height", SizeMode::Height}, {"fit", SizeMode::Fit},
    {"fill", SizeMode::Fill},   {"pad", SizeMode::Pad},       {"megapixels", SizeMode::Megapixels},
};

// A whole number from `low` to `high` under `key`; -1 (the format's own) for anything else.
int ReadNumber(const wxFileConfig& config, const char* key, long low, long high)
{
    long value = 0;
    // With the limits 1 and 100, " 85 " gives 85, while "0", "101", "85%" and a missing key give
    // -1. ToLong refuses text with anything left over after the number, and the range test comes
    // before the cast to int.
    const wxString text = config.Read(key, wxEmptyString).Strip(wxString::both);
    return text.ToLong(&value) && value >= low && value <= high ? int(value) : -1;
}

// The value of the word `key` holds, in any letter case; the first (the default) for a missing
// key or another word.
template <class Words>
auto ReadWord(const wxFileConfig& config, const char* key, const Words& words)
{
    const wxString word = config.Read(key, wxEmptyString).Strip(wxString::both);
    // `words` is taken as a reference to the array, so its length is known here and a new row in a
    // table needs no change in this function.
    for (const auto& w : words)
        if (word.IsSameAs(w.word, false))
            return w.value;
    return words[0].value;
}

template <class Words, class Value> const char* WordOf(const Words& words, Value value)
{
    for (const auto& w : words)
        if (w.value == value)
            return w.word;
    // A value without a row is written as the default's word, so the file keeps to words that
    // ReadWord knows.
    return words[0].word;
}

// "1" is true, anything else (or nothing) false.
bool ReadFlag(const wxFileConfig& config, const char* key)
{
    return config.Read(key, wxEmptyString).Strip(wxString::both) == "1";
}

// Writes `value` under `key` unless it is the default, which takes the key's line away.
void WriteUnlessDefault(wxFileConfig& config, const char* key, const wxString& value,
                        bool isDefault)
{
    // The false keeps the group even when its last entry goes. Deleting a key that is not there
    // does no harm, so callers need not check first. The line must really be removed: m_config
    // still holds what was loaded, and an old value would otherwise be saved again.
    if (isDefault)
        config.DeleteEntry(key, false);
    else
        config.Write(key, value);
}

}  // namespace

AppSettings* AppSettings::GetInstance()
{
    // The program folder is looked up at this moment only; a later SetProgramFolder does not move
    // an object that already exists.
    if (!g_instance)
        g_instance = new AppSettings(GetProgramFolder());
    return g_instance;
}

void AppSettings::DeleteInstance()
{
    // The destructor saves the file. Clearing the pointer afterwards is what lets the next
    // GetInstance build a new object instead of returning the deleted one.
    delete g_instance;
    g_instance = nullptr;
}

wxString AppSettings::GetExecutableFolder()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath(), wxPATH_NATIVE);
    return exe.GetPath(wxPATH_GET_VOLUME);
}

void AppSettings::SetProgramFolder(const wxString& folder)
{
    g_programFolder = folder;
}

wxString AppSettings::GetProgramFolder()
{
    return g_programFolder.empty() ? GetExecutableFolder() : g_programFolder;
}

wxString AppSettings::UserConfigFolder()
{
    wxString base;
    // A variable that is unset, empty or holds a relative path counts as not given; a relative one
    // would make the folder depend on where the program was started.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || !wxIsAbsolutePath(base))
        base = wxGetHomeDir() + "/.config";
    return base + "/rodivivaz";
}

wxString AppSettings::SettingsFolderFor(const wxString& programFolder)
{
    // An installed program (its files under <prefix>/share/rodivivaz) keeps no settings in the
    // system's folders, even for root; a build folder or a copy of one's own keeps them beside
    // the executable, as long as the user may write there.
    const bool installed = wxDirExists(programFolder + "/../share/rodivivaz");
    // `installed` is tested first because access() would grant root the right to write into a
    // system folder. For /opt/x/bin the folder looked for is /opt/x/bin/../share/rodivivaz. A
    // program folder that does not exist fails access() and gives the user's folder.
    if (!installed && ::access(ToNativePath(programFolder).c_str(), W_OK) == 0)
        return programFolder;
    return UserConfigFolder();
}

AppSettings::AppSettings(const wxString& folder) : m_folder(SettingsFolderFor(folder))
{
    // `path` is just the file to read from. Save uses SettingsPath() again, so settings that were
    // loaded from beside the program are saved in m_folder, and the shared file is left untouched.
    wxString path = SettingsPath();
    // Before the first save of its own, a user of an installed program starts from the
    // settings file beside the program, if there is one.
    const wxString besideProgram = folder + wxFileName::GetPathSeparator() + kFileName;
    // When m_folder is the program's folder both paths name the same file, so there is nothing to
    // fall back to.
    if (!wxFileName::FileExists(path) && m_folder != folder &&
        wxFileName::FileExists(besideProgram))
        path = besideProgram;
    wxString damage;
    if (wxFileName::FileExists(path)) {
        wxFileInputStream in(path);
        {
            // The toolkit's parser tells what is wrong without the file's name: its words are
            // kept for one message that says which file and what became of it.
            ParseMessages messages;
            // wxConvAuto recognises a byte order mark and otherwise tries UTF-8. The parser
            // reports trouble through the log and not through a return value, which is why
            // `messages` has to exist before it runs.
            m_config = std::make_unique<wxFileConfig>(in, wxConvAuto());
            damage = messages.First();
        }
        // One complaint from the parser is enough to use nothing of the file: the members stay as
        // constructed and the block below replaces m_config, so a half-read file is not mixed with
        // defaults.
        if (damage.empty()) {
            // A file that lacks OUTPUT gives the current folder, whereas the absence of a file
            // gives the folder under Documents chosen below.
            m_config->Read("OUTPUT", &m_output, wxGetCwd());
            m_config->Read("FORMAT", &m_format, "jpg");
            ReadOutputChoices();
            ReadSizeChoices();
            ReadWindowSize();
            ReadMarkChoices();
            ReadPageFields();
            return;
        }
    }
    {
        // An empty configuration of our own: the toolkit's default one would also read and
        // write per-user files that this program never asked for.
        wxStringInputStream empty(wxEmptyString);
        m_config = std::make_unique<wxFileConfig>(empty, wxConvAuto());
        m_output = wxStandardPaths::Get().GetDocumentsDir() + wxFileName::GetPathSeparator() +
                   kDocumentsSubfolder;
        // wxMkdir makes one level, with 0777 reduced by the umask. Its result is not looked at:
        // m_output names the folder even if it could not be made.
        if (!wxDirExists(m_output))
            wxMkdir(m_output, 0777);
        m_format = "jpg";
    }
    // Logged last, when the former log target is back in place and the object is complete. Inside
    // the scope of `messages` this text would have been swallowed too.
    if (!damage.empty())
        wxLogError("The settings file '%s' cannot be read (%s); the settings were reset to their "
                   "defaults.",
                   path, damage);
}

AppSettings::~AppSettings()
{
    // The result is dropped, as a destructor has no one to give it to; a failure shows in the log.
    // An AppSettings built directly, without GetInstance, writes its file here as well.
    Save();
}

wxString AppSettings::SettingsPath() const
{
    return m_folder + wxFileName::GetPathSeparator() + kFileName;
}

void AppSettings::ReadOutputChoices()
{
    const wxFileConfig& config = *m_config;
    m_choices.metadata = ReadWord(config, "METADATA", kMetadataWords);
    m_choices.toSrgb = ReadFlag(config, "SRGB");
    config.Read("NAMES", &m_choices.names, kDefaultNames);
    m_choices.existing = ReadWord(config, "EXISTING", kExistingWords);
    m_choices.keepDates = ReadFlag(config, "KEEPDATES");
    m_choices.firstFrame = ReadFlag(config, "FIRSTFRAME");
    // Numbers out of range come back as -1 and are not pulled to the nearest limit: QUALITY=150
    // gives -1, not 100.
    m_choices.quality = ReadNumber(config, "QUALITY", 1, 100);
    m_choices.lossless = ReadFlag(config, "LOSSLESS");
    m_choices.effort = ReadNumber(config, "EFFORT", 1, 9);
    m_choices.progressive = ReadWord(config, "PROGRESSIVE", kProgressiveWords);
    m_choices.subsampling = ReadWord(config, "SUBSAMPLING", kSubsamplingWords);
    m_choices.compression = ReadWord(config, "COMPRESSION", kCompressionWords);
    config.Read("MAXKB", &m_choices.maxKb, wxEmptyString);
}

void AppSettings::WriteOutputChoices()
{
    // A freshly built OutputChoices supplies the defaults to compare with, so changing a default
    // in that struct also changes which lines are written. Flags need no comparison: a set one is
    // written as "1", a cleared one loses its line and reads back as false.
    const OutputChoices defaults;
    WriteUnlessDefault(*m_config, "METADATA", WordOf(kMetadataWords, m_choices.metadata),
                       m_choices.metadata == defaults.metadata);
    WriteUnlessDefault(*m_config, "SRGB", "1", !m_choices.toSrgb);
    // IsDefaultNames decides here, not a plain comparison with kDefaultNames, so what counts as
    // the default template is settled in one place.
    WriteUnlessDefault(*m_config, "NAMES", m_choices.names, IsDefaultNames(m_choices.names));
    WriteUnlessDefault(*m_config, "EXISTING", WordOf(kExistingWords, m_choices.existing),
                       m_choices.existing == defaults.existing);
    WriteUnlessDefault(*m_config, "KEEPDATES", "1", !m_choices.keepDates);
    WriteUnlessDefault(*m_config, "FIRSTFRAME", "1", !m_choices.firstFrame);
    WriteUnlessDefault(*m_config, "QUALITY", wxString::Format("%d", m_choices.quality),
                       m_choices.quality == defaults.quality);
    WriteUnlessDefault(*m_config, "LOSSLESS", "1", !m_choices.lossless);
    WriteUnlessDefault(*m_config, "EFFORT", wxString::Format("%d", m_choices.effort),
                       m_choices.effort == defaults.effort);
    WriteUnlessDefault(*m_config, "PROGRESSIVE", WordOf(kProgressiveWords, m_choices.progressive),
                       m_choices.progressive == defaults.progressive);
    WriteUnlessDefault(*m_config, "SUBSAMPLING", WordOf(kSubsamplingWords, m_choices.subsampling),
                       m_choices.subsampling == defaults.subsampling);
    WriteUnlessDefault(*m_config, "COMPRESSION", WordOf(kCompressionWords, m_choices.compression),
                       m_choices.compression == defaults.compression);
    // Strip works on a copy, so m_choices keeps the text as typed. A field with nothing but blanks
    // is treated as empty and removes the key.
    const wxString maxKb = wxString(m_choices.maxKb).Strip(wxString::both);
    WriteUnlessDefault(*m_config, "MAXKB", maxKb, maxKb.empty());
}

void AppSettings::ReadSizeChoices()
{
    const wxFileConfig& config = *m_config;
    const SizeMode mode = ReadWord(config, "SIZEMODE", kSizeModeWords);
    // Classic is held as other == false and is not put into m_size.mode, which then keeps its
    // constructed value. WriteSizeChoices turns the pair back into one mode.
    m_size.other = mode != SizeMode::Classic;
    if (m_size.other)
        m_size.mode = mode;
    wxString text;
    // This form of Read returns false for a missing key and so leaves the constructed text alone.
    // The tests on the mode matter because SIDE, BOX and MEGAPIXELS all end up in m_size.first.
    if (TakesSide(m_size.mode) && config.Read("SIDE", &text))
        m_size.first = text;
    if (TakesBox(m_size.mode) && config.Read("BOX", &text)) {
        // "800x600" is split at index 3 into "800" and "600". Without an "x" the whole text
        // becomes the first field and the second is emptied.
        const int by = text.Find('x');
        m_size.first = by == wxNOT_FOUND ? text : text.Left(by);
        m_size.second = by == wxNOT_FOUND ? wxString() : text.Mid(by + 1);
    }
    if (m_size.mode == SizeMode::Megapixels && config.Read("MEGAPIXELS", &text))
        m_size.first = text;
    const wxString crop = config.Read("CROP", wxEmptyString).Strip(wxString::both);
    // The index of the word is the value of CropAnchor, so kCropWords and the enumeration have to
    // keep the same order. An unknown word matches nothing and leaves the constructed anchor.
    for (size_t i = 0; i < std::size(kCropWords); ++i)
        if (crop.IsSameAs(kCropWords[i], false))
            m_size.crop = CropAnchor(i);
    wxColour background(config.Read("BACKGROUND", wxEmptyString).Strip(wxString::both));
    // One key carries two members: a readable colour also switches transparency off, and without
    // one both keep their constructed values. wxColour takes colour names as well as #rrggbb.
    if (background.IsOk()) {
        m_size.transparent = false;
        m_size.background = background;
    }
    m_size.shrinkOnly = ReadFlag(config, "SHRINKONLY");
}

void AppSettings::WriteSizeChoices()
{
    const SizeChoices defaults;
    const SizeMode mode = m_size.other ? m_size.mode : SizeMode::Classic;
    WriteUnlessDefault(*m_config, "SIZEMODE", WordOf(kSizeModeWords, mode),
                       mode == SizeMode::Classic);
    // The three keys below draw on m_size.first, so those that do not belong to the present mode
    // are removed. A line left from an earlier mode would otherwise stay in the file and be taken
    // up when that mode is named again.
    WriteUnlessDefault(*m_config, "SIDE", m_size.first, !m_size.other || !TakesSide(mode));
    WriteUnlessDefault(*m_config, "BOX", m_size.first + "x" + m_size.second,
                       !m_size.other || !TakesBox(mode));
    WriteUnlessDefault(*m_config, "MEGAPIXELS", m_size.first,
                       !m_size.other || mode != SizeMode::Megapixels);
    // The word is looked up before WriteUnlessDefault can decide anything, so m_size.crop must be
    // a valid index even when it is the default.
    WriteUnlessDefault(*m_config, "CROP", kCropWords[int(m_size.crop)],
                       m_size.crop == defaults.crop);
    // The HTML form is "#RRGGBB", lowered for the file: red 0, green 128, blue 255 gives
    // "#0080ff". While transparent is set the key goes, and the colour is not remembered.
    WriteUnlessDefault(*m_config, "BACKGROUND",
                       m_size.background.GetAsString(wxC2S_HTML_SYNTAX).Lower(),
                       m_size.transparent);
    WriteUnlessDefault(*m_config, "SHRINKONLY", "1", !m_size.shrinkOnly);
}

void AppSettings::ReadMarkChoices()
{
    const wxFileConfig& config = *m_config;
    m_mark.opacity = config.Read("OPACITY", wxEmptyString);
    m_mark.width = config.Read("MARKWIDTH", wxEmptyString);
    m_mark.marginPercent =
        config.Read("MARGINUNIT", wxEmptyString).Strip(wxString::both).IsSameAs("percent", false);
    const wxString place = config.Read("PLACE", wxEmptyString).Strip(wxString::both);
    // The four edge values follow one another from ALIGN_TOP in the order of kEdgePlaceWords: the
    // word at index 2 gives ALIGN_TOP + 2. An unknown or missing word leaves edgePlace as
    // constructed.
    for (int i = 0; i < 4; ++i)
        if (place.IsSameAs(kEdgePlaceWords[i], false))
            m_mark.edgePlace = WatermarkAlign(int(ALIGN_TOP) + i);
    const wxString edge = config.Read("EDGE", wxEmptyString).Strip(wxString::both);
    // Entry 0 is not looked for, since a missing or unknown word already leaves the constructed
    // value. TILE below is read the same way.
    for (int i = 1; i < 3; ++i)
        if (edge.IsSameAs(kMarkEdgeWords[i], false))
            m_mark.edge = MarkEdge(i);
    const wxColour colour(config.Read("EDGECOLOUR", wxEmptyString).Strip(wxString::both));
    if (colour.IsOk())
        m_mark.edgeColour = colour;
    const wxString tile = config.Read("TILE", wxEmptyString).Strip(wxString::both);
    for (int i = 1; i < 3; ++i)
        if (tile.IsSameAs(kMarkTileWords[i], false))
            m_mark.tile = MarkTile(i);
}

void AppSettings::WriteMarkChoices()
{
    const MarkChoices defaults;
    WriteUnlessDefault(*m_config, "OPACITY", m_mark.opacity, m_mark.opacity.empty());
    WriteUnlessDefault(*m_config, "MARKWIDTH", m_mark.width, m_mark.width.empty());
    WriteUnlessDefault(*m_config, "MARGINUNIT", "percent", !m_mark.marginPercent);
    // The table covers just the four edges, so another place has no word and must not be used as
    // an index. The test is repeated inside the argument below because arguments are evaluated
    // before WriteUnlessDefault sees isDefault.
    const bool onEdge = m_mark.edgePlace >= ALIGN_TOP && m_mark.edgePlace <= ALIGN_RIGHT;
    WriteUnlessDefault(*m_config, "PLACE",
                       onEdge ? kEdgePlaceWords[m_mark.edgePlace - ALIGN_TOP] : "", !onEdge);
    WriteUnlessDefault(*m_config, "EDGE", kMarkEdgeWords[int(m_mark.edge)],
                       m_mark.edge == MarkEdge::None);
    WriteUnlessDefault(*m_config, "EDGECOLOUR",
                       m_mark.edgeColour.GetAsString(wxC2S_HTML_SYNTAX).Lower(),
                       m_mark.edgeColour == defaults.edgeColour);
    WriteUnlessDefault(*m_config, "TILE", kMarkTileWords[int(m_mark.tile)],
                       m_mark.tile == MarkTile::None);
}

void AppSettings::ReadPageFields()
{
    const wxFileConfig& config = *m_config;
    const PageFields defaults;
    config.Read("FACTOR", &m_fields.factor, defaults.factor);
    const wxString size = config.Read("SIZE", wxEmptyString);
    // Lower() serves the search alone; the parts are cut from the text as typed. "640X480" gives
    // "640" and "480". The presence of an "x" in SIZE is also what says that Width x Height is
    // chosen, so useFactor is cleared here and nowhere else.
    const int by = size.Lower().Find('x');
    if (by != wxNOT_FOUND) {
        m_fields.useFactor = false;
        m_fields.width = size.Left(by);
        m_fields.height = size.Mid(by + 1);
    } else {
        // Width x Height as typed while the factor was chosen.
        const wxString kept = config.Read("KEPTSIZE", wxEmptyString);
        const int keptBy = kept.Lower().Find('x');
        if (keptBy != wxNOT_FOUND) {
            m_fields.width = kept.Left(keptBy);
            m_fields.height = kept.Mid(keptBy + 1);
        }
    }
    m_fields.keepAspect = ReadFlag(config, "KEEPASPECT");
    // Text is the default: a missing key or a word other than "image" gives a text watermark.
    m_fields.textWatermark =
        !config.Read("WATERMARK", wxEmptyString).Strip(wxString::both).IsSameAs("image", false);
    // Text and path are not stripped, unlike the words around them, as blanks at their ends may
    // belong to them.
    config.Read("TEXT", &m_fields.text, wxEmptyString);
    config.Read("IMAGE", &m_fields.imagePath, wxEmptyString);
    m_fields.font = config.Read("FONT", wxEmptyString).Strip(wxString::both);
    const wxString colourText = config.Read("COLOUR", wxEmptyString).Strip(wxString::both);
    const wxColour colour(colourText);
    // Stricter than BACKGROUND and EDGECOLOUR: the "#" is required, so a colour name such as "red"
    // leaves the start value.
    if (colourText.StartsWith("#") && colour.IsOk())
        m_fields.colour = colour;
    const wxString align = config.Read("ALIGN", wxEmptyString).Strip(wxString::both);
    for (size_t i = 0; i < std::size(kAlignWords); ++i)
        if (align.IsSameAs(kAlignWords[i], false))
            m_fields.align = int(i);
    const wxString offset = config.Read("OFFSET", wxEmptyString);
    // "10,20" gives x "10" and y "20"; without a comma both keep their start values.
    const int comma = offset.Find(',');
    if (comma != wxNOT_FOUND) {
        m_fields.x = offset.Left(comma);
        m_fields.y = offset.Mid(comma + 1);
    }
}

void AppSettings::WritePageFields()
{
    const PageFields defaults;
    const PageFields& f = m_fields;
    WriteUnlessDefault(*m_config, "FACTOR", f.factor, f.factor == defaults.factor);
    // At most one of SIZE and KEPTSIZE is written, depending on useFactor, and the other is
    // removed; with both present, ReadPageFields would follow SIZE and drop the factor. With the
    // factor chosen and only "640" typed as width, the line is KEPTSIZE=640x, which reads back as
    // "640" and an empty height.
    WriteUnlessDefault(*m_config, "SIZE", f.width + "x" + f.height, f.useFactor);
    WriteUnlessDefault(*m_config, "KEPTSIZE", f.width + "x" + f.height,
                       !f.useFactor || (f.width.empty() && f.height.empty()));
    WriteUnlessDefault(*m_config, "KEEPASPECT", "1", !f.keepAspect);
    WriteUnlessDefault(*m_config, "WATERMARK", "image", f.textWatermark);
    WriteUnlessDefault(*m_config, "TEXT", f.text, f.text.empty());
    WriteUnlessDefault(*m_config, "IMAGE", f.imagePath, f.imagePath.empty());
    WriteUnlessDefault(*m_config, "FONT", f.font, f.font.empty());
    WriteUnlessDefault(*m_config, "COLOUR", f.colour.GetAsString(wxC2S_HTML_SYNTAX).Lower(),
                       !f.colour.IsOk() || f.colour == defaults.colour);
    // Index 0 is the start value and is not written. The upper bound keeps a stray number from
    // reading past the end of kAlignWords.
    const bool placed = f.align > 0 && f.align < int(std::size(kAlignWords));
    WriteUnlessDefault(*m_config, "ALIGN", placed ? kAlignWords[f.align] : "", !placed);
    // X and Y share a line, so a change in either one writes both.
    WriteUnlessDefault(*m_config, "OFFSET", f.x + "," + f.y,
                       f.x == defaults.x && f.y == defaults.y);
}

void AppSettings::ReadWindowSize()
{
    const wxString text = m_config->Read("WINDOWSIZE", wxEmptyString).Strip(wxString::both);
    long width = 0, height = 0;
    const int by = text.Find('x');
    // Both numbers must be whole and from 1 to 100000, which also makes the casts to int fit.
    // "1024x768" is taken, while "1024x0" or "1024" leaves m_windowSize at wxDefaultSize, the mark
    // of an unknown size.
    if (by != wxNOT_FOUND && text.Left(by).ToLong(&width) && text.Mid(by + 1).ToLong(&height) &&
        width > 0 && height > 0 && width <= 100000 && height <= 100000)
        m_windowSize = wxSize(int(width), int(height));
    m_maximised = ReadFlag(*m_config, "MAXIMISED");
    m_preset = m_config->Read("PRESET", wxEmptyString).Strip(wxString::both);
}

void AppSettings::WriteWindowSize()
{
    // wxDefaultSize is -1 by -1, so a size that was never set removes the key and does not write
    // "-1x-1".
    const bool known = m_windowSize.x > 0 && m_windowSize.y > 0;
    WriteUnlessDefault(*m_config, "WINDOWSIZE",
                       wxString::Format("%dx%d", m_windowSize.x, m_windowSize.y), !known);
    WriteUnlessDefault(*m_config, "MAXIMISED", "1", !m_maximised);
    WriteUnlessDefault(*m_config, "PRESET", m_preset, m_preset.empty());
}

bool AppSettings::Save()
{
    // The members are first copied into m_config, which still holds the lines it was loaded with;
    // keys this class does not know are thus written back. Output and format are written even when
    // they equal their defaults.
    m_config->Write("OUTPUT", m_output);
    m_config->Write("FORMAT", m_format);
    WriteOutputChoices();
    WriteSizeChoices();
    WriteWindowSize();
    WriteMarkChoices();
    WritePageFields();

    // The text is built in memory before the disk is touched, so an error while producing it
    // leaves the existing file alone. m_config was read from a stream and has no file of its own:
    // nothing reaches the disk except through the steps below.
    wxMemoryOutputStream text;
    if (!m_config->Save(text, wxConvAuto())) {
        wxLogError("Error saving user configuration data.");
        return false;
    }
    std::vector<uint8_t> bytes(text.GetLength());
    text.CopyTo(bytes.data(), bytes.size());
    // The user's folder may not exist before the first save. Missing parents are made as well,
    // with mode 0700.
    if (!wxDirExists(m_folder) && !wxFileName::Mkdir(m_folder, 0700, wxPATH_MKDIR_FULL)) {
        wxLogError("Error saving user configuration data.");
        return false;
    }
    // Through a temporary file renamed over the old one, with the mode of an ordinary new file;
    // a settings file this process may not write is left as it is.
    const imaging::Status s = imaging::ReplaceFile(
        ToNativePath(SettingsPath()), "settings", [&](imaging::ByteWriter& out) {
            if (!out.Write(bytes.data(), bytes.size()))
                return imaging::Status::Fail(imaging::ErrorCode::Io,
                                             "settings: cannot write" +
                                                 imaging::WriteFailureText(out));
            return imaging::Status::Ok();
        });
    if (!s) {
        // The message goes through "%s" because it may hold a path, and a percent sign in it must
        // not be read as a format.
        wxLogError("%s", wxString::FromUTF8(s.Message()));
        wxLogError("Error saving user configuration data.");
    }
    return static_cast<bool>(s);
}
