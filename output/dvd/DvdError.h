#pragma once
// Result codes of the DVD authoring library: 0 or negative, grouped by
// hundreds (1xx resources, files and cancel; 2xx structure and limits; 4xx
// program stream and video; 5xx audio; 6xx sub-pictures).

enum : int {
    DVDERR_OK = 0,
    DVDERR_MEMORY = -100,
    DVDERR_OPEN = -102,
    DVDERR_READ = -103,
    DVDERR_WRITE = -104,
    DVDERR_FOLDER = -105,
    DVDERR_BACKUP = -106,
    DVDERR_MISSING = -108,
    DVDERR_CANCEL = -111,

    DVDERR_ENTRY_TWICE = -200,
    DVDERR_MENU_PARTS = -202,
    DVDERR_TITLE_ENTRY = -203,
    DVDERR_NO_VOBU = -204,
    DVDERR_COMMANDS = -205,
    DVDERR_TITLE_PARTS = -206,
    DVDERR_VOB_IDS = -207,
    DVDERR_CELLS = -208,
    DVDERR_BUTTONS = -209,
    DVDERR_TITLE_SETS = -210,
    DVDERR_EMPTY = -211,
    DVDERR_ATTRIBUTES = -212,
    DVDERR_DISPLAY_MODE = -213,
    DVDERR_NO_MENU_UNIT = -214,
    DVDERR_NO_TITLE = -215,
    DVDERR_NOTHING = -216,
    DVDERR_NO_SET_SIZE = -217,
    DVDERR_WRONG_ENTRY = -218,
    DVDERR_TITLES = -219,
    // A command names a target that is not on the disc (or out of range).
    DVDERR_UNRESOLVED = -220,
    DVDERR_SPU_SIZE = -221,
    DVDERR_SPU_LINE = -222,

    DVDERR_SHORT_PACK = -400,
    DVDERR_VIDEO_CHANGE = -401,
    DVDERR_FRAME_RATE = -402,
    DVDERR_VIDEO_FORMAT = -404,
    DVDERR_PACK_HEADER = -405,
    DVDERR_PICTURE_SIZE = -407,

    DVDERR_AC3_SYNC = -500,
    DVDERR_AC3_RATE = -501,
    DVDERR_LPCM_BITS = -502,
    DVDERR_LPCM_RATE = -503,
    DVDERR_DTS_SYNC = -504,
    DVDERR_DTS_RATE = -505,
    DVDERR_AUDIO_UNKNOWN = -506,
    DVDERR_AUDIO_STREAMS = -507,
    DVDERR_SUBSTREAM = -508,

    DVDERR_SUBPIC_STREAM = -606,
};
