// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader says for the main window's controls and the font dialog's: every
// control that takes the keyboard has a name, each field the name and the label standing
// beside it, and the labels that only explain (a range, the x between a width and a height)
// name nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/fontpicker.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "support/window_test.h"
#include "ui/accessible_names.h"
#include "ui/font_choice_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace {

using Names = std::vector<std::string>;

Names ToNames(const std::vector<wxString>& names)
{
    Names converted;
    for (const wxString& name : names)
        converted.push_back(name.utf8_string());
    return converted;
}
// The static texts among the children of `parent` that show `text`.
std::vector<wxWindow*> StaticTexts(wxWindow* parent, const wxString& text)
{
    std::vector<wxWindow*> found;
    for (wxWindow* child : parent->GetChildren())
        if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == text)
            found.push_back(child);
    return found;
}
// The names of the controls that label `field`, and of those `label` labels.
Names LabelsOf(const wxWindow* field)
{
    return ToNames(GetAccessibleLabels(field));
}
Names LabelledBy(const wxWindow* label)
{
    return ToNames(GetAccessibleLabelled(label));
}
std::string NameOf(const wxWindow* field)
{
    return GetAccessibleName(field).utf8_string();
}

class WindowAccessibility : public testsupport::WindowTest {
protected:
    MainFrame* OpenShownWindow()
    {
        MainFrame* frame = OpenWindow();
        frame->Show();
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        wxTheApp->ProcessIdle();  // wx orders the focus chains, and gives labels, when idle
        return frame;
    }
};

// Every window under `window` that a person reaches with the keyboard, other than the
// containers (panels, the notebook, the tool bar's link area).
void CollectKeyboardControls(wxWindow* window, std::vector<wxWindow*>& controls)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetChildren().empty() && child->AcceptsFocusFromKeyboard() &&
            !dynamic_cast<wxToolBar*>(child))
            controls.push_back(child);
        CollectKeyboardControls(child, controls);
    }
}

TEST_F(WindowAccessibility, EveryControlThatTakesTheKeyboardHasAName)
{
    MainFrame* frame = OpenShownWindow();
    std::vector<wxWindow*> controls;
    CollectKeyboardControls(frame, controls);
    EXPECT_GT(controls.size(), 40u);
    for (wxWindow* control : controls)
        EXPECT_FALSE(GetAccessibleName(control).empty())
            << control->GetClassInfo()->GetClassName() << " on "
            << control->GetParent()->GetClassInfo()->GetClassName() << " at "
            << control->GetPosition().x << "," << control->GetPosition().y;
}

TEST_F(WindowAccessibility, FieldsAreNamedAndLabelledByWhatStandsBesideThem)
{
    MainFrame* frame = OpenShownWindow();
    const auto radio = [&](int id) { return frame->FindWindow(id); };
    const struct {
        const char* what;
        wxWindow* field;
        std::string name;
        Names labels;
    } cases[] = {
        {"format", FindOnPage<wxComboBox>(0, 0), "Output Format", {"Output Format"}},
        {"output folder", FindOnPage<wxTextCtrl>(0, 0), "Output Folder", {"Output Folder"}},
        {"size factor", FindOnPage<wxTextCtrl>(1, 0), "Size factor", {"Size factor"}},
        {"width", FindOnPage<wxTextCtrl>(1, 1), "Width", {"Width x Height"}},
        {"height", FindOnPage<wxTextCtrl>(1, 2), "Height", {"Width x Height"}},
        {"Width x Height radio", radio(ID_WIDTH_HEIGHT), "Width x Height", {}},
        {"watermark text", FindOnPage<wxTextCtrl>(2, 0), "Watermark text", {"text"}},
        {"watermark image", FindOnPage<wxTextCtrl>(2, 1), "Watermark image", {"image"}},
        {"alignment", FindOnPage<wxComboBox>(2, 0), "Alignment", {"Alignment"}},
        {"X", FindOnPage<wxTextCtrl>(2, 2), "X", {"X"}},
        {"Y", FindOnPage<wxTextCtrl>(2, 3), "Y", {"Y"}},
        {"start", StartButton(), "Start Converting", {}},
        {"list",
         &frame->GetGrid(),
         "List of Image Files to Convert",
         {"List of Image Files to Convert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.field);
        EXPECT_EQ(NameOf(c.field), c.name);
        EXPECT_EQ(LabelsOf(c.field), c.labels);
    }
    EXPECT_EQ(GetAccessibleDescription(FindOnPage<wxTextCtrl>(1, 0)), "(0.1-10)");
    // The range and the x between width and height explain; they label nothing.
    for (const char* text : {"(0.1-10)", "x"}) {
        SCOPED_TRACE(text);
        const std::vector<wxWindow*> labels = StaticTexts(frame->GetSettings().GetPage(1), text);
        ASSERT_FALSE(labels.empty());
        for (const wxWindow* label : labels)
            EXPECT_EQ(LabelledBy(label), Names{});
    }
}

TEST_F(WindowAccessibility, TheLinksAreReadAsLinksAndTakeTheKeyboard)
{
    MainFrame* frame = OpenShownWindow();
    std::vector<wxHyperlinkCtrl*> links;
    for (wxWindow* child : frame->GetToolBar()->GetChildren())
        for (wxWindow* inner : child->GetChildren())
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(inner))
                links.push_back(link);
    ASSERT_EQ(links.size(), 2u);
    for (wxHyperlinkCtrl* link : links) {
        SCOPED_TRACE(link->GetLabel());
        EXPECT_TRUE(HasAccessibleLinkRole(link));
        EXPECT_EQ(NameOf(link), link->GetLabel().utf8_string());
        EXPECT_TRUE(link->AcceptsFocusFromKeyboard());
    }
}

TEST_F(WindowAccessibility, TheFontDialogsLabelsNameTheirPickers)
{
    FontChoiceDialog dialog(nullptr, *wxNORMAL_FONT, *wxBLACK);
    dialog.Show();
    wxYield();
    wxTheApp->ProcessIdle();
    wxFontPickerCtrl* font = nullptr;
    wxColourPickerCtrl* colour = nullptr;
    for (wxWindow* child : dialog.GetChildren()) {
        font = font ? font : dynamic_cast<wxFontPickerCtrl*>(child);
        colour = colour ? colour : dynamic_cast<wxColourPickerCtrl*>(child);
    }
    ASSERT_TRUE(font && colour);
    EXPECT_EQ(NameOf(font->GetPickerCtrl()), "Font");
    EXPECT_EQ(LabelsOf(font->GetPickerCtrl()), Names{"Font"});
    EXPECT_EQ(NameOf(colour->GetPickerCtrl()), "Colour");
    EXPECT_EQ(LabelsOf(colour->GetPickerCtrl()), Names{"Colour"});
    for (const char* text : {"Font", "Colour"}) {
        const std::vector<wxWindow*> labels = StaticTexts(&dialog, text);
        ASSERT_EQ(labels.size(), 1u) << text;
        EXPECT_EQ(LabelledBy(labels[0]), Names{text});
    }
    dialog.Hide();
}

}  // namespace
