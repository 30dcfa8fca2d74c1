// SPDX-License-Identifier: GPL-3.0-or-later
// One image file queued for conversion.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class CItem {
public:
    virtual ~CItem() = default;

    wxString m_path;          // full path of the source file, as chosen or dropped
    wxString m_name;          // file name with extension, unique within the list
    wxBitmap m_thumb;         // 100 x 80 thumbnail; null until drawn
    bool m_replaced = false;  // a Replace answer re-pointed this entry at another file
    wxString m_failure;       // why the last run could not convert it; empty when it could
};
