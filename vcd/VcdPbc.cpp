/*
 * Turns an image's playback control lists into the bytes of the list table and the PSD, in a plain
 * and an extended form. VcdPbcSizeAndPlace has to run first: it numbers the lists and fixes their
 * offsets, and both writers and the references between lists read those values back. Sizing and
 * encoding share the rule for when areas are present, so a record fills the room set aside for it.
 * Encoding errors are logged and collected while writing goes on, and the writers report them as
 * -1.
 */
#include "vcd/VcdPbc.h"

#include <algorithm>
#include <cstring>

#include "vcd/VcdFormat.h"
#include "vcd/VcdImage.h"
#include "vcd/VcdUtil.h"

uint8_t VcdWaitByte(int t) {
    if (t < 0)
        return 255;
    if (t <= 60)
        return static_cast<uint8_t>(t);
    if (t > 2000)
        return 254;
    // Above 60 the byte grows by one per ten seconds: 100 s gives (100 - 60) / 10 + 60 = 64, and
    // 2000 s gives exactly 254.
    return static_cast<uint8_t>(std::min<long>(VcdRound((t - 60) / 10.0 + 60), 254));
}

bool VcdPbcPresent(const VcdImage& image) {
    // Lists alone are not enough; an image type without the PBC capability counts as having none.
    return image.Cap(VCD_CAP_PBC) && !image.m_pbc.empty();
}

int VcdPbcListCount(const VcdImage& image) {
    return VcdPbcPresent(image) ? static_cast<int>(image.m_pbc.size()) : 0;
}

using namespace pixvane::vcd;

namespace {

// Selection lists carry areas in the extended PSD and on SVCD images.
bool WithAreas(const VcdImage& image, bool extended) {
    // RecordSize and Selection both ask here. If they disagreed, the areas would run into the next
    // record.
    return extended || image.Cap(VCD_CAP_SVCD_FILES);
}

uint32_t RecordSize(const VcdImage& image, const VcdPbcList& l, bool extended) {
    switch (l.type) {
        case VCD_PBC_PLAY:
            return sizeof(PsdPlayListDescriptor) +
                   sizeof(Be16) * static_cast<uint32_t>(l.itemIds.size());
        case VCD_PBC_SELECTION: {
            const uint32_t n = static_cast<uint32_t>(l.selectionIds.size());
            const uint32_t bare = sizeof(PsdSelectionListDescriptor) + sizeof(Be16) * n;
            // Areas of previous, next, return, default and each selection.
            return WithAreas(image, extended) ? bare + sizeof(PsdArea) * (4 + n) : bare;
        }
        case VCD_PBC_END:
            return sizeof(PsdEndListDescriptor);
        default:
            return 0;
    }
}

// Reserves size bytes and returns their start, moving to the next 2048-byte sector when the record
// would cross a boundary. With running at 2040 and size 16, 2056 exceeds 2048, so the record
// starts at 2048 and running becomes 2064.
uint32_t Place(uint32_t& running, uint32_t size) {
    if (running % 2048 + size > 2048)
        running = (running + 2047) / 2048 * 2048;
    const uint32_t at = running;
    running += size;
    return at;
}

// Encodes one list; false when something in it cannot be encoded (logged).
class RecordWriter {
public:
    RecordWriter(const VcdImage& image, bool extended) : m_image(image), m_ext(extended) {}

    // Problems only clear m_ok and encoding continues, so one pass can log several of them. The
    // flag is reset here because one writer serves all lists of a PSD.
    bool Write(const VcdPbcList& l, uint8_t* r) {
        m_ok = true;
        switch (l.type) {
            case VCD_PBC_PLAY:
                Play(l, r);
                break;
            case VCD_PBC_SELECTION:
                Selection(l, r);
                break;
            case VCD_PBC_END: {
                PsdEndListDescriptor& d = LayoutAt<PsdEndListDescriptor>(r);
                d.type = PSD_TYPE_END_LIST;
                if (m_image.Cap(VCD_CAP_SVCD_FILES)) {
                    d.next_disc = static_cast<uint8_t>(l.nextDisc);
                    if (l.pictureItemId)
                        d.change_pic = Item(*l.pictureItemId);
                }
                break;
            }
            default:
                break;
        }
        return m_ok;
    }

private:
    uint16_t ListIdField(const VcdPbcList& l) {
        // Bit 15 marks a rejected list: id 5 becomes 0x8005.
        return static_cast<uint16_t>(l.listId | (l.rejected ? 0x8000 : 0));
    }
    uint16_t Offset(const std::optional<std::string>& id) {
        // A missing id is legal and yields 0xFFFF. An unknown id fails the record here, while
        // VcdPbcOffsetOf does the logging.
        if (id && !m_image.FindPbcList(*id))
            m_ok = false;
        return VcdPbcOffsetOf(m_image, id, m_ext);
    }
    uint16_t Item(const std::string& id) {
        const int n = m_image.PlayItemNumber(id);
        if (n == 0) {
            VcdLog(VCD_LOG_ERROR, "play item '%s' is neither a track, an entry nor a segment",
                   id.c_str());
            m_ok = false;
        }
        return static_cast<uint16_t>(n);
    }
    void Area(PsdArea& out, const std::optional<VcdArea>& a, const char* what,
              const std::string& list) {
        if (!a)
            return;
        const bool zero = !a->x1 && !a->y1 && !a->x2 && !a->y2;
        // An all-zero area is let through, but any other needs x1 < x2 and y1 < y2.
        if (!zero && (a->x1 >= a->x2 || a->y1 >= a->y2)) {
            VcdLog(VCD_LOG_ERROR, "%s area (%d,%d)-(%d,%d) of list '%s' is empty", what, a->x1,
                   a->y1, a->x2, a->y2, list.c_str());
            m_ok = false;
        }
        out.x1 = a->x1;
        out.y1 = a->y1;
        out.x2 = a->x2;
        out.y2 = a->y2;
    }

    void Play(const VcdPbcList& l, uint8_t* r) {
        PsdPlayListDescriptor& d = LayoutAt<PsdPlayListDescriptor>(r);
        d.type = PSD_TYPE_PLAY_LIST;
        d.noi = static_cast<uint8_t>(l.itemIds.size());
        d.lid = ListIdField(l);
        d.prev_ofs = Offset(l.previousId);
        d.next_ofs = Offset(l.nextId);
        d.return_ofs = Offset(l.returnId);
        // Playing time is stored in fifteenths of a second, so 10 s becomes 150.
        d.ptime = static_cast<uint16_t>(VcdRound(l.playingTime * 15));
        d.wtime = VcdWaitByte(l.waitTime);
        d.atime = VcdWaitByte(l.autoPauseWait);
        Be16* items = &LayoutAt<Be16>(r + sizeof d);
        for (std::size_t i = 0; i < l.itemIds.size(); ++i)
            items[i] = Item(l.itemIds[i]);
    }

    void Selection(const VcdPbcList& l, uint8_t* r) {
        const int n = static_cast<int>(l.selectionIds.size());
        // Selections are numbered from the base, and the last number, base + n - 1, may not pass
        // 99. Base 50 allows 50 selections; 51 would reach 100.
        if (l.baseSelection < 1 || l.baseSelection > 99 || n > 99 || l.baseSelection + n > 100) {
            VcdLog(VCD_LOG_ERROR, "selection list '%s': base %d with %d selections", l.id.c_str(),
                   l.baseSelection, n);
            m_ok = false;
        }
        if (l.defaultMode == 1 || l.defaultMode == 2) {
            // Multi-default needs one entry per selection in the played track;
            // tracks here have only their default entry.
            const bool track = l.itemId && (m_image.IdKind(*l.itemId) == VCD_ID_TRACK ||
                                            m_image.IdKind(*l.itemId) == VCD_ID_ENTRY);
            if (l.baseSelection != 1 || !track || n != 1) {
                VcdLog(VCD_LOG_ERROR, "selection list '%s': multi-default does not fit its item",
                       l.id.c_str());
                m_ok = false;
            }
        }
        const bool areas = WithAreas(m_image, m_ext);
        PsdSelectionListDescriptor& d = LayoutAt<PsdSelectionListDescriptor>(r);
        d.type = m_ext ? PSD_TYPE_EXT_SELECTION_LIST : PSD_TYPE_SELECTION_LIST;
        d.flags = m_image.Cap(VCD_CAP_SVCD_FILES) ? 1 : 0;
        d.nos = static_cast<uint8_t>(n);
        d.bsn = static_cast<uint8_t>(l.baseSelection);
        d.lid = ListIdField(l);
        d.prev_ofs = Offset(l.previousId);
        d.next_ofs = Offset(l.nextId);
        d.return_ofs = Offset(l.returnId);
        // The two multi-default modes store a special code in place of an offset, so defaultId is
        // not looked up for them.
        d.default_ofs = l.defaultMode == 1   ? PSD_OFS_MULTI_DEF
                        : l.defaultMode == 2 ? PSD_OFS_MULTI_DEF_NO_NUM
                                             : Offset(l.defaultId);
        d.timeout_ofs = Offset(l.timeoutId);
        d.totime = VcdWaitByte(l.timeoutWait);
        // The low seven bits hold the loop count, capped at 127, and bit 7 the jump timing: 3
        // loops with the flag give 0x83.
        d.loop = static_cast<uint8_t>(std::min(l.loopCount, 127) | (l.jumpTiming ? 0x80 : 0));
        d.itemid = l.itemId ? Item(*l.itemId) : 0;
        Be16* ofs = &LayoutAt<Be16>(r + sizeof d);
        for (int i = 0; i < n; ++i)
            ofs[i] = Offset(l.selectionIds[i]);
        if (!areas)
            return;
        // Areas follow the last selection offset, four fixed ones first and then one per
        // selection, in the order RecordSize allows for.
        PsdArea* a = &LayoutAt<PsdArea>(r + sizeof d + sizeof(Be16) * n);
        Area(a[0], l.previousArea, "previous", l.id);
        Area(a[1], l.nextArea, "next", l.id);
        Area(a[2], l.returnArea, "return", l.id);
        Area(a[3], l.defaultArea, "default", l.id);
        // Surplus areas are ignored. With too few, the remaining slots keep what the buffer held,
        // though their room is still counted.
        for (int i = 0; i < n && i < static_cast<int>(l.selectionAreas.size()); ++i)
            Area(a[4 + i], l.selectionAreas[i], "selection", l.id);
    }

    const VcdImage& m_image;
    bool m_ext;
    bool m_ok = true;
};

}  // namespace

void VcdPbcSizeAndPlace(VcdImage& image) {
    uint32_t psd = 0, psdX = 0;
    int lid = 0;
    const bool ext = image.Cap(VCD_CAP_PBC_EXT);
    for (auto& l : image.m_pbc) {
        l->listId = ++lid;
        // Sizes are rounded up to multiples of 8 because references store offset / 8; a 30-byte
        // record takes 32. The plain and extended layouts advance separately, since their records
        // can differ in size.
        l->offset = Place(psd, (RecordSize(image, *l, false) + 7) / 8 * 8);
        if (ext)
            l->offsetExt = Place(psdX, (RecordSize(image, *l, true) + 7) / 8 * 8);
    }
    image.m_psdSize = VcdPbcPresent(image) ? psd : 0;
    image.m_psdXSize = VcdPbcPresent(image) && ext ? psdX : 0;
}

uint16_t VcdPbcOffsetOf(const VcdImage& image, const std::optional<std::string>& id,
                        bool extended) {
    if (!id)
        return 0xFFFF;
    const VcdPbcList* l = image.FindPbcList(*id);
    if (!l) {
        VcdLog(VCD_LOG_ERROR, "no playback control list has the id '%s'", id->c_str());
        return 0xFFFF;
    }
    // Offset 2048 is stored as 256. The first list gives 0, which is a valid reference and
    // distinct from 0xFFFF.
    return static_cast<uint16_t>((extended ? l->offsetExt : l->offset) / 8);
}

int VcdPbcWriteLot(const VcdImage& image, uint8_t* lot, bool extended) {
    // Filling with 0xFF makes each entry read 0xFFFF, no list, until an offset is stored. Rejected
    // lists and unused ids stay that way.
    std::memset(lot, 0xFF, sizeof(LOT_VCD));
    LOT_VCD& table = LayoutAt<LOT_VCD>(lot);
    table.reserved[0] = table.reserved[1] = 0;
    // Entry i of the table is list id i + 1.
    constexpr int kLists = sizeof table.offset / sizeof table.offset[0];
    for (const auto& l : image.m_pbc) {
        // An id of 0 means the list was never numbered by the sizing step.
        if (l->listId < 1 || l->listId > kLists) {
            VcdLog(VCD_LOG_ERROR, "list '%s' is number %d; the list table holds %d", l->id.c_str(),
                   l->listId, kLists);
            return -1;
        }
        if (!l->rejected)
            table.offset[l->listId - 1] =
                static_cast<uint16_t>((extended ? l->offsetExt : l->offset) / 8);
    }
    return 0;
}

int VcdPbcWritePsd(const VcdImage& image, uint8_t* psd, bool extended) {
    RecordWriter writer(image, extended);
    int result = 0;
    // A failed list does not stop the loop, so errors in later lists are logged too.
    for (const auto& l : image.m_pbc)
        if (!writer.Write(*l, psd + (extended ? l->offsetExt : l->offset)))
            result = -1;
    return result;
}
