/*
 * Compile-time numbers for commands and panes; each fits 16 bits, so it passes whole through the
 * low word of a WM_COMMAND's WPARAM.
 */
#pragma once

// The class library's standard command and window ids.

#include "platform/win/Types.h"

constexpr UINT ID_FILE_NEW = 0xE100;  // 57600
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;     // 57603
constexpr UINT ID_FILE_SAVE_AS = 0xE104;  // 57604
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
// Last id, inclusive, of a run of 16 that starts at ID_FILE_MRU_FILE1: 0xE11F - 0xE110 + 1 = 16.
constexpr UINT ID_FILE_MRU_FILE16 = 0xE11F;
constexpr UINT ID_EDIT_COPY = 0xE122;        // 57634
constexpr UINT ID_EDIT_CUT = 0xE123;         // 57635
constexpr UINT ID_EDIT_PASTE = 0xE125;       // 57637
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;  // 57642
constexpr UINT ID_EDIT_UNDO = 0xE12B;        // 57643
constexpr UINT ID_EDIT_REDO = 0xE12C;        // 57644
constexpr UINT ID_APP_ABOUT = 0xE140;        // 57664
constexpr UINT ID_APP_EXIT = 0xE141;         // 57665
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
