#pragma once

// The second pass over a written DVD program stream: what the multiplexer
// reported of its VOBUs while it wrote them, and the rewriting of the
// search, end-time and sync fields of the navigation packs from it, once
// every VOBU of the file is known. The file sink collects the data and calls
// the patcher for each file it wrote.

#include <cstdint>
#include <vector>

namespace pixvane {
class AtomicFile;
}

struct DvdNavData {
    // Per VOBU, in stream order: its sector in its file, its duration (90
    // kHz) and flags (kNavVobuVideo).
    std::vector<std::int32_t> vobuSector, vobuDuration, vobuFlags;
    // The first VOBU of each cell.
    std::vector<std::int32_t> cellStarts;
    // Per audio or subpicture stream, per VOBU: its first packet, as the
    // multiplexer reported it.
    std::vector<std::vector<std::int32_t>> audio, subpic;
    std::int32_t audioSyncLimit = 0;
    bool highlight = false;  // menu VOBUs: their highlight ends with the part
};

// Patches the navigation packs of VOBUs first .. first + count - 1, all in
// file, whose part ends at endTime (90 kHz). False when a pack could not be
// read or written back (the writer then abandons the file).
bool PatchDvdNavPacks(const DvdNavData& data, int first, int count, std::int32_t endTime,
                      pixvane::AtomicFile& file);
