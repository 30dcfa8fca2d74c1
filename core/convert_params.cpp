// Reading and checking the conversion settings as typed, and the confirmation summary.
#include "core/convert_params.h"

#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>

const char* const kInvalidFactorMessage = "Invalid Size factor!";
const char* const kInvalidSizeMessage = "Invalid Pixel width or height!";

double ReadDecimalNumber(const wxString& text)
{
    // ToCDouble is strtod in the C locale; it leaves the value alone when no number starts the
    // text or the number overflows, and its false for trailing characters does not matter here.
    double value = 0;
    text.ToCDouble(&value);
    return value;
}

long ReadWholeNumber(const wxString& text)
{
    long value = 0;
    text.ToCLong(&value, 10);
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;  // strtol of a 32-bit long reports overflow, which leaves the value at 0
    return value;
}

bool IsFactorInRange(double factor)
{
    // Written as differences so that a factor typed as "0.1" or "10" passes however it rounds.
    return factor - 0.1 >= -1e-6 && factor - 10 <= 1e-6;
}

bool SetSizeFactor(ConvertParams& params, const wxString& factorText, wxString& error)
{
    params.m_useFactor = true;
    params.m_factor = ReadDecimalNumber(factorText);
    if (!IsFactorInRange(params.m_factor)) {
        error = kInvalidFactorMessage;
        return false;
    }
    return true;
}

bool SetPixelSize(ConvertParams& params, const wxString& widthText, const wxString& heightText,
                  bool keepAspect, wxString& error)
{
    params.m_useFactor = false;
    params.m_width = ReadWholeNumber(widthText);
    params.m_height = ReadWholeNumber(heightText);
    params.m_keepAspect = keepAspect;
    if (params.m_width < 1 || params.m_height < 1) {
        error = kInvalidSizeMessage;
        return false;
    }
    return true;
}

wxString TrimWatermark(wxString watermark)
{
    watermark.Trim(true);
    watermark.Trim(false);
    return watermark;
}

wxString GetSizeSummary(const ConvertParams& params)
{
    if (params.m_useFactor) {
        // Always a decimal point, whatever locale the toolkit has set.
        std::ostringstream percent;
        percent.imbue(std::locale::classic());
        percent << std::fixed << std::setprecision(2) << params.m_factor * 100;
        return "Size : " + wxString(percent.str()) + "% of orginal size";
    }
    wxString line = wxString::Format("Size :  %ld x %ld (px)", params.m_width, params.m_height);
    if (params.m_keepAspect)
        line += ",keep aspect ratio";
    return line;
}

wxString GetConfirmSummary(const ConvertParams& params)
{
    return wxString::Format("Start Convert With Parameters\n\nFormat : %s\n%s\n%s", params.m_format,
                            GetSizeSummary(params), wxString());
}
