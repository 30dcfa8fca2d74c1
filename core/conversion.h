// The conversion of one picture to a chosen output path, what the pictures of a run share, and
// the choice of the output paths of a whole run so that no entry's output destroys another
// entry's source.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/convert_params.h"
#include "imaging/image_type.h"
#include "imaging/safe_file.h"
#include "imaging/status.h"

namespace imaging {
class Image;
}

// The paths a run writes: outputs[i] is what entry i's settings give (CItem::GetOutputPath),
// sources[i] the file entry i reads. An output that is the file of another entry of the run
// would destroy that entry's source before or after it is read, so such an entry is given the
// first of name_1.ext, name_2.ext, ... in the same folder that is neither another entry's
// source nor another entry's output. An entry converted onto its own source keeps its path,
// as do outputs that replace files outside the run. Files are compared by identity, so links
// and different spellings of one path are seen through.
std::vector<wxString> PlanOutputPaths(const std::vector<wxString>& sources,
                                      const std::vector<wxString>& outputs);

// What every picture of a run shares, worked out once on the main thread: the text watermark
// drawn into its mask (m_textMask) and the watermark image decoded (m_watermarkImage); values
// already set are kept. The result may be read by any number of threads at once.
ConvertParams ResolveRunParams(const ConvertParams& params);

// Loads `source` (file system bytes) by its content, raises it to 24 bits, resizes and
// watermarks it as `params` say. Returns the load's failure (the image is then empty) or a
// failed resize; a watermark that cannot be applied is left out silently. Any thread when
// `params` came from ResolveRunParams; main thread otherwise. Setting `cancel` gives up the
// decoding at its next row.
imaging::Status PreparePicture(const std::string& source, const ConvertParams& params,
                               imaging::Image& image, const std::atomic<bool>* cancel = nullptr);

// Converts `source` as PreparePicture does and encodes it as `type` into a temporary file
// beside `output` (file system bytes), handed to `staged` for its caller to commit or discard.
// JPEG is written at quality 90, TIFF uncompressed. Setting `cancel` stops the work at its next
// step, with nothing left on the disk.
imaging::Status StageConversion(const std::string& source, const std::string& output,
                                const ConvertParams& params, imaging::ImageType type,
                                const std::atomic<bool>* cancel, imaging::StagedFile& staged);

// The failure of every picture of a run whose format word names no output format.
imaging::Status NoOutputFormat(const wxString& format);
