/*
 * Rewrites, in place, the navigation pack at the start of each VOBU of one part. The main loop
 * reads a pack, fills in its end times, search entries and sync entries from the collected data,
 * and writes it back to the same offset. Patcher answers the loop's questions about distance, time
 * and video within the current cell, whose bounds the loop moves forward as it passes cell starts;
 * VOBUs must therefore be visited in ascending order. Distances are in sectors, durations in 90
 * kHz ticks.
 */
#include "output/dvd/NavPatch.h"

#include <sys/types.h>

#include "platform/codec/BufStream.h"
#include "platform/codec/NavPack.h"
#include "platform/win/AtomicFile.h"

namespace nav = pixvane::codec::nav;

namespace {

// Serves as the sector size too: a VOBU's sector number times kPack is the file offset of its
// navigation pack.
constexpr int kPack = sizeof(nav::NAV_PACK);

struct Patcher {
    const DvdNavData& st;
    int first, last;                   // global VOBU indexes of the part
    // Both bounds are inclusive. Forward and Backward give up at them, so no search entry points
    // into another cell.
    int c = 0, d = 0;                  // the current cell
    std::vector<std::int64_t> prefix;  // prefix[j - first] = durations of first..j-1

    std::int64_t Start(int j) const { return prefix[j - first]; }
    bool Flag(int j) const { return (st.vobuFlags[j] & kNavVobuVideo) != 0; }
    // VOBU a must not come after b, or the unsigned difference wraps. The mask keeps the distance
    // within the bits of kSriEndOfCell.
    std::uint32_t Dist(int a, int b) const {
        return std::uint32_t(st.vobuSector[b] - st.vobuSector[a]) & nav::kSriEndOfCell;
    }
    bool AnyFlag(int from, int to) const {  // inclusive range
        for (int j = from; j <= to; ++j)
            if (Flag(j))
                return true;
        return false;
    }
    // The VOBU T later than i, within the cell; -1 when none.
    int Forward(int i, std::int64_t t) const {
        int j = i;
        std::int64_t sum = 0;
        // Adds whole durations, so the result is the first VOBU that starts at least t after i
        // does. With VOBUs of 36000 ticks and t = 45000, the sum is 36000 at i + 1 and 72000 at i
        // + 2, which is returned.
        while (sum < t && j <= d) {
            sum += st.vobuDuration[j];
            ++j;
        }
        // If only the cell's last VOBU completes the sum, j is already d + 1, outside the cell,
        // and the answer is -1.
        return sum >= t && j <= d ? j : -1;
    }
    int Backward(int i, std::int64_t t) const {
        int j = i;
        std::int64_t sum = 0;
        // Steps back before adding, because the way back to the start of VOBU j includes j's own
        // duration.
        while (sum < t) {
            --j;
            if (j < c)
                return -1;
            sum += st.vobuDuration[j];
        }
        return j;
    }
    // A search entry for VOBU j: its distance, with the video bit.
    std::uint32_t To(int j, std::uint32_t dist) const {
        return (Flag(j) ? nav::kSriVideo : 0) + dist;
    }
};

}  // namespace

bool PatchDvdNavPacks(const DvdNavData& st, int firstVobu, int count, std::int32_t endTime,
                      pixvane::AtomicFile& file) {
    if (count <= 0 || !file.IsOpen())
        return true;
    Patcher p{st, firstVobu, firstVobu + count - 1, 0, 0, {}};
    p.prefix.resize(std::size_t(count) + 1);
    for (int j = p.first; j <= p.last; ++j)
        p.prefix[j - p.first + 1] = p.prefix[j - p.first] + st.vobuDuration[j];
    const auto& cells = st.cellStarts;
    std::size_t nextCell = 0;
    // Fewer than two cell starts mean that the whole part is treated as one cell.
    if (cells.size() >= 2) {
        p.c = cells[0];
        p.d = cells[1] - 1;
        nextCell = 1;
    } else {
        p.c = p.first;
        p.d = p.last;
    }
    // The short searches step by half a second, the long ones by these.
    static const std::int64_t kLong[4] = {900000, 2700000, 5400000, 10800000};  // 10..120 s
    constexpr int kShort = 15;
    std::uint8_t pack[kPack];
    for (int i = p.first; i <= p.last; ++i) {
        // A loop, not a single test, because the part may begin several cells in. With starts 0,
        // 10, 25 and a part of VOBUs 30 to 40, the first pass moves on to 10..24 and then to
        // 25..40.
        while (cells.size() >= 2 && nextCell < cells.size() && i >= cells[nextCell]) {
            p.c = cells[nextCell];
            p.d = nextCell + 1 < cells.size() ? cells[nextCell + 1] - 1 : p.last;
            ++nextCell;
        }
        const off_t at = off_t(st.vobuSector[i]) * kPack;
        if (!file.ReadAt(at, pack, kPack))
            return false;
        // np and sri refer into the pack buffer, so the assignments below change the bytes that
        // WriteAt stores.
        nav::NAV_PACK& np = nav::NavPackAt(pack);
        nav::VOBU_SRI& sri = np.dsi.vobu_sri;

        if (st.highlight) {
            np.pci.hli.hl_gi.hli_e_ptm = std::uint32_t(endTime);
            np.pci.hli.hl_gi.btn_se_e_ptm = std::uint32_t(endTime);
        }
        np.dsi.sml_pbi.vob_v_e_e_ptm = std::uint32_t(endTime);

        const bool hasNext = i + 1 <= p.d;
        sri.next_video =
            hasNext && p.Flag(i + 1) ? nav::kSriVideo + p.Dist(i, i + 1) : nav::kSriNoVideo;
        // Forward entries run from the longest (fwda[0], 120 s) to the
        // shortest (fwda[18], 0.5 s).
        int found = -1;
        for (int k = 1; k <= kShort; ++k) {
            const int j = p.Forward(i, 45000LL * k);
            // k = 1 (0.5 s) lands in fwda[18] and k = 15 (7.5 s) in fwda[4]; the long steps fill
            // fwda[3] down to fwda[0].
            sri.fwda[19 - k] = j < 0 ? nav::kSriEndOfCell : p.To(j, p.Dist(i, j));
            if (k == kShort)
                found = j;
        }
        for (int k = 0; k < 4; ++k) {
            const int j = p.Forward(i, kLong[k]);
            std::uint32_t v;
            if (j >= 0) {
                v = p.To(j, p.Dist(i, j));
                // Marks that the jump passes over video: only VOBUs strictly between i and j
                // count.
                if (j - 1 >= i + 1 && p.AnyFlag(i + 1, j - 1))
                    v |= nav::kSriVideoBetween;
            } else {
                // No VOBU lies that far ahead. The entry still reports video left in the cell
                // beyond the next shorter step's target. As found turns -1 after a miss, only the
                // first missing step can do so: with 15 s left, the 30 s entry may carry the bit,
                // while the 60 s and 120 s entries are plain end of cell.
                v = found >= 0 && found + 1 <= p.d && p.AnyFlag(found + 1, p.d)
                        ? nav::kSriEndOfCell | nav::kSriVideoBetween
                        : nav::kSriEndOfCell;
            }
            sri.fwda[3 - k] = v;
            found = j;
        }
        sri.next_vobu = hasNext ? p.To(i + 1, p.Dist(i, i + 1)) : nav::kSriEndOfCell;
        const bool hasPrev = i - 1 >= p.c;
        sri.prev_vobu = hasPrev ? p.To(i - 1, p.Dist(i - 1, i)) : nav::kSriEndOfCell;
        // Backward entries run from the shortest (bwda[0]) to the longest.
        found = -1;
        for (int k = 1; k <= kShort; ++k) {
            const int j = p.Backward(i, 45000LL * k);
            sri.bwda[k - 1] = j < 0 ? nav::kSriEndOfCell : p.To(j, p.Dist(j, i));
            if (k == kShort)
                found = j;
        }
        for (int k = 0; k < 4; ++k) {
            const int j = p.Backward(i, kLong[k]);
            std::uint32_t v;
            if (j >= 0) {
                v = p.To(j, p.Dist(j, i));
                if (j + 1 <= i - 1 && p.AnyFlag(j + 1, i - 1))
                    v |= nav::kSriVideoBetween;
            } else {
                // The same rule towards the cell's start: video before the last target that was
                // found sets the bit.
                v = found >= 0 && found - 1 >= p.c && p.AnyFlag(p.c, found - 1)
                        ? nav::kSriEndOfCell | nav::kSriVideoBetween
                        : nav::kSriEndOfCell;
            }
            sri.bwda[kShort + k] = v;
            found = j;
        }
        std::uint32_t prevVideo = nav::kSriNoVideo;
        // Passes over VOBUs without video to the nearest one that has it, stopping at the cell's
        // first VOBU.
        for (int j = i - 1; j >= p.c; --j)
            if (p.Flag(j)) {
                prevVideo = nav::kSriVideo + p.Dist(j, i);
                break;
            }
        sri.prev_video = prevVideo;

        nav::SYNCI& sync = np.dsi.synci;
        for (std::size_t k = 0; k < st.audio.size() && k < 8; ++k) {
            const auto& values = st.audio[k];
            std::int32_t v = std::size_t(i) < values.size() ? values[i] : 0;
            std::uint32_t back = 0;  // the first packet is before the nav pack
            if (v < 0) {
                back = 0x8000;
                v = -v;
            } else if (st.audioSyncLimit != 0 && st.vobuSector[i] + v > st.audioSyncLimit) {
                v -= 1;
            }
            // A distance of 0, which also stands for a missing value, or one too large for 15 bits
            // becomes 0x7FFF. The direction bit stays: -5 gives 0x8005 and -40000 gives 0xFFFF.
            if (v > 0x7FFF || v < 1)
                v = 0x7FFF;
            sync.a_synca[k] = (std::uint32_t(v) & 0x7FFF) | back;
        }
        for (std::size_t k = 0; k < st.subpic.size() && k < 32; ++k) {
            const auto& values = st.subpic[k];
            // A missing value is replaced by the VOBU's own sector, which fails the test below and
            // leaves 0x7FFFFFFF.
            const std::int32_t s = std::size_t(i) < values.size() ? values[i] : st.vobuSector[i];
            std::uint32_t v = 0x7FFFFFFFu;
            if (s < st.vobuSector[i]) {
                int l = i;
                while (l > p.first) {
                    --l;
                    if (s >= st.vobuSector[l])
                        break;
                }
                v = 0x80000000u + std::uint32_t(st.vobuSector[i] - st.vobuSector[l + 1]);
            }
            sync.sp_synca[k] = v;
        }
        // Each pack is stored before the next is read, so a failure leaves the earlier packs
        // patched and the later ones untouched.
        if (!file.WriteAt(at, pack, kPack))
            return false;
    }
    return true;
}
