#pragma once
// Playback control lists: the record a play item registers, and the List ID
// Offset Table (LOT) and Play Sequence Descriptor (PSD) files made of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VcdImage;

enum : int {
    VCD_PBC_PLAY = 1,
    VCD_PBC_SELECTION = 2,
    VCD_PBC_END = 3,
};

struct VcdArea {
    uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct VcdPbcList {
    explicit VcdPbcList(int t) : type(t) {}

    int type;
    std::string id;
    bool rejected = false;  // no LOT entry; the list id carries bit 15
    std::optional<std::string> previousId, nextId, returnId;

    // Play list
    double playingTime = 0;  // seconds
    int waitTime = 0;        // seconds, -1 forever
    int autoPauseWait = 0;
    std::vector<std::string> itemIds;

    // Selection list
    int defaultMode = 0;  // 0 list id, 1 multi-default, 2 multi-default without entry check
    std::optional<VcdArea> previousArea, nextArea, returnArea, defaultArea;
    std::vector<VcdArea> selectionAreas;
    int baseSelection = 1;
    std::optional<std::string> defaultId, timeoutId;
    int timeoutWait = 0;
    int loopCount = 0;
    bool jumpTiming = false;
    std::optional<std::string> itemId;
    std::vector<std::string> selectionIds;

    // End list
    std::optional<std::string> pictureItemId;
    int nextDisc = 0;

    // Placed by the sizing step.
    int listId = 0;
    uint32_t offset = 0;
    uint32_t offsetExt = 0;
};

// The wait-time byte: -1 forever (255), 0..60 as is, then 10-second steps, 254 above 2000.
uint8_t VcdWaitByte(int seconds);

bool VcdPbcPresent(const VcdImage& image);
int VcdPbcListCount(const VcdImage& image);
// Gives every list its id and offsets and sets the PSD sizes.
void VcdPbcSizeAndPlace(VcdImage& image);
// PSD offset / 8 of a list id; 0xFFFF for none or (logged) an unknown id.
uint16_t VcdPbcOffsetOf(const VcdImage& image, const std::optional<std::string>& id, bool extended);
// Fill a 65536-byte LOT and a PSD buffer of whole sectors; -1 when a list
// cannot be encoded (logged).
int VcdPbcWriteLot(const VcdImage& image, uint8_t* lot, bool extended);
int VcdPbcWritePsd(const VcdImage& image, uint8_t* psd, bool extended);
