// Reading the conversion settings from the main window's controls.
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/convert_params.h"
#include "ui/main_frame.h"

// Fills a ConvertParams from the settings pages for both the conversion run and the preview, which
// give up when it returns false. The size comes first because only the size can be refused; after
// a refusal the watermark, offsets, folder, format and alignment in the caller's struct are still
// untouched.
bool MainFrame::GetConvertParams(ConvertParams& params)
{
    wxString error;
    const bool sizeOk =
        m_sizeFactorRadio->GetValue()
            ? SetSizeFactor(params, m_sizeFactorText->GetValue(), error)
            : SetPixelSize(params, m_widthText->GetValue(), m_heightText->GetValue(),
                           m_keepAspectCheck->GetValue(), error);
    if (!sizeOk) {
        wxMessageBox(error, "Error", wxOK | wxICON_ERROR);
        return false;
    }

    // Font and colour are written only for a text watermark; with a picture they keep the values
    // the caller passed in.
    if (m_textRadio->GetValue()) {
        params.m_textWatermark = true;
        params.m_watermark = TrimWatermark(m_watermarkText->GetValue());
        params.m_font = m_watermarkFont;
        params.m_colour = m_watermarkColour;
    } else {
        params.m_textWatermark = false;
        params.m_watermark = TrimWatermark(m_watermarkImageText->GetValue());
    }
    params.m_offsetX = ReadWholeNumber(m_xText->GetValue());
    params.m_offsetY = ReadWholeNumber(m_yText->GetValue());
    params.m_outputFolder = m_outputText->GetValue();
    params.m_format = m_formatCombo->GetValue();
    const int selected = m_alignCombo->GetSelection();
    // The selection is tested first because wxNOT_FOUND is no valid index for GetClientData. An
    // entry without client data also ends at ALIGN_TOP_LEFT.
    const int* code = selected == wxNOT_FOUND
                          ? nullptr
                          : static_cast<const int*>(m_alignCombo->GetClientData(selected));
    params.m_align = code ? *code : ALIGN_TOP_LEFT;
    return true;
}
