#pragma once
// The image of one VCD or SVCD disc: its type and what the type can hold, the
// parameters of the disc, and everything registered to go onto it
// (sequences, segment play items, playback control lists, extra directories
// and files). Output lays it out, then writes every sector in order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/IProgress.h"
#include "vcd/VcdMpeg.h"
#include "vcd/VcdPbc.h"
#include "vcd/VcdStream.h"

enum : int {
    VCD_TYPE_VCD10 = 1,
    VCD_TYPE_VCD11 = 2,
    VCD_TYPE_VCD20 = 3,
    VCD_TYPE_SVCD = 4,
    VCD_TYPE_HQVCD = 5,
};

// Play items 2..99 number the tracks of a disc.
constexpr unsigned kVcdMaxSequences = 98;
// A CD track is at least 4 seconds long, without its pregap.
constexpr uint32_t kVcdMinTrackSectors = 300;

// Capabilities by number.
enum : int {
    VCD_CAP_VALID = 0,
    VCD_CAP_MPEG1 = 1,
    VCD_CAP_MPEG2 = 2,
    VCD_CAP_PBC = 3,
    VCD_CAP_PBC_EXT = 4,
    VCD_CAP_TRACK_MARGINS = 5,
    VCD_CAP_SVCD_FILES = 6,
    VCD_CAP_PAL_FLAGS = 7,
};

// Parameters by number.
enum : int {
    VCD_PARAM_VOLUME_LABEL = 1,
    VCD_PARAM_PUBLISHER = 2,
    VCD_PARAM_ALBUM_ID = 3,
    VCD_PARAM_VOLUME_COUNT = 4,
    VCD_PARAM_VOLUME_NUMBER = 5,
    VCD_PARAM_RESTRICTION = 6,
    VCD_PARAM_NEXT_VOL_LID2 = 7,
    VCD_PARAM_NEXT_VOL_SEQ2 = 8,
    VCD_PARAM_APPLICATION_ID = 9,
    VCD_PARAM_SVCD_MPEGAV = 11,
    VCD_PARAM_SVCD_ENTRYSVD = 12,
    VCD_PARAM_SVCD_TRACKS_ALT = 13,
    VCD_PARAM_UPDATE_SCAN_OFFSETS = 14,
    VCD_PARAM_RELAXED_APS = 15,
    VCD_PARAM_LEADOUT_PAUSE = 16,
    VCD_PARAM_LEADOUT_SECTORS = 17,
    VCD_PARAM_PREGAP = 18,
    VCD_PARAM_FRONT_MARGIN = 19,
    VCD_PARAM_REAR_MARGIN = 20,
};

// Kinds of ids.
enum : int {
    VCD_ID_NONE = 0,
    VCD_ID_TRACK = 1,
    VCD_ID_ENTRY = 2,
    VCD_ID_SEGMENT = 3,
    VCD_ID_LIST = 4,
};

struct VcdSequence {
    std::unique_ptr<VcdMpegSource> source;
    std::optional<std::string> id;
    std::optional<std::string> entryId;  // of the default entry at the track start
    uint32_t relativeStart = 0;          // from the end of the file-system area, after the pregap
    // The image's rear margin, or more where a short track needs it.
    uint32_t rearMargin = 0;
};

struct VcdSegment {
    std::unique_ptr<VcdMpegSource> source;
    std::string id;
    uint32_t count = 0;  // 150-sector units
    uint32_t start = 0;
};

struct VcdExtraFile {
    std::string path;  // upper case
    std::unique_ptr<VcdSourceStream> source;
    bool rawForm2 = false;  // 2336-byte units
    uint64_t size = 0;
    uint32_t start = 0;
    uint32_t sectors = 0;
    int64_t time = 0;
};

struct VcdLayout;

class VcdImage {
public:
    // Null (logged) for a type without VCD_CAP_VALID.
    static std::unique_ptr<VcdImage> Create(int type);
    ~VcdImage();
    VcdImage(const VcdImage&) = delete;
    VcdImage& operator=(const VcdImage&) = delete;

    int Type() const { return m_type; }
    bool Cap(int capability) const;

    // Clamped silently; always 0.
    int SetNumber(int param, long value);
    int SetText(int param, const char* text);
    // Refused numbers are logged; always 0.
    int SetFlag(int param, int on);

    // 0, or 1 (logged) for an invalid path or file.
    int AddExtraDirectory(const std::string& isoPath);
    int AddExtraFile(const std::string& isoPath, std::unique_ptr<VcdSourceStream> source,
                     bool rawForm2);
    // The new sequence's index, or -1 (logged) when an id is taken or the
    // image already holds kVcdMaxSequences.
    int AddSequence(std::unique_ptr<VcdMpegSource> source, const char* id, const char* entryId);
    // 0, or -1 (logged).
    int AddSegment(std::unique_ptr<VcdMpegSource> source, const char* id);
    int AddPbcList(std::unique_ptr<VcdPbcList> list);
    // Why a scanned stream cannot go onto this type of disc (coding, picture
    // size, rates, audio layer and sampling frequency), or "" when it can.
    std::string StreamFault(const VcdMpegInfo& info) const;

    const VcdSequence* FindSequence(const std::string& id) const;
    const VcdSequence* FindSequenceByEntry(const std::string& entryId) const;
    const VcdSegment* FindSegment(const std::string& id) const;
    const VcdPbcList* FindPbcList(const std::string& id) const;
    // Video CD 2.0 play item number: 2.. tracks, 100.. entries, 1000.. segments, 0 none.
    int PlayItemNumber(const std::string& id) const;
    int IdKind(const std::string& id) const;

    // Lays out the image; its size in sectors, or -1 (logged).
    long BeginOutput();
    // 0 written, 1 stopped by progress or a track failed, -1 a sector could
    // not be written or no sink. progress (may be null) gets the percent of
    // the sectors written, without the lead-out pause; FALSE stops. The sink
    // is released either way; it is committed only when the whole image was
    // written.
    int Write(std::unique_ptr<VcdImageSink> sink, IProgress* progress);
    void EndOutput();

    // What the layout and the writers read.
    int m_type;
    bool m_svcdMpegav = false;
    bool m_svcdEntrySvd = false;
    bool m_svcdTracksAlt = false;
    bool m_updateScanOffsets = false;
    bool m_relaxedAps = false;
    uint32_t m_leadoutPause = 150;
    uint32_t m_pregap = 150;
    uint32_t m_frontMargin = 0;
    uint32_t m_rearMargin = 0;
    uint32_t m_fsSize = 0;  // file-system area, set by the layout
    std::string m_volumeLabel, m_publisher, m_applicationId, m_albumId;
    int m_volumeCount = 1;
    int m_volumeNumber = 1;
    int m_restriction = 0;
    bool m_nextVolSeq2 = false;
    bool m_nextVolLid2 = false;
    uint32_t m_infoAreaEnd = 0;
    std::vector<VcdSegment> m_segments;
    std::vector<VcdSequence> m_sequences;
    uint32_t m_sequenceSpace = 0;
    std::vector<std::unique_ptr<VcdPbcList>> m_pbc;
    uint32_t m_psdSize = 0, m_psdXSize = 0;
    uint32_t m_extensionStart = 0, m_extraFileStart = 0;
    std::vector<VcdExtraFile> m_extraFiles;
    std::vector<std::string> m_extraDirs;
    std::unique_ptr<VcdLayout> m_layout;

    // Write state
    VcdImageSink* m_sink = nullptr;
    uint32_t m_sectorsWritten = 0;
    int m_track = 1;
    uint32_t m_lastReport = 0;
    IProgress* m_progress = nullptr;

    // Number of segment units and of scan points, as the layout sizes them.
    uint32_t SegmentUnits() const;
    int WriteSector(const void* data, uint32_t file, uint32_t channel, uint8_t submode,
                    uint8_t coding);
    int ReportProgress(bool forced);

private:
    explicit VcdImage(int type);
    bool IdInUse(const std::string& id) const;
};

bool VcdIsValidDirectoryPath(const std::string& path);
bool VcdIsValidFilePath(const std::string& path);
