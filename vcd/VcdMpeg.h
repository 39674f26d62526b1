#pragma once
// MPEG-1 and MPEG-2 program streams whose packs fit one form 2 sector
// payload: a scan that learns the packet count, streams, picture format,
// time range and access points, and the packets one at a time with the
// classification the sector subheader is made from.

#include <cstdint>
#include <memory>
#include <vector>

#include "vcd/VcdSector.h"
#include "vcd/VcdStream.h"

struct VcdAccessPoint {
    uint32_t packet;
    double time;  // seconds from the stream's lowest time stamp
};

struct VcdVideoInfo {
    bool seen = false;  // a sequence header was read
    int hsize = 0, vsize = 0;
    double pelAspect = 0;
    double frameRate = 0;
    int64_t bitRate = 0;  // bit/s
    int vbvSize = 0;      // bits
    bool constrained = false;
    std::vector<VcdAccessPoint> accessPoints;
    double lastAccessTime = 0;
};

struct VcdAudioInfo {
    bool seen = false;
    int layer = 0;    // 0: no header read
    int bitRate = 0;  // kbit/s x 1024
    int samplingFrequency = 0;
    int mode = 0;  // + 1: 1 stereo, 2 joint stereo, 3 dual channel, 4 single channel
};

struct VcdMpegInfo {
    uint32_t packets = 0;
    bool ogt[4] = {};
    VcdVideoInfo video[3];  // 0xE0 motion, 0xE1 normal still, 0xE2 high-resolution still
    VcdAudioInfo audio[3];  // 0xC0 ..
    bool hasTime = false;
    double minTime = 0, maxTime = 0;
    double playingTime = 0;
    int64_t muxRate = 0;  // the pack headers' field times 400
    int version = 0;      // 1 MPEG-1, 2 MPEG-2, from the first pack header
};

enum : int {
    VCD_PACKET_INVALID = 0,
    VCD_PACKET_VIDEO = 1,
    VCD_PACKET_AUDIO = 2,
    VCD_PACKET_OGT = 3,
    VCD_PACKET_EMPTY = 4,
    VCD_PACKET_SYSTEM = 5,  // system header or padding only
};

struct VcdPacketInfo {
    bool video[3] = {};
    bool audio[3] = {};
    bool ogt[4] = {};
    bool padding = false;
    bool programEnd = false;
    bool zero = false;
    bool systemHeader = false;
    // Offset of the scan-information record in the packet; looked for while
    // scanning and when packets are handed out with the scan-offset update.
    int scanInfo = -1;
    // 0 none, 1 I-picture, 2 GOP then I-picture, 3 sequence header, GOP and
    // I-picture, 4 the same with the sequence header at the payload start.
    int accessKind = 0;
    int accessStream = 0;
    bool hasTime = false;
    double time = 0;
    bool hasGop = false;
    int gop[4] = {};  // hours, minutes, seconds, pictures
    bool invalid = false;

    int Class() const;
};

// Video format of a stream: 1 352x288 at 25, 2 352x240 at 29.97, 3 352x240 at
// 23.976, 4 480x576 at 25, 5 480x480 at 29.97, 0 other.
int VcdVideoFormat(const VcdVideoInfo& v);

class VcdMpegSource {
public:
    explicit VcdMpegSource(std::unique_ptr<VcdSourceStream> stream);
    ~VcdMpegSource();
    VcdMpegSource(const VcdMpegSource&) = delete;
    VcdMpegSource& operator=(const VcdMpegSource&) = delete;

    // Reads the whole stream once; a source scanned before keeps its first
    // scan. -1 when the first packet does not parse (0 packets).
    int Scan(bool strictAccessPoints, bool updateScanOffsets);
    bool IsScanned() const { return m_scanned; }
    const VcdMpegInfo& Info() const { return m_info; }

    // Packet n, zero-padded to 2324 bytes, and its analysis (time relative to
    // the lowest time stamp). -1 (logged) when n is not below the packet count
    // or the stream fails.
    int GetPacket(uint32_t n, uint8_t buffer[kVcdForm2Data], VcdPacketInfo* info,
                  bool updateScanOffsets);
    void Close();

private:
    int ReadNext(uint8_t* packet, VcdPacketInfo& info, VcdMpegInfo* accumulate, bool analyse);
    void UpdateScanOffsets(uint32_t n, uint8_t* packet, const VcdPacketInfo& info);

    std::unique_ptr<VcdSourceStream> m_stream;
    bool m_scanned = false;
    VcdMpegInfo m_info;
    // Read cursor: the bytes read ahead and the number of the next packet.
    uint8_t m_ahead[kVcdForm2Data];
    std::size_t m_aheadSize = 0;
    bool m_atEnd = false;
    uint32_t m_next = 0;
    int m_version = 0;
};
