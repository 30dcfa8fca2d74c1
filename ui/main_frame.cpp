// SPDX-License-Identifier: GPL-3.0-or-later
// Construction and layout of the main window.
#include "ui/main_frame.h"

#include <dlfcn.h>

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "core/item_list.h"
#include "core/native_path.h"
#include "core/thumbnail_loader.h"
#include "ui/accessible_names.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/keyboard_order.h"
#include "ui/skins.h"
#include "ui/window_place.h"

namespace {

constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
constexpr int kBorder = 5;
constexpr int kCentreAll = wxALIGN_CENTER_VERTICAL | wxALL;

// The pages' texts with the remembered first fields in them; a font that cannot be read keeps
// the one the pages show.
SettingsTexts WithPageFields(SettingsTexts texts, const PageFields& fields)
{
    texts.useFactor = fields.useFactor;
    texts.factor = fields.factor;
    texts.width = fields.width;
    texts.height = fields.height;
    texts.keepAspect = fields.keepAspect;
    texts.textWatermark = fields.textWatermark;
    texts.text = fields.text;
    texts.imagePath = fields.imagePath;
    wxFont font;
    if (!fields.font.empty() && font.SetNativeFontInfo(fields.font) && font.IsOk())
        texts.font = font;
    if (fields.colour.IsOk())
        texts.colour = fields.colour;
    texts.align = fields.align;
    texts.x = fields.x;
    texts.y = fields.y;
    return texts;
}

// The first fields to remember; the font only when it is not the one the pages start with.
PageFields PageFieldsOf(const SettingsTexts& texts, const wxFont& startFont)
{
    PageFields fields;
    fields.useFactor = texts.useFactor;
    fields.factor = texts.factor;
    fields.width = texts.width;
    fields.height = texts.height;
    fields.keepAspect = texts.keepAspect;
    fields.textWatermark = texts.textWatermark;
    fields.text = texts.text;
    fields.imagePath = texts.imagePath;
    if (texts.font.IsOk() && texts.font != startFont)
        fields.font = texts.font.GetNativeFontInfoDesc();
    fields.colour = texts.colour;
    fields.align = texts.align < 0 ? 0 : texts.align;
    fields.x = texts.x;
    fields.y = texts.y;
    return fields;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_TOOL(ID_TOOL_ADD, MainFrame::OnAddFiles)
    EVT_TOOL(ID_TOOL_HELP, MainFrame::OnHelp)
    EVT_TOOL(ID_TOOL_REMOVE, MainFrame::OnRemoveSelected)
    EVT_TOOL(ID_TOOL_CLEAR, MainFrame::OnClearList)
    EVT_TOOL(ID_TOOL_ABOUT, MainFrame::OnAbout)
    EVT_BUTTON(ID_BROWSE_OUTPUT, MainFrame::OnBrowseOutputFolder)
    EVT_BUTTON(ID_BROWSE_IMAGE, MainFrame::OnBrowseWatermarkImage)
    EVT_BUTTON(ID_START, MainFrame::OnStartConvert)
    EVT_BUTTON(ID_FONT, MainFrame::OnChooseFont)
    EVT_BUTTON(ID_PREVIEW, MainFrame::OnPreview)
    EVT_CHOICE(ID_PRESET_CHOICE, MainFrame::OnChoosePreset)
    EVT_BUTTON(ID_PRESET_SAVE, MainFrame::OnSavePreset)
    EVT_BUTTON(ID_PRESET_DELETE, MainFrame::OnDeletePreset)
    EVT_BUTTON(ID_PRESET_IMPORT, MainFrame::OnImportPreset)
    EVT_BUTTON(ID_PRESET_EXPORT, MainFrame::OnExportPreset)
    EVT_DROP_FILES(MainFrame::OnDropFiles)
    EVT_COMMAND(wxID_ANY, wxEVT_LOAD_THUMB, MainFrame::OnLoadThumb)
wxEND_EVENT_TABLE()
    // clang-format on

    MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style, const FrameSettings& settings)
    : m_chooseFiles(ShowImageFileDialog), m_chooseFolder(ShowOutputFolderDialog),
      m_holdFailure([] { wxMilliSleep(500); }), m_choosePresetFile(ShowPresetFileDialog),
      m_presetFolders(GetPresetFolders(ToNativePath(settings.programFolder))),
      m_loaders(std::make_unique<ThumbLoaders>(this)), m_programFolder(settings.programFolder)
{
    m_startLoader = [this](const std::vector<CItem*>& batch) {
        // Drawn for the screen the list is on now: its scale and its theme's colours.
        m_loaders->SetLook(
            ThumbLookFor(m_listCtrl->GetBackgroundColour(), m_listCtrl->GetContentScaleFactor()));
        m_loaders->Start(batch);
    };
    m_popupMenu = [this](wxMenu& menu) { m_listCtrl->PopupMenu(&menu); };
    m_openFolder = [](const wxString& folder) { wxLaunchDefaultApplication(folder); };
    Create(parent, id, title, pos, size, style);

    m_mainPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    m_settings = new SettingsPanel(m_mainPanel, settings.outputFolder, settings.format,
                                   settings.output, settings.size);
    m_settings->SetMarkChoices(settings.mark);
    m_startFont = m_settings->GetTexts().font;
    if (!(settings.fields == PageFields()))
        m_settings->SetTexts(WithPageFields(m_settings->GetTexts(), settings.fields));
    m_convertBox = new wxStaticBox(m_mainPanel, wxID_ANY, "Convert Settings");
    m_listBox = new wxStaticBox(m_mainPanel, wxID_ANY, "List of Image Files to Convert");
    CreateToolBarAndLinks();
    // A simple border is drawn in the text's colour: bright white in a dark theme, where the
    // theme's own border is used instead.
    const wxColour list = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const bool dark = (list.Red() * 299 + list.Green() * 587 + list.Blue() * 114) / 1000 < 128;
    m_listCtrl = new ThumbGrid(m_mainPanel, wxID_ANY, dark ? wxBORDER_THEME : wxBORDER_SIMPLE);
    m_startButton =
        new wxBitmapButton(m_mainPanel, ID_START, LoadSkin(m_programFolder, "convert.png"),
                           wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    m_startButton->SetToolTip("Start Converting");

    // The user's folder comes first even when there is none (no HOME): nothing is ever saved
    // into the shipped presets.
    if (GetUserPresetFolder().empty())
        m_presetFolders.insert(m_presetFolders.begin(), std::string());
    RefreshPresets(wxEmptyString);
    RestorePreset(settings.preset);
    SetInitialValues();
    LayoutControls();
    PlaceWindow(settings);

    // Without a mask: thumbnails are opaque, and a list with masks keeps a converted copy of
    // every bitmap added (34 KiB a thumbnail on GTK), where this one shares the entry's.
    m_thumbImages = new wxImageList(100, 80, false, 1);
    m_listCtrl->AssignImageList(m_thumbImages);  // the grid deletes it; thumbnails 115 px apart

    // The name under the template follows the selection.
    const auto followSelection = [this](wxEvent& event) {
        event.Skip();
        CallAfter(&MainFrame::UpdateNameSample);  // once the grid has moved its selection
    };
    m_listCtrl->Bind(wxEVT_LEFT_DOWN, followSelection);
    m_listCtrl->Bind(wxEVT_KEY_DOWN, followSelection);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, &MainFrame::OnEntryActivated, this);
    m_listCtrl->Bind(wxEVT_LIST_KEY_DOWN, &MainFrame::OnListKey, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &MainFrame::OnEntryMenu, this);

    // For the keyboard and screen readers: the list comes before the settings, as on the
    // screen, and the list and the start button have names.
    m_listCtrl->MoveBeforeInTabOrder(m_settings);
    m_listBox->MoveBeforeInTabOrder(m_listCtrl);  // a box names the window after it
    m_convertBox->MoveBeforeInTabOrder(m_settings);
    SetAccessibleName(m_listCtrl, m_listBox->GetLabel(), m_listBox);
    SetAccessibleName(m_startButton, m_startButton->GetToolTipText());

    DragAcceptFiles(true);
    Bind(wxEVT_SHOW, &MainFrame::OnFirstShow, this);
    Bind(wxEVT_MOVE, &MainFrame::OnFirstPlacement, this);
}

MainFrame::~MainFrame()
{
    // Loaders still running give up and are waited for: none outlives the window.
    m_loaders->StopAll();
    if (m_saveSettings) {
        const SettingsTexts texts = m_settings->GetTexts();
        m_saveSettings({m_programFolder, texts.outputFolder, texts.format, texts.output, texts.size,
                        GetRememberedSize(), IsMaximized(), texts.mark,
                        PageFieldsOf(texts, m_startFont), m_settings->GetChosenPreset()});
    }
}

bool MainFrame::Show(bool show)
{
    if (show && !IsShown()) {
        // Under a window manager the toolkit holds a window's first show back until it knows the
        // frame's borders, and meanwhile gives the window a 2-pixel width, which GTK then hands
        // to the tool bar ("Negative content width"). A window made ready before it is shown
        // is shown at once, at its own size. GTK is reached through the loaded library: the
        // program is not built against its headers.
        using RealizeWidget = void (*)(void*);
        if (const auto realize =
                reinterpret_cast<RealizeWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_realize")))
            realize(GetHandle());
    }
    return wxFrame::Show(show);
}

void MainFrame::OnFirstPlacement(wxMoveEvent& event)
{
    event.Skip();
    if (!IsShown())
        return;
    // A window manager puts a new window where its own rules say and ignores a position asked
    // for before it was shown: centre it again once it has been placed, once only.
    Unbind(wxEVT_MOVE, &MainFrame::OnFirstPlacement, this);
    CallAfter([this] {
        if (!IsMaximized())
            Centre(wxBOTH);
        KeepWithinScreen();
    });
}

void MainFrame::KeepWithinScreen()
{
    if (IsMaximized() || IsFullScreen())
        return;
    // The least size again, now that the toolkit may know the window's borders; then a window
    // taller or wider than the screen it is on (a small screen, a scaled one) becomes as large
    // as the work area, its title bar on the screen.
    if (!m_placed) {
        m_placed = true;
        m_normalSize = m_openedSize = GetClientSize();  // as shown, before any change of ours
    }
    const wxRect area = WorkAreaOf(this);
    SetMinSize(FitWindowSize(m_leastSize, area));
    const wxRect placed = KeepOnScreen(wxRect(GetPosition(), FitWindowSize(GetSize(), area)), area);
    if (placed != GetRect())
        SetSize(placed);
}

void MainFrame::PlaceWindow(const FrameSettings& settings)
{
    // The settings take the height they have at the first size; the grid gives up all but one
    // row of thumbnails before the window stops shrinking.
    const wxSize spare = m_listCtrl->GetClientSize();
    m_leastSize = wxSize(kDefaultWindowSize.x, GetSize().y - spare.y + m_listCtrl->GetRowPitch());
    const wxRect area = WorkAreaOf(nullptr);
    SetMinSize(FitWindowSize(m_leastSize, area));
    // The inside of the window is what is remembered: the toolkit learns the size of the window
    // manager's borders only once the window is shown, and adds them outside.
    m_givenSize = settings.windowSize;
    if (m_givenSize.x > 0 && m_givenSize.y > 0)
        SetClientSize(FitWindowSize(m_givenSize, area));
    m_normalSize = m_openedSize = GetClientSize();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown() && !IsMaximized() && !IsIconized() && !IsFullScreen())
            m_normalSize = GetClientSize();
    });
    if (settings.maximised)
        Maximize();
}

wxSize MainFrame::GetRememberedSize() const
{
    // A window left at the size it opened at remembers what it was given, the toolkit's
    // settling of its tool bar and borders aside.
    return m_normalSize == m_openedSize ? m_givenSize : m_normalSize;
}

void MainFrame::SetModel(CItemList* model)
{
    m_model = model;
    m_model->AddObserver(this);
}

void MainFrame::CreateToolBarAndLinks()
{
    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT);
    SetToolBar(m_toolBar);
    m_toolBar->SetToolBitmapSize(wxSize(32, 32));
    m_toolBar->AddSeparator();
    const struct {
        int id;
        const char* label;
        const char* picture;
        const char* tooltip;
    } tools[] = {
        {ID_TOOL_ADD, "Add", "add.png", "Add image files to converting"},
        {ID_TOOL_REMOVE, "Remove", "remove.png", "Remove image from Converting list"},
        {ID_TOOL_CLEAR, "Clear", "clear.png", "Clear converting list"},
        {ID_TOOL_HELP, "Help", "help.png", "View Help Topic"},
        {ID_TOOL_ABOUT, "About", "about.png", "About Us"},
    };
    const wxColour toolBackground = m_toolBar->GetBackgroundColour();
    for (const auto& tool : tools)
        m_toolBar->AddTool(tool.id, tool.label,
                           ForBackground(LoadSkin(m_programFolder, tool.picture), toolBackground),
                           wxNullBitmap, wxITEM_NORMAL, tool.tooltip, wxEmptyString);
    m_toolBar->AddSeparator();

    // GTK lays tools out wider than the 620-pixel window leaves room for beside a 400-pixel
    // link area, and a tool bar never shrinks below its items; the area takes what is left,
    // but never less than its links need (wide tool labels under large fonts).
    m_toolBar->Realize();
    // GTK labels cannot hold child windows, so a plain control carries the two links.
    wxControl* promo =
        new wxControl(m_toolBar, wxID_ANY, wxDefaultPosition, wxSize(400, 50), wxBORDER_NONE);
    const long linkStyle = wxHL_CONTEXTMENU | wxHL_ALIGN_CENTRE | wxNO_BORDER;
    constexpr int kLinkLeft = 20;
    wxHyperlinkCtrl* links[] = {
        new wxHyperlinkCtrl(promo, wxID_ANY, "Photo Frames",
                            "https://nadu-rodivivaz.example/frames", wxPoint(kLinkLeft, 7),
                            wxDefaultSize, linkStyle),
        new wxHyperlinkCtrl(promo, wxID_ANY, "Screen Grabber",
                            "https://nadu-rodivivaz.example/grabber", wxPoint(kLinkLeft, 35),
                            wxDefaultSize, linkStyle),
    };
    // The second link starts 35 pixels down, which leaves it 15 pixels of a 50-pixel area:
    // when it is taller, move it up under the first, and make the area tall enough for both,
    // descenders and underline included.
    const wxSize first = links[0]->GetBestSize();
    const wxSize second = links[1]->GetBestSize();
    const int secondTop =
        35 + second.y + 2 <= 50 ? 35 : std::max(7 + first.y + 1, 50 - 2 - second.y);
    links[0]->SetSize(kLinkLeft, 7, first.x, first.y);
    links[1]->SetSize(kLinkLeft, secondTop, second.x, second.y);
    const int promoHeight = std::max(50, secondTop + second.y + 2);
    const int linksWidth = kLinkLeft + std::max(first.x, second.x) + kBorder;
    const int promoWidth =
        std::max(linksWidth, std::min(400, 620 - m_toolBar->GetBestSize().x - 12));
    promo->SetSize(wxSize(promoWidth, promoHeight));
    promo->SetMinSize(wxSize(promoWidth, promoHeight));
    m_toolBar->AddControl(promo);
    m_toolBar->Realize();
    // Tab reaches the links after the tools; Enter or Space opens them.
    for (wxHyperlinkCtrl* link : links)
        SetAccessibleLinkRole(link);
    ChainToolBarControls(m_toolBar, {links[0], links[1]});
}

void MainFrame::SetInitialValues()
{
    const wxIconBundle icons = LoadWindowIcons(m_programFolder);
    if (!icons.IsEmpty())
        SetIcons(icons);
    SetTitle("Nadu Image Rodivivaz 2.1");
    SetSize(620, 590);
}

void MainFrame::OnFirstShow(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown())
        return;
    Unbind(wxEVT_SHOW, &MainFrame::OnFirstShow, this);
    m_settings->FitShownControls();
    CallAfter(&MainFrame::KeepWithinScreen);
}

void MainFrame::LayoutControls()
{
    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_mainPanel, 1, wxEXPAND, 0);

    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* listSizer = new wxStaticBoxSizer(m_listBox, wxHORIZONTAL);
    listSizer->Add(m_listCtrl, 1, wxEXPAND, 0);
    panelSizer->Add(listSizer, 1, wxEXPAND | wxALL, kBorder);
    wxBoxSizer* settingsRow = new wxBoxSizer(wxHORIZONTAL);
    wxStaticBoxSizer* convertSizer = new wxStaticBoxSizer(m_convertBox, wxVERTICAL);
    convertSizer->Add(m_settings, 1, wxEXPAND, 0);
    settingsRow->Add(convertSizer, 1, wxEXPAND | wxALL, kBorder);
    settingsRow->Add(m_startButton, 0, kCentreAll, kBorder);
    panelSizer->Add(settingsRow, 0, wxEXPAND, 0);
    m_mainPanel->SetSizer(panelSizer);

    SetSizer(frameSizer);
    Layout();
}
