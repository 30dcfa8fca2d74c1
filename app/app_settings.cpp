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

#include "core/native_path.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/safe_file.h"

namespace {

// Keeps the errors the toolkit logs while it is alive, instead of showing them.
class ParseMessages : public wxLog {
public:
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
        if (level <= wxLOG_Warning && m_first.empty())
            m_first = message;
    }

private:
    wxLog* m_previous;
    wxString m_first;
};

AppSettings* g_instance = nullptr;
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

const struct {
    const char* word;
    Overwrite value;
} kExistingWords[] = {
    {"replace", Overwrite::Always},
    {"number", Overwrite::Rename},
    {"skip", Overwrite::Never},
    {"ask", Overwrite::Ask},
};

// The value of the word `key` holds, in any letter case; the first (the default) for a missing
// key or another word.
template <class Words>
auto ReadWord(const wxFileConfig& config, const char* key, const Words& words)
{
    const wxString word = config.Read(key, wxEmptyString).Strip(wxString::both);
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
    if (isDefault)
        config.DeleteEntry(key, false);
    else
        config.Write(key, value);
}

}  // namespace

AppSettings* AppSettings::GetInstance()
{
    if (!g_instance)
        g_instance = new AppSettings(GetProgramFolder());
    return g_instance;
}

void AppSettings::DeleteInstance()
{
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
    if (!installed && ::access(ToNativePath(programFolder).c_str(), W_OK) == 0)
        return programFolder;
    return UserConfigFolder();
}

AppSettings::AppSettings(const wxString& folder) : m_folder(SettingsFolderFor(folder))
{
    wxString path = SettingsPath();
    // Before the first save of its own, a user of an installed program starts from the
    // settings file beside the program, if there is one.
    const wxString besideProgram = folder + wxFileName::GetPathSeparator() + kFileName;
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
            m_config = std::make_unique<wxFileConfig>(in, wxConvAuto());
            damage = messages.First();
        }
        if (damage.empty()) {
            m_config->Read("OUTPUT", &m_output, wxGetCwd());
            m_config->Read("FORMAT", &m_format, "jpg");
            ReadOutputChoices();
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
        if (!wxDirExists(m_output))
            wxMkdir(m_output, 0777);
        m_format = "jpg";
    }
    if (!damage.empty())
        wxLogError("The settings file '%s' cannot be read (%s); the settings were reset to their "
                   "defaults.",
                   path, damage);
}

AppSettings::~AppSettings()
{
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
}

void AppSettings::WriteOutputChoices()
{
    const OutputChoices defaults;
    WriteUnlessDefault(*m_config, "METADATA", WordOf(kMetadataWords, m_choices.metadata),
                       m_choices.metadata == defaults.metadata);
    WriteUnlessDefault(*m_config, "SRGB", "1", !m_choices.toSrgb);
    WriteUnlessDefault(*m_config, "NAMES", m_choices.names, IsDefaultNames(m_choices.names));
    WriteUnlessDefault(*m_config, "EXISTING", WordOf(kExistingWords, m_choices.existing),
                       m_choices.existing == defaults.existing);
    WriteUnlessDefault(*m_config, "KEEPDATES", "1", !m_choices.keepDates);
}

bool AppSettings::Save()
{
    m_config->Write("OUTPUT", m_output);
    m_config->Write("FORMAT", m_format);
    WriteOutputChoices();

    wxMemoryOutputStream text;
    if (!m_config->Save(text, wxConvAuto())) {
        wxLogError("Error saving user configuration data.");
        return false;
    }
    std::vector<uint8_t> bytes(text.GetLength());
    text.CopyTo(bytes.data(), bytes.size());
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
        wxLogError("%s", wxString::FromUTF8(s.Message()));
        wxLogError("Error saving user configuration data.");
    }
    return static_cast<bool>(s);
}
