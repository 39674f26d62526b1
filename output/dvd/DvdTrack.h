#pragma once
// One MPEG-2 program stream in DVD form (2048-byte packs, a navigation pack
// at the head of every VOBU) and the writer of the VOB files a domain's
// tracks are copied into.

#include <cstdint>
#include <string>
#include <vector>

#include "common/util/LinkedList.h"
#include "output/dvd/DvdPgc.h"
#include "output/dvd/StatusUpdate.h"

class LDvdVobOut;

class LDvdTrack : public LLinkedList {
public:
    class LDvdVobu : public LLinkedList {
    public:
        int cellId = 0;
        uint32_t userOps = 0;
        uint32_t sector = 0;      // within the track
        uint32_t lastSector = 0;  // within the track
        uint32_t startPtm = 0, endPtm = 0, seqEndPtm = 0;
    };

    explicit LDvdTrack(const char* path);
    ~LDvdTrack() override;

    // Reads the track: VOBUs, stream attributes, cell mapping.
    int Scan(uint32_t startSector, IStatusUpdate* progress);
    int AssignCells();
    // Copies every pack, correcting the navigation packs for their place on
    // the disc; buttons and their colour table for a menu track.
    int CopyTo(LDvdVobOut& out, IStatusUpdate* progress, LDvdBtn* buttons,
               const uint8_t* highlight);
    // Sectors: the last sector of the last VOBU + 1.
    uint32_t GetSize() const;
    // Same video, stream ids and masks; a track without audio takes over the
    // other's audio.
    bool Matches(LDvdTrack& other);
    // 2 for 4:3, 3 for 16:9, 4 otherwise.
    int GetAspect() const;
    bool IsNtsc() const { return tvSystem == 2; }

    LDvdCell* GetCells() { return cells; }
    // Adds a cell to the list, which keeps its start-time order.
    void AddCell(LDvdCell* cell);
    LDvdVobu* GetVobus() { return vobus.empty() ? nullptr : vobus.front(); }
    const std::vector<LDvdVobu*>& GetVobuIndex() const { return vobus; }

    // Registers an audio stream id; 0 or an error.
    int RegisterAudio(int id);
    int SetAudioAttributes(int id, int rate, int channels, int quant, bool surround);
    bool HasAudioAttributes(int id) const;

    struct Audio {
        int id = 0;
        int rate = 0;
        int channels = 0;
        int quant = 0;
        bool surround = false;
    };

    std::string path;
    uint32_t startSector = 0;
    LDvdCell* cells = nullptr;
    uint8_t mpeg2 = 0;
    int aspect = -1, tvSystem = -1, frameRate = -1, width = -1, height = -1;
    uint32_t subpicMask = 0;
    int audioCount = 0;
    Audio audio[8];

private:
    struct Analysis;
    int AnalysePack(const uint8_t* pack, Analysis& a, bool deep);
    int Video(const uint8_t* data, int size, Analysis& a);
    int SequenceHeader(const uint8_t* p);

    std::vector<LDvdVobu*> vobus;  // the VOBU list in order, for direct access
};

// Number of a stream within its coding type.
int DvdAudioStreamNumber(int id);

class LDvdVobOut {
public:
    LDvdVobOut();
    ~LDvdVobOut();
    LDvdVobOut(const LDvdVobOut&) = delete;
    LDvdVobOut& operator=(const LDvdVobOut&) = delete;

    // vtsn 0 is the VMG (always a menu VOB). No file is opened yet.
    int Open(const std::string& folder, bool menu, int vtsn);
    int WritePack(const uint8_t* pack, bool firstOfTrack);
    // Finishes the part being written.
    int Close();

    int GetVobId() const { return m_vobId; }

private:
    struct Impl;
    Impl* m;
    int m_vobId = 1;
};
