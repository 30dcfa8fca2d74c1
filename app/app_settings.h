// The settings of the program: the output folder and format kept in "setting.ini" beside the
// executable, and the duplicate-file answer of the current run.
#pragma once

#include <memory>

#include <wx/string.h>

class wxFileConfig;

class AppSettings {
public:
    // The single settings object, created and loaded from the program folder's "setting.ini"
    // on the first call.
    static AppSettings* GetInstance();
    // Deletes the single object if it exists, which saves the file; the next GetInstance loads
    // it again.
    static void DeleteInstance();

    // The folder of the running executable, without a trailing separator.
    static wxString GetExecutableFolder();
    // The folder whose "setting.ini" the next GetInstance loads; the executable's folder
    // unless changed here (tests point it elsewhere).
    static void SetProgramFolder(const wxString& folder);
    static wxString GetProgramFolder();

    // Loads `folder`/setting.ini, or starts from the defaults when it is not a file.
    explicit AppSettings(const wxString& folder);
    // Saves the file (see Save).
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    wxString GetOutput() const { return m_output; }
    wxString GetFormat() const { return m_format; }
    void SetOutput(const wxString& output) { m_output = output; }
    void SetFormat(const wxString& format) { m_format = format; }

    // Writes the two values and every other line read from the file to "setting.ini", through
    // a temporary file renamed over it, so a failed save leaves the old file whole; a file this
    // process may not write is left as it is. Failures are logged with the system's reason;
    // returns false on failure.
    bool Save();

    // Answer last given in the duplicate-file dialog (a DuplicateChoice), and whether it
    // applies to the rest of the current batch of added files. Not stored in the file.
    int m_duplicateChoice = 0;
    bool m_applyToAll = false;

private:
    wxString SettingsPath() const;

    wxString m_folder;
    wxString m_output;
    wxString m_format;
    std::unique_ptr<wxFileConfig> m_config;
};
