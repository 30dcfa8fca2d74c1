// SPDX-License-Identifier: GPL-3.0-or-later
// Command ids of the main window's controls and tools.
#pragma once

enum {
    ID_BROWSE_OUTPUT = 100,
    ID_BROWSE_IMAGE = 101,
    ID_FONT = 102,
    ID_START = 103,
    ID_PREVIEW = 104,
    ID_TOOL_ADD = 106,
    ID_TOOL_REMOVE = 107,
    ID_TOOL_CLEAR = 108,
    ID_TOOL_HELP = 109,
    ID_TOOL_ABOUT = 110,
    ID_SIZE_FACTOR = 112,
    ID_WIDTH_HEIGHT = 113,
    ID_WATERMARK_TEXT = 114,
    ID_WATERMARK_IMAGE = 115,
    ID_OTHER_SIZE = 116,
    // The list's menu of an entry.
    ID_ENTRY_PREVIEW = 120,
    ID_ENTRY_REMOVE = 121,
    ID_ENTRY_OPEN_FOLDER = 122,
    ID_ENTRY_COPY_PATH = 123,
    // The Output page's preset row.
    ID_PRESET_CHOICE = 130,
    ID_PRESET_SAVE = 131,
    ID_PRESET_DELETE = 132,
    ID_PRESET_IMPORT = 133,
    ID_PRESET_EXPORT = 134,
};
