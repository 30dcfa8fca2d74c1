// The conversion of one entry to a chosen output path, and the choice of the output paths of a
// whole run so that no entry's output destroys another entry's source.
#pragma once

#include <atomic>
#include <vector>

#include <wx/string.h>

#include "imaging/status.h"

class CItem;
struct ConvertParams;

// The paths a run writes: outputs[i] is what entry i's settings give (CItem::GetOutputPath),
// sources[i] the file entry i reads. An output that is the file of another entry of the run
// would destroy that entry's source before or after it is read, so such an entry is given the
// first of name_1.ext, name_2.ext, ... in the same folder that is neither another entry's
// source nor another entry's output. An entry converted onto its own source keeps its path,
// as do outputs that replace files outside the run. Files are compared by identity, so links
// and different spellings of one path are seen through.
std::vector<wxString> PlanOutputPaths(const std::vector<wxString>& sources,
                                      const std::vector<wxString>& outputs);

// CItem::ConvertWithStatus, written to `outputPath` instead of the entry's own output path.
// Setting `cancel` stops the writing at its next step; the target is then left as it was.
imaging::Status ConvertEntryTo(const CItem& item, const ConvertParams& params,
                               const wxString& outputPath,
                               const std::atomic<bool>* cancel = nullptr);
