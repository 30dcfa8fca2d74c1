// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook's Watermark page below its first two rows: opacity, width relative to
// the picture, margins in per cent, a place on an edge, an outline or shadow, tiling.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/accessible_names.h"
#include "ui/settings_panel.h"

namespace {

// The place box's items: the alignment box's place, then the four edges.
const char* const kEdgePlaceLabels[] = {"As aligned", "Top", "Bottom", "Left", "Right"};
// Items are cast to MarkEdge and back by their index, so a new order here would change what a
// choice means.
const char* const kEdgeLabels[] = {"None", "Outline", "Shadow"};     // MarkEdge order
const char* const kTileLabels[] = {"None", "Straight", "Diagonal"};  // MarkTile order

constexpr int kBorder = 5;  // as the rows above
constexpr int kCentreAll = wxALIGN_CENTER_VERTICAL | wxALL;

}  // namespace

// The page must exist before this runs, and this must run before NameMarkControls and
// LayoutMarkControls, which use the controls at once. The order of creation is also the order in
// which the Tab key visits them.
void SettingsPanel::CreateMarkControls()
{
    wxWindow* page = m_watermarkPage;
    m_opacityLabel = new wxStaticText(page, wxID_ANY, "Opacity %");
    m_opacityText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_opacityText->SetToolTip("0 to 100; empty: text 50, image 100 of its own transparency");
    m_markWidthLabel = new wxStaticText(page, wxID_ANY, "Width % of picture");
    m_markWidthText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_markWidthText->SetToolTip("Above 0, at most 100; empty: the watermark's own size");
    m_marginPercentCheck = new wxCheckBox(page, wxID_ANY, "X and Y in %");
    m_marginPercentCheck->SetToolTip("X in % of the picture's width, Y of its height");
    m_edgePlaceLabel = new wxStaticText(page, wxID_ANY, "Place");
    m_edgePlaceChoice = new wxChoice(page, wxID_ANY);
    for (const char* label : kEdgePlaceLabels)
        m_edgePlaceChoice->Append(label);
    // A wxChoice starts with nothing selected; item 0 gives it a visible value before
    // ShowMarkChoices has run.
    m_edgePlaceChoice->SetSelection(0);
    m_edgeLabel = new wxStaticText(page, wxID_ANY, "Edge");
    m_edgeChoice = new wxChoice(page, wxID_ANY);
    for (const char* label : kEdgeLabels)
        m_edgeChoice->Append(label);
    m_edgeChoice->SetSelection(0);
    m_edgePicker = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK);
    m_tileLabel = new wxStaticText(page, wxID_ANY, "Tile");
    m_tileChoice = new wxChoice(page, wxID_ANY);
    for (const char* label : kTileLabels)
        m_tileChoice->Append(label);
    m_tileChoice->SetSelection(0);
    // A new edge kind can switch the colour picker on or off. Skip lets further handlers see the
    // event too.
    m_edgeChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        ApplyMarkRules();
        event.Skip();
    });
}

void SettingsPanel::NameMarkControls()
{
    SetAccessibleName(m_opacityText, m_opacityLabel->GetLabel(), m_opacityLabel);
    SetAccessibleName(m_markWidthText, m_markWidthLabel->GetLabel(), m_markWidthLabel);
    SetAccessibleName(m_edgePlaceChoice, m_edgePlaceLabel->GetLabel(), m_edgePlaceLabel);
    SetAccessibleName(m_edgeChoice, m_edgeLabel->GetLabel(), m_edgeLabel);
    // The picker is a composite, so the name goes to its inner control. The Edge label already
    // names the choice beside it, hence a name of its own.
    SetAccessibleName(m_edgePicker->GetPickerCtrl(), "Edge colour", m_edgeLabel);
    SetAccessibleName(m_tileChoice, m_tileLabel->GetLabel(), m_tileLabel);
}

void SettingsPanel::LayoutMarkControls(wxSizer* page)
{
    m_opacityText->SetMinSize(wxSize(63, -1));
    m_markWidthText->SetMinSize(wxSize(63, -1));
    // Each call adds one line below the last; the page's sizer then owns the line.
    const auto row = [&](std::initializer_list<wxWindow*> controls) {
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls)
            line->Add(control, 0, kCentreAll, kBorder);
        page->Add(line, 0, 0, 0);
    };
    row({m_opacityLabel, m_opacityText, m_markWidthLabel, m_markWidthText});
    row({m_marginPercentCheck, m_edgePlaceLabel, m_edgePlaceChoice});
    row({m_edgeLabel, m_edgeChoice, m_edgePicker, m_tileLabel, m_tileChoice});
}

// Setting a selection from code sends no wxEVT_CHOICE, so ApplyMarkRules has to be called by hand,
// after the edge is set, for the picker to match it.
void SettingsPanel::ShowMarkChoices(const MarkChoices& choices)
{
    m_opacityText->SetValue(choices.opacity);
    m_markWidthText->SetValue(choices.width);
    m_marginPercentCheck->SetValue(choices.marginPercent);
    const bool onEdge = choices.edgePlace >= ALIGN_TOP && choices.edgePlace <= ALIGN_RIGHT;
    // The four edges follow item 0, hence the 1: ALIGN_TOP gives item 1, Top. Anything outside the
    // range gives item 0, As aligned.
    m_edgePlaceChoice->SetSelection(onEdge ? int(choices.edgePlace) - int(ALIGN_TOP) + 1 : 0);
    m_edgeChoice->SetSelection(int(choices.edge));
    m_edgePicker->SetColour(choices.edgeColour);
    m_tileChoice->SetSelection(int(choices.tile));
    ApplyMarkRules();
}

MarkChoices SettingsPanel::GetMarkChoices() const
{
    MarkChoices choices;
    choices.opacity = m_opacityText->GetValue();
    choices.width = m_markWidthText->GetValue();
    choices.marginPercent = m_marginPercentCheck->GetValue();
    const int place = m_edgePlaceChoice->GetSelection();
    // The reverse of ShowMarkChoices: item 3, Left, gives ALIGN_TOP + 2. ALIGN_TOP_LEFT stands for
    // item 0 and for no selection.
    choices.edgePlace =
        place >= 1 && place <= 4 ? WatermarkAlign(int(ALIGN_TOP) + place - 1) : ALIGN_TOP_LEFT;
    const int edge = m_edgeChoice->GetSelection();
    // No selection is -1 and must not be cast; it reads as None.
    choices.edge = edge >= 0 && edge <= 2 ? MarkEdge(edge) : MarkEdge::None;
    choices.edgeColour = m_edgePicker->GetColour();
    const int tile = m_tileChoice->GetSelection();
    choices.tile = tile >= 0 && tile <= 2 ? MarkTile(tile) : MarkTile::None;
    return choices;
}

// The result depends on the text radio and the edge choice, so this has to run after either
// changes. Disabling a control leaves its value, so an outline chosen for a text is still there
// when text is chosen again.
void SettingsPanel::ApplyMarkRules()
{
    // The outline and shadow are drawn around a text only.
    const bool text = m_textRadio->GetValue();
    m_edgeChoice->Enable(text);
    // Item 0, None, draws nothing that needs a colour; no selection, -1, is ruled out as well.
    m_edgePicker->Enable(text && m_edgeChoice->GetSelection() > 0);
}
