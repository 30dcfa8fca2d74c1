// An entry's own conversion: its output path, and its picture prepared and written.
#include "core/item.h"

#include <wx/filename.h>

#include "core/conversion.h"
#include "core/convert_params.h"
#include "core/format_table.h"
#include "core/native_path.h"
#include "imaging/safe_file.h"

// Converts one entry by itself on the calling thread. ConvertWithStatus resolves the format,
// stages the picture at the path from GetOutputPath and commits it; Convert reduces that status to
// a bool, and PrepareImage stops at the prepared picture without writing.
imaging::Status CItem::PrepareImage(imaging::Image& image, const ConvertParams& params) const
{
    return PreparePicture(ToNativePath(m_path), params, image);
}

wxString CItem::GetOutputPath(const ConvertParams& params) const
{
    // Built from m_name, not from the source path, with only the last extension replaced: b.c.jpg
    // in format png ends as b.c.png.
    return params.m_outputFolder + wxFileName::GetPathSeparator() + GetFileName(m_name) + "." +
           params.m_format;
}

imaging::Status CItem::ConvertWithStatus(const ConvertParams& params) const
{
    const ImageType type = GetImageType(params.m_format);
    if (type == ImageType::None)  // nothing could be written: spare the decoding
        return NoOutputFormat(params.m_format);
    imaging::StagedFile staged;
    if (imaging::Status s =
            StageConversion(ToNativePath(m_path), ToNativePath(GetOutputPath(params)), params, type,
                            nullptr, staged);
        !s)
        return s;
    // Reached only once staging has succeeded, so a failed conversion commits nothing.
    return staged.Commit();
}

bool CItem::Convert(const ConvertParams& params) const
{
    return static_cast<bool>(ConvertWithStatus(params));
}
