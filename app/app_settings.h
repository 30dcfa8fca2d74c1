// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of the program: the output folder and format, and the window's output choices,
// kept in "setting.ini" beside the executable (or, for an installed program, in the user's
// configuration folder).
#pragma once

#include <memory>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "ui/mark_choices.h"
#include "ui/output_choices.h"
#include "ui/page_fields.h"
#include "ui/size_choices.h"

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

    // Where "setting.ini" is kept for a program in `programFolder`: that folder when this user
    // may write into it (a build folder, a copy of one's own), else, and always for a program
    // installed in a prefix (<prefix>/bin beside <prefix>/share/rodivivaz), the user's
    // configuration folder, $XDG_CONFIG_HOME/rodivivaz (~/.config/rodivivaz).
    static wxString SettingsFolderFor(const wxString& programFolder);
    static wxString UserConfigFolder();

    // Loads setting.ini from SettingsFolderFor(folder) (an installed program's user without a
    // file of their own starts from the one beside the program), or starts from the defaults
    // when there is no file.
    explicit AppSettings(const wxString& folder);
    // Saves the file (see Save).
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    wxString GetOutput() const { return m_output; }
    wxString GetFormat() const { return m_format; }
    void SetOutput(const wxString& output) { m_output = output; }
    void SetFormat(const wxString& format) { m_format = format; }
    // The Output page's choices: METADATA (all, personal, none), SRGB (0, 1), NAMES (the
    // template as typed), EXISTING (replace, number, skip, ask), KEEPDATES (0, 1), FIRSTFRAME
    // (0, 1), and the encoder's QUALITY (1-100), LOSSLESS (0, 1), EFFORT (1-9), PROGRESSIVE
    // (yes, no), SUBSAMPLING (420, 422, 444), COMPRESSION (none, lzw, deflate, jpeg) and MAXKB
    // (the size limit in KB as typed). A key that is missing, or holds a word not among these,
    // gives the default.
    OutputChoices GetOutputChoices() const { return m_choices; }
    void SetOutputChoices(const OutputChoices& choices) { m_choices = choices; }
    // The Size page's other sizes: SIZEMODE (long, short, width, height, fit, fill, pad,
    // megapixels; only while that radio button is chosen), SIDE (N), BOX (WxH), MEGAPIXELS (M),
    // CROP (centre, top, ..., smart), BACKGROUND (#rrggbb; none: transparent) and SHRINKONLY
    // (0, 1). Missing or unknown values give the defaults.
    SizeChoices GetSizeChoices() const { return m_size; }
    void SetSizeChoices(const SizeChoices& size) { m_size = size; }
    // The Watermark page's further choices: OPACITY and MARKWIDTH (per cent as typed),
    // MARGINUNIT (percent), PLACE (top, bottom, left, right), EDGE (outline, shadow),
    // EDGECOLOUR (#rrggbb), TILE (straight, diagonal). Missing or unknown values give the
    // defaults, which are not written.
    MarkChoices GetMarkChoices() const { return m_mark; }
    void SetMarkChoices(const MarkChoices& mark) { m_mark = mark; }
    // The Size and Watermark pages' first fields, each under the key a preset uses for it:
    // FACTOR (as typed), SIZE (WxH as typed; only while Width x Height is chosen), KEPTSIZE
    // (WxH as typed while the factor is chosen, back when Width x Height is), KEEPASPECT
    // (1), WATERMARK (image, while the picture is chosen), TEXT, IMAGE (the path), FONT (a font
    // description), COLOUR (#rrggbb), ALIGN (TopRight, BottomLeft, BottomRight, Center) and
    // OFFSET (X,Y as typed). Missing or malformed values give the window's start values, which
    // are not written.
    PageFields GetPageFields() const { return m_fields; }
    void SetPageFields(const PageFields& fields) { m_fields = fields; }
    // The preset chosen when the window was last left (PRESET, its name): a preset of several
    // outputs runs them all again. Empty: none.
    wxString GetPreset() const { return m_preset; }
    void SetPreset(const wxString& preset) { m_preset = preset; }
    // The main window's inside as it was last left: WINDOWSIZE (WxH) and MAXIMISED (1). A
    // missing or unreadable size is invalid: the window opens at its own.
    wxSize GetWindowSize() const { return m_windowSize; }
    bool GetMaximised() const { return m_maximised; }
    void SetWindowSize(const wxSize& size, bool maximised)
    {
        m_windowSize = size;
        m_maximised = maximised;
    }

    // Writes the output folder and format, each output choice that is not its default (a
    // default one loses its line), and every other line read from the file to "setting.ini",
    // through a temporary file renamed over it, so a failed save leaves the old file whole; a
    // file this process may not write is left as it is. Failures are logged with the system's
    // reason; returns false on failure.
    bool Save();

private:
    wxString SettingsPath() const;
    void ReadOutputChoices();
    void WriteOutputChoices();
    void ReadSizeChoices();
    void WriteSizeChoices();
    void ReadWindowSize();
    void WriteWindowSize();
    void ReadMarkChoices();
    void WriteMarkChoices();
    void ReadPageFields();
    void WritePageFields();

    wxString m_folder;  // where "setting.ini" is saved
    wxString m_output;
    wxString m_format;
    OutputChoices m_choices;
    SizeChoices m_size;
    MarkChoices m_mark;
    PageFields m_fields;
    wxString m_preset;
    wxSize m_windowSize = wxDefaultSize;
    bool m_maximised = false;
    std::unique_ptr<wxFileConfig> m_config;
};
