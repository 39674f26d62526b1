#include "platform/media/VideoFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "platform/media/MediaCommon.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace pixvane::media {

namespace {

// Bounds on what a header may make us allocate or index.
constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
// Headers can claim any rate and length; callers turn them into frame times
// in 100 ns units and frame counts held in an int, so beyond these a header
// is taken as damaged. The slowest rate is one frame per 100 s.
constexpr double kMinFrameRate = 0.01;
constexpr double kMaxFrameRate = 1000.0;
constexpr double kMaxDuration = 24.0 * 3600;    // seconds
constexpr std::size_t kMaxPackets = 4'000'000;  // over 18 hours at 60 frames/s
// Earlier key frames tried when a seek lands past the one wanted.
constexpr int kSeekRetries = 3;
// The file is read in blocks of this size: few system calls when a whole
// file is read for its packets, little waste on a seek.
constexpr int kIoBlock = 256 * 1024;
constexpr std::size_t kCachedIndexes = 64;
// Unknown key packets read after a seek before it counts as failed.
constexpr int kUnknownKeys = 3;
// Key frames fed but not yet out of the decoder whose leading pictures are counted.
constexpr std::size_t kWatchedKeys = 8;
constexpr int kMaxLead = 64;

// A figure of an error text: "0.04", "1e-09".
std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Flags of a packet of the picture stream.
enum : std::uint8_t {
    kHidden = 1,     // empty, or hidden by an edit list: decoded but never shown
    kKey = 2,        // key frame
    kBeforeKey = 4,  // before the first key frame: cannot be decoded
};

struct KeyFrame {
    int packet = 0;   // position in decode order
    int counted = 0;  // pictures counted before it
    std::int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE;
};

// The packets of the picture stream in decode order. Shared read-only
// between readers of the same file.
struct FrameIndex {
    std::vector<std::uint8_t> packets;
    std::vector<KeyFrame> keys;
    int count = 0;         // pictures shown
    double span = 0.0;     // seconds the pictures cover; 0 when not known
    bool cut = false;      // the container lists pictures whose data is not in the file
    bool seekable = true;  // every key frame has a time to seek to
    bool scanned = false;  // made by reading the packets: the container has no index
};

// A file's version: a rewritten file is scanned again.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0, ctime = 0;
    int stream = -1;
    bool operator==(const FileId&) const = default;
};

// Lists made by reading a whole file, kept for the process: the second
// opening of a long MPEG file costs no more than its probe.
class IndexCache {
public:
    static IndexCache& Get() {
        static IndexCache cache;
        return cache;
    }

    std::shared_ptr<const FrameIndex> Find(const FileId& id) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->first == id) {
                m_items.splice(m_items.begin(), m_items, it);
                return it->second;
            }
        }
        return nullptr;
    }

    void Put(const FileId& id, std::shared_ptr<const FrameIndex> index) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_items.remove_if([&](const auto& item) { return item.first == id; });
        m_items.emplace_front(id, std::move(index));
        if (m_items.size() > kCachedIndexes)
            m_items.pop_back();
    }

private:
    std::mutex m_lock;
    std::list<std::pair<FileId, std::shared_ptr<const FrameIndex>>> m_items;
};

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether an AVI file carries an index of all its chunks: idx1 after the
// movie list, or an OpenDML super index in the header list. Without one
// the demuxer knows only the chunks it has read.
bool AviHasIndex(int fd, std::int64_t fileSize) {
    auto readAt = [&](std::int64_t at, void* buf, std::size_t n) {
        return at >= 0 && at + static_cast<std::int64_t>(n) <= fileSize &&
               ::pread(fd, buf, n, at) == static_cast<ssize_t>(n);
    };
    unsigned char head[12];
    if (!readAt(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "AVI ", 4) != 0)
        return false;
    const std::int64_t riff = Le32(head + 4);
    const std::int64_t end = riff >= 4 ? std::min(fileSize, 8 + riff) : fileSize;
    std::int64_t at = 12;
    for (int n = 0; n < 100000 && at + 8 <= end; ++n) {
        unsigned char chunk[12];
        if (!readAt(at, chunk, 8))
            return false;
        const std::int64_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "idx1", 4) == 0)
            return size > 0;
        if (std::memcmp(chunk, "LIST", 4) == 0 && readAt(at + 8, chunk + 8, 4) &&
            std::memcmp(chunk + 8, "hdrl", 4) == 0) {
            std::string list(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)), '\0');
            if (readAt(at + 8, list.data(), list.size()) && list.find("indx") != std::string::npos)
                return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

struct VideoFileReader::State {
    std::string path;
    Options options;
    std::string error;

    int fd = -1;
    std::int64_t fileSize = 0;
    FileId fileId;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;

    int videoStream = -1;
    bool hasAudio = false;
    bool enabledAudio = false;
    int srcW = 0, srcH = 0, outW = 0, outH = 0;
    double rate = 0.0, duration = 0.0;
    int aspectNum = 0, aspectDen = 0;
    std::string codecName;
    bool byPts = false;  // the container seeks by presentation time

    std::shared_ptr<const FrameIndex> index;
    // Per key frame: pictures after it in decode order that are shown before
    // it (an open GOP's leading B-frames), -1 until seen. A seek straight to
    // the key loses them, so the key's own place is only known once they
    // have been seen while decoding across it.
    std::vector<int> lead;

    // Reading. Each packet sent to the decoder carries its decode position
    // as its time, so every picture out names the packet it came from.
    int label = 0;            // decode position of the next packet read
    int startPacket = 0;      // the key packet decoding starts at
    bool findKey = false;     // after a seek: the next known key packet tells the position
    int unknownKeys = 0;      // key packets read since the seek that the list does not know
    bool landedLate = false;  // the seek landed past the key the count needs
    bool eofSent = false;
    bool held = false;    // pkt holds a packet the decoder will take after its output is read
    bool broken = false;  // a read was cut off (cancelled): reopen before the next one

    // Counting. Pictures come out in presentation order; from the anchor
    // key frame on they are counted.
    bool anchored = true;
    int nextShown = 0;
    int anchorKey = 0;
    int anchorLead = -1;  // the anchor's leading pictures; -1: count those seen
    int leadSeen = 0;
    struct Watch {
        int key;
        int ahead;  // pictures out since it was fed that are shown before it
    };
    std::vector<Watch> watch;
    bool watchKeys = false;  // false until the first key after a flush is fed

    std::uint8_t* pixels = nullptr;  // outH rows of outW * 4 bytes
    int current = -1;                // frame in pixels
    int decoded = -1;                // last frame out of the decoder
    int seekCount = 0;

    ~State() { Release(); }

    bool Cancelled() const { return MediaCancelRequested(options.cancel); }

    static int Interrupt(void* opaque) { return static_cast<State*>(opaque)->Cancelled() ? 1 : 0; }

    static int ReadIo(void* opaque, std::uint8_t* buf, int size) {
        auto* s = static_cast<State*>(opaque);
        if (s->Cancelled())
            return AVERROR_EXIT;
        ssize_t n;
        do
            n = ::read(s->fd, buf, static_cast<std::size_t>(size));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }

    static std::int64_t SeekIo(void* opaque, std::int64_t offset, int whence) {
        auto* s = static_cast<State*>(opaque);
        if (whence & AVSEEK_SIZE)
            return s->fileSize;
        const off_t at = ::lseek(s->fd, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    void ReleaseContainer() {
        if (fmt)
            avformat_close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void Release() {
        ReleaseContainer();
        avcodec_free_context(&dec);
        sws_freeContext(sws);
        sws = nullptr;
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_freep(&pixels);
        videoStream = -1;
        hasAudio = enabledAudio = false;
        srcW = srcH = outW = outH = 0;
        rate = duration = 0.0;
        aspectNum = aspectDen = 0;
        codecName.clear();
        byPts = false;
        index.reset();
        lead.clear();
        watch.clear();
        watchKeys = false;
        unknownKeys = 0;
        label = startPacket = 0;
        findKey = landedLate = eofSent = held = broken = false;
        anchored = true;
        nextShown = anchorKey = leadSeen = 0;
        anchorLead = -1;
        current = decoded = -1;
        seekCount = 0;
    }

    bool Fail(const std::string& cause) {
        error = MediaErrorText(path, Cancelled() ? "cancelled" : cause);
        Release();
        return false;
    }

    // A rate of 0 stays "unknown"; any other value must be one a clip can have.
    bool CheckTiming() {
        if (rate != 0 && !(rate >= kMinFrameRate && rate <= kMaxFrameRate))
            return Fail("frame rate " + Figure(rate) + " per second is not one of a clip");
        if (!(duration >= 0 && duration <= kMaxDuration))
            return Fail("duration " + Figure(duration) + " s is not one of a clip");
        return true;
    }

    bool OpenContainer(std::string& cause) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            cause = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        fileSize = info.st_size;
        fileId = {info.st_dev,
                  info.st_ino,
                  info.st_size,
                  info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                  info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec,
                  -1};
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBlock));
        io = buffer ? avio_alloc_context(buffer, kIoBlock, 0, this, ReadIo, nullptr, SeekIo)
                    : nullptr;
        fmt = io ? avformat_alloc_context() : nullptr;
        if (!fmt) {
            if (!io)
                av_free(buffer);
            cause = "out of memory";
            return false;
        }
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->interrupt_callback = {Interrupt, this};
        int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        if (r < 0) {
            cause = "cannot open: " + AvErrorText(r);
            return false;
        }
        r = avformat_find_stream_info(fmt, nullptr);
        if (r < 0) {
            cause = "cannot read stream facts: " + AvErrorText(r);
            return false;
        }
        return true;
    }

    // Only the picture stream is read from now on; the others are skipped unread.
    void DiscardOtherStreams() {
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (static_cast<int>(i) != videoStream)
                fmt->streams[i]->discard = AVDISCARD_ALL;
    }

    // Back to the very start: reopening works for every container, whatever
    // its seeking support, and after a read that was cut off.
    bool Reopen() {
        ReleaseContainer();
        std::string cause;
        if (!OpenContainer(cause) || videoStream >= static_cast<int>(fmt->nb_streams)) {
            ReleaseContainer();
            return false;
        }
        DiscardOtherStreams();
        ResetDecoding();
        broken = false;
        label = 0;
        startPacket = FirstPacket();
        Anchor(0, -1);
        return true;
    }

    void ResetDecoding() {
        avcodec_flush_buffers(dec);
        if (held)
            av_packet_unref(pkt);
        held = eofSent = findKey = landedLate = false;
        unknownKeys = 0;
        watch.clear();
        watchKeys = false;
        decoded = -1;
    }

    // Counting starts at key k; lead < 0 counts its leading pictures as they come.
    void Anchor(int k, int leadPictures) {
        anchored = index->keys.empty();
        nextShown = 0;
        anchorKey = k;
        anchorLead = leadPictures;
        leadSeen = 0;
    }

    // Reads the container's own list of the stream's packets.
    bool IndexFromEntries(AVStream* st, bool avi, FrameIndex& ix) {
        const int n = avformat_index_get_entries_count(st);
        if (n <= 0 || static_cast<std::size_t>(n) > kMaxPackets)
            return false;
        bool anyKey = false;
        for (int i = 0; i < n && !anyKey; ++i)
            anyKey = (avformat_index_get_entry(st, i)->flags & AVINDEX_KEYFRAME) != 0;
        ix.packets.reserve(n);
        bool seenKey = !anyKey;
        std::int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (e->pos < 0 || e->pos + e->size > fileSize) {
                ix.cut = true;  // the file was cut short: its data is not there
                end = e->timestamp;
                break;
            }
            const bool key = (e->flags & AVINDEX_KEYFRAME) != 0;
            seenKey = seenKey || key;
            std::uint8_t flags = key ? kKey : 0;
            if (!seenKey)
                flags |= kBeforeKey;
            if ((e->flags & AVINDEX_DISCARD_FRAME) || e->size <= 0)
                flags |= kHidden;
            if (key)
                ix.keys.push_back({i, ix.count, AV_NOPTS_VALUE, e->timestamp});
            if (!(flags & (kHidden | kBeforeKey))) {
                ++ix.count;
                if (first == AV_NOPTS_VALUE)
                    first = e->timestamp;
                last = e->timestamp;
            }
            ix.packets.push_back(flags);
        }
        const double tb = av_q2d(st->time_base);
        // An AVI chunk is one frame time; a cut movie covers up to its first missing sample.
        if (first != AV_NOPTS_VALUE && avi)
            ix.span = (last - first + 1) * tb;
        else if (first != AV_NOPTS_VALUE && ix.cut && end > first)
            ix.span = (end - first) * tb;
        return true;
    }

    // Reads every packet of the picture stream once, without decoding.
    bool IndexByScan(FrameIndex& ix, std::string& cause) {
#ifdef POSIX_FADV_SEQUENTIAL
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        AVStream* st = fmt->streams[videoStream];
        bool seenKey = false;
        std::int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
        for (;;) {
            const int r = ReadVideo(pkt);
            if (r == AVERROR_EXIT) {
                cause = "cancelled";
                return false;
            }
            if (r < 0)
                break;
            if (ix.packets.size() >= kMaxPackets) {
                av_packet_unref(pkt);
                cause = "too many pictures";
                return false;
            }
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            seenKey = seenKey || key;
            std::uint8_t flags = key ? kKey : 0;
            if (!seenKey)
                flags |= kBeforeKey;
            if ((pkt->flags & AV_PKT_FLAG_DISCARD) || pkt->size <= 0)
                flags |= kHidden;
            if (key) {
                ix.keys.push_back(
                    {static_cast<int>(ix.packets.size()), ix.count, pkt->pts, pkt->dts});
                ix.seekable =
                    ix.seekable && (pkt->pts != AV_NOPTS_VALUE || pkt->dts != AV_NOPTS_VALUE);
            }
            if (!(flags & kHidden)) {
                const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                if (t != AV_NOPTS_VALUE) {
                    first = first == AV_NOPTS_VALUE ? t : std::min(first, t);
                    end = std::max(end == AV_NOPTS_VALUE ? t : end,
                                   t + std::max<std::int64_t>(pkt->duration, 0));
                }
                if (!(flags & kBeforeKey))
                    ++ix.count;
            }
            ix.packets.push_back(flags);
            av_packet_unref(pkt);
        }
        ix.scanned = true;
        if (!seenKey) {
            // No key frames marked: every picture counts, decoding starts at the first.
            ix.count = 0;
            for (std::uint8_t& f : ix.packets) {
                f &= ~kBeforeKey;
                ix.count += (f & kHidden) ? 0 : 1;
            }
        }
        if (first != AV_NOPTS_VALUE && end > first)
            ix.span = (end - first) * av_q2d(st->time_base);
        return true;
    }

    bool BuildIndex(std::string& cause) {
        AVStream* st = fmt->streams[videoStream];
        const char* format = fmt->iformat->name;
        byPts = std::strncmp(format, "matroska", 8) == 0;
        fileId.stream = videoStream;
        auto ix = std::make_shared<FrameIndex>();
        bool listed = false;
        // A movie's sample table lists every picture (a fragmented one lists
        // none in its header); an AVI with an index chunk lists every chunk.
        if (std::strncmp(format, "mov,", 4) == 0 && st->nb_frames > 0 &&
            avformat_index_get_entries_count(st) == st->nb_frames)
            listed = IndexFromEntries(st, false, *ix);
        else if (std::strcmp(format, "avi") == 0 && AviHasIndex(fd, fileSize))
            listed = IndexFromEntries(st, true, *ix);
        bool scanned = false;
        if (listed) {
            index = std::move(ix);
        } else if (!(index = IndexCache::Get().Find(fileId))) {
            ix = std::make_shared<FrameIndex>();
            if (!IndexByScan(*ix, cause))
                return false;
            index = ix;
            IndexCache::Get().Put(fileId, index);
            scanned = true;
        }

        lead.assign(index->keys.size(), -1);
        // Without reordering no picture is shown before the key frame it follows.
        const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id);
        if ((desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY)) || st->codecpar->video_delay == 0)
            std::fill(lead.begin(), lead.end(), 0);

        if (scanned) {
            if (!Reopen()) {
                cause = "cannot return to the start";
                return false;
            }
        } else {
            label = 0;
            startPacket = FirstPacket();
            Anchor(0, -1);
        }
        return true;
    }

    int FirstPacket() const {
        return index->keys.empty() ? 0 : index->keys[0].packet;
    }

    // Key frame whose count is the last at or before the frame.
    int KeyFor(int frameIndex) const {
        const auto& keys = index->keys;
        auto it = std::upper_bound(keys.begin(), keys.end(), frameIndex,
                                   [](int i, const KeyFrame& k) { return i < k.counted; });
        return it == keys.begin() ? 0 : static_cast<int>(it - keys.begin()) - 1;
    }

    int KeyAtPacket(int packet) const {
        const auto& keys = index->keys;
        auto it = std::lower_bound(keys.begin(), keys.end(), packet,
                                   [](const KeyFrame& k, int p) { return k.packet < p; });
        return it != keys.end() && it->packet == packet ? static_cast<int>(it - keys.begin()) : -1;
    }

    // The key frame a key packet read after a seek is; -1 when unknown. Times
    // the demuxer derives (decode times in Matroska) may differ from the
    // scan's after a seek, so the time it reads from the file goes first and
    // the other must not contradict it.
    int FindKey(const AVPacket* p) const {
        const auto& keys = index->keys;
        for (int pass = 0; pass < 2; ++pass) {
            const bool usePts = (pass == 0) == byPts;
            const std::int64_t t = usePts ? p->pts : p->dts;
            if (t == AV_NOPTS_VALUE)
                continue;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const KeyFrame& key = keys[k];
                if ((usePts ? key.pts : key.dts) != t)
                    continue;
                const std::int64_t other = usePts ? p->dts : p->pts;
                const std::int64_t keyOther = usePts ? key.dts : key.pts;
                if (other == AV_NOPTS_VALUE || keyOther == AV_NOPTS_VALUE || other == keyOther ||
                    usePts)
                    return static_cast<int>(k);
            }
        }
        return -1;
    }

    // Next packet of the picture stream; AVERROR_EXIT when cancelled.
    int ReadVideo(AVPacket* p) {
        for (;;) {
            if (Cancelled())
                return AVERROR_EXIT;
            const int r = av_read_frame(fmt, p);
            if (r < 0)
                return Cancelled() ? AVERROR_EXIT : r;
            if (p->stream_index == videoStream)
                return 0;
            av_packet_unref(p);
        }
    }

    // Gives the packet its decode position; false when it is not to be sent.
    bool Label(AVPacket* p) {
        const FrameIndex& ix = *index;
        if (findKey) {
            if (!(p->flags & AV_PKT_FLAG_KEY))
                return false;
            const int k = FindKey(p);
            if (k < 0) {
                // Key frames the list does not know: this seek cannot be placed.
                landedLate = ++unknownKeys >= kUnknownKeys;
                return false;
            }
            findKey = false;
            // Past the anchor, or on it when its leading pictures must be seen: too late.
            if (k > anchorKey || (k == anchorKey && anchorLead < 0 && k > 0)) {
                landedLate = true;
                return false;
            }
            label = ix.keys[k].packet;
        }
        if (label < startPacket) {
            ++label;  // before the key decoding starts at (nothing decodes before the first)
            return false;
        }
        if (label == startPacket && !(p->flags & AV_PKT_FLAG_KEY) && !ix.keys.empty()) {
            landedLate = true;  // the packets do not follow the list
            return false;
        }
        const int l = label++;
        if (p->size <= 0)
            return false;
        if (l < static_cast<int>(ix.packets.size()) && (ix.packets[l] & kKey)) {
            // The first key after a flush loses its leading pictures; later
            // ones are decoded across, so theirs come out.
            const int k = KeyAtPacket(l);
            if (watchKeys && k >= 0 && lead[k] < 0) {
                if (watch.size() >= kWatchedKeys)
                    watch.erase(watch.begin());
                watch.push_back({k, 0});
            }
            watchKeys = true;
        }
        p->pts = p->dts = l;
        return true;
    }

    // Feeds the decoder one packet of the video stream; at the end of the
    // file it starts draining. False when nothing more can be fed.
    bool FeedOne() {
        if (eofSent || !fmt || broken)
            return false;
        for (;;) {
            if (!held) {
                const int r = ReadVideo(pkt);
                if (r == AVERROR_EXIT) {
                    broken = true;
                    return false;
                }
                if (r < 0) {
                    if (findKey) {
                        landedLate = true;  // no key frame found after the seek
                        return false;
                    }
                    avcodec_send_packet(dec, nullptr);
                    eofSent = true;
                    return true;
                }
                if (!Label(pkt)) {
                    av_packet_unref(pkt);
                    if (landedLate)
                        return false;
                    continue;
                }
            }
            const int r = avcodec_send_packet(dec, pkt);
            held = r == AVERROR(EAGAIN);
            if (held)
                return true;
            av_packet_unref(pkt);
            // A corrupt packet is skipped; the decoder resyncs on later ones.
            if (r >= 0 || r == AVERROR_INVALIDDATA)
                return true;
            if (r == AVERROR_EOF)
                return false;
        }
    }

    // A picture out of the decoder: learns the leading pictures of the keys watched.
    void NoteOut(std::int64_t l) {
        for (auto it = watch.begin(); it != watch.end();) {
            const int p = index->keys[it->key].packet;
            if (l == p) {
                lead[it->key] = it->ahead;
                it = watch.erase(it);
            } else if (l > p && ++it->ahead > kMaxLead) {
                it = watch.erase(it);  // the key's own picture was lost
            } else {
                ++it;
            }
        }
    }

    // The frame index of the picture from packet l; false when it is not shown.
    bool Place(std::int64_t l, int& shown) {
        const FrameIndex& ix = *index;
        const bool known = l >= 0 && l < static_cast<std::int64_t>(ix.packets.size());
        if (known && (ix.packets[l] & (kHidden | kBeforeKey)))
            return false;
        if (!anchored) {
            const KeyFrame& key = ix.keys[anchorKey];
            if (!known || l < key.packet)
                return false;  // before the key the count starts from
            if (l > key.packet) {
                shown = key.counted + leadSeen++;  // a leading picture of the key
                return true;
            }
            shown = key.counted + (anchorLead >= 0 ? anchorLead : leadSeen);
            anchored = true;
            nextShown = shown + 1;
            return true;
        }
        shown = nextShown++;
        return true;
    }

    // Next picture out of the decoder with its frame index; false at the end.
    bool DecodeNext(int& shown) {
        for (;;) {
            const int r = avcodec_receive_frame(dec, frame);
            if (r == 0) {
                NoteOut(frame->pts);
                if (Place(frame->pts, shown))
                    return true;
                av_frame_unref(frame);
                continue;
            }
            if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && eofSent))
                return false;
            // A picture that failed to decode is passed over: feed on.
            if (!FeedOne())
                return false;
        }
    }

    bool Convert() {
        if (frame->width <= 0 || frame->height <= 0 || frame->format < 0)
            return false;
        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), outW, outH,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return false;
        const int stride = outW * 4;
        std::uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (options.bottomUp) {
            dst[0] = pixels + static_cast<std::ptrdiff_t>(outH - 1) * stride;
            dstStride[0] = -stride;
        }
        return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
    }

    // Decodes forward until a picture at or after target arrives; it becomes
    // the current frame. The time goes to decoding and to converting the one
    // picture handed out; pictures before it are not converted. With tooLate
    // given, a first picture past target (or a seek that landed past the
    // key wanted) sets it instead.
    bool Advance(int target, bool* tooLate = nullptr) {
        int shown = 0;
        bool first = true;
        while (DecodeNext(shown)) {
            if (first && tooLate && shown > target) {
                av_frame_unref(frame);
                *tooLate = true;
                return false;
            }
            first = false;
            decoded = shown;
            if (shown >= target) {
                const bool ok = shown < index->count && Convert();
                av_frame_unref(frame);
                current = ok ? shown : -1;
                return ok;
            }
            av_frame_unref(frame);
        }
        if (tooLate && landedLate)
            *tooLate = true;
        return false;
    }

    // Positions the demuxer before key k; the next known key packet read
    // tells where it landed, and decoding starts at k. Without an index the
    // demuxer lands near a time and its parser needs a packet or two to find
    // the pictures' times again: it lands a key frame earlier and the
    // packets up to k are read but not decoded.
    bool SeekToKey(int k) {
        const KeyFrame& key = index->keys[index->scanned && k > 0 ? k - 1 : k];
        std::int64_t t = byPts ? key.pts : key.dts;
        if (t == AV_NOPTS_VALUE)
            t = key.pts != AV_NOPTS_VALUE ? key.pts : key.dts;
        if (t == AV_NOPTS_VALUE || av_seek_frame(fmt, videoStream, t, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        ResetDecoding();
        findKey = true;
        startPacket = index->keys[k].packet;
        return true;
    }

    bool FromStart(int target) {
        if (index->seekable && !index->keys.empty() && SeekToKey(0)) {
            Anchor(0, -1);
            if (Advance(target) || !landedLate)
                return current == target;
        }
        return Reopen() && Advance(target) && current == target;
    }

    bool Seek(int target) {
        ++seekCount;
        current = -1;
        if (broken && !Reopen())
            return false;
        const auto& keys = index->keys;
        int k = keys.empty() ? 0 : KeyFor(target);
        // The target may be a leading picture of k: it belongs before k.
        while (k > 0 && lead[k] >= 0 && keys[k].counted + lead[k] > target)
            --k;
        for (int attempt = 0; attempt <= kSeekRetries && k > 0 && index->seekable; ++attempt, --k) {
            // A key whose leading pictures are not known yet is reached by
            // decoding across it from the key before.
            if (!SeekToKey(lead[k] >= 0 ? k : k - 1))
                break;
            Anchor(k, lead[k]);
            bool tooLate = false;
            if (Advance(target, &tooLate))
                return current == target;
            if (!tooLate || broken)
                return false;
        }
        return FromStart(target);
    }
};

VideoFileReader::VideoFileReader() : m(std::make_unique<State>()) {}
VideoFileReader::~VideoFileReader() = default;

bool VideoFileReader::Open(const std::string& path, const Options& options) {
    Close();
    QuietMediaLog();
    m->path = path;
    m->options = options;
    m->error.clear();
    if (path.empty())
        return m->Fail("no file name");

    std::string cause;
    if (!m->OpenContainer(cause))
        return m->Fail(cause);

    for (unsigned i = 0; i < m->fmt->nb_streams; ++i) {
        const AVStream* st = m->fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && m->videoStream < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && par->codec_id != AV_CODEC_ID_NONE)
            m->videoStream = static_cast<int>(i);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id != AV_CODEC_ID_NONE)
            m->hasAudio = true;
    }
    // Where the container marks its streams, a sound stream must be marked.
    // QuickTime-format files always do: there no mark means switched off,
    // even when no track at all is on.
    bool marks = std::strncmp(m->fmt->iformat->name, "mov,", 4) == 0, markedAudio = false;
    for (unsigned i = 0; i < m->fmt->nb_streams; ++i) {
        const AVStream* st = m->fmt->streams[i];
        const bool marked = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        marks = marks || marked;
        if (marked && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            st->codecpar->codec_id != AV_CODEC_ID_NONE && st->duration != 0)
            markedAudio = true;
    }
    m->enabledAudio = marks ? markedAudio : m->hasAudio;
    if (m->videoStream < 0 && !m->hasAudio)
        return m->Fail("no video or sound stream");

    if (m->fmt->duration > 0)
        m->duration = static_cast<double>(m->fmt->duration) / AV_TIME_BASE;
    if (m->videoStream < 0)
        return m->CheckTiming();

    AVStream* st = m->fmt->streams[m->videoStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return m->Fail("no decoder for the video stream");
    m->codecName = codec->name;
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<std::int64_t>(w) * h > kMaxPixels)
        return m->Fail("bad picture size " + std::to_string(w) + " x " + std::to_string(h));

    m->dec = avcodec_alloc_context3(codec);
    m->pkt = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->dec || !m->pkt || !m->frame)
        return m->Fail("out of memory");
    if (avcodec_parameters_to_context(m->dec, st->codecpar) < 0)
        return m->Fail("bad video stream parameters");
    m->dec->thread_count = std::max(0, options.threads);
    m->dec->pkt_timebase = st->time_base;
    int r = avcodec_open2(m->dec, codec, nullptr);
    if (r < 0)
        return m->Fail("cannot open the video decoder: " + AvErrorText(r));

    m->srcW = w;
    m->srcH = h;
    m->outW = options.halfSize ? std::max(1, w / 2) : w;
    m->outH = options.halfSize ? std::max(1, h / 2) : h;
    m->pixels = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(m->outW) * m->outH * 4 + 64));
    if (!m->pixels)
        return m->Fail("out of memory");

    AVRational sar = av_guess_sample_aspect_ratio(m->fmt, st, nullptr);
    if (sar.num > 0 && sar.den > 0) {
        m->aspectNum = sar.num;
        m->aspectDen = sar.den;
    }

    m->DiscardOtherStreams();
    if (!m->BuildIndex(cause))
        return m->Fail(cause);
    st = m->fmt->streams[m->videoStream];  // the container may have been reopened

    const int count = m->index->count;
    AVRational fr = st->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = st->r_frame_rate;
    if (fr.num > 0 && fr.den > 0)
        m->rate = av_q2d(fr);
    // A header may claim more than the file holds: then what it holds counts.
    if (m->index->span > 0 &&
        (m->index->cut || std::strcmp(m->fmt->iformat->name, "avi") == 0 || m->duration <= 0))
        m->duration = m->index->span;
    if (m->duration <= 0 && st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        m->duration = st->duration * av_q2d(st->time_base);
    if (m->rate <= 0 && m->duration > 0)
        m->rate = count / m->duration;
    if (m->duration <= 0 && m->rate > 0)
        m->duration = count / m->rate;
    if (!m->CheckTiming())
        return false;
    // A flag set after the last read still stops the opening.
    if (m->Cancelled())
        return m->Fail("cancelled");
    return true;
}

void VideoFileReader::Close() {
    m->Release();
}
bool VideoFileReader::IsOpen() const {
    return m->fmt != nullptr || m->broken;
}
const std::string& VideoFileReader::LastError() const {
    return m->error;
}
bool VideoFileReader::HasVideo() const {
    return m->videoStream >= 0;
}
bool VideoFileReader::HasAudio() const {
    return m->hasAudio;
}
bool VideoFileReader::HasEnabledAudio() const {
    return m->enabledAudio;
}
int VideoFileReader::SourceWidth() const {
    return m->srcW;
}
int VideoFileReader::SourceHeight() const {
    return m->srcH;
}
int VideoFileReader::Width() const {
    return m->outW;
}
int VideoFileReader::Height() const {
    return m->outH;
}
int VideoFileReader::FrameCount() const {
    return m->index ? m->index->count : 0;
}
double VideoFileReader::FrameRate() const {
    return m->rate;
}
double VideoFileReader::Duration() const {
    return m->duration;
}
std::string VideoFileReader::CodecName() const {
    return m->codecName;
}
int VideoFileReader::Current() const {
    return m->current;
}
int VideoFileReader::SeekCount() const {
    return m->seekCount;
}

bool VideoFileReader::SampleAspect(int& num, int& den) const {
    if (m->aspectNum <= 0)
        return false;
    num = m->aspectNum;
    den = m->aspectDen;
    return true;
}

const std::uint8_t* VideoFileReader::Pixels(int& stride) const {
    if (m->current < 0 || !m->pixels)
        return nullptr;
    stride = m->options.bottomUp ? -m->outW * 4 : m->outW * 4;
    return m->pixels;
}

bool VideoFileReader::Step() {
    if (!IsOpen() || m->videoStream < 0)
        return false;
    const int next = std::max(0, m->decoded + 1);
    if (m->broken)
        return next < FrameCount() && m->Seek(next);
    return m->Advance(next);
}

bool VideoFileReader::StepTo(int index) {
    if (!IsOpen() || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return false;
    if (m->broken)
        return m->Seek(index);
    if (index > m->decoded)
        m->Advance(index);
    return m->current == index;
}

bool VideoFileReader::SetOutput(bool halfSize, bool bottomUp) {
    if (m->videoStream < 0)
        return false;
    const int w = halfSize ? std::max(1, m->srcW / 2) : m->srcW;
    const int h = halfSize ? std::max(1, m->srcH / 2) : m->srcH;
    if (w != m->outW || h != m->outH) {
        auto* p = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(w) * h * 4 + 64));
        if (!p)
            return false;
        av_freep(&m->pixels);
        m->pixels = p;
        m->outW = w;
        m->outH = h;
    }
    m->options.halfSize = halfSize;
    m->options.bottomUp = bottomUp;
    m->current = -1;
    return true;
}

bool VideoFileReader::SeekTo(int index) {
    if (!IsOpen() || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return false;
    return m->Seek(index);
}

const std::uint8_t* VideoFileReader::GetFrame(int index, int& stride) {
    if (!IsOpen() || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return nullptr;
    if (index != m->current) {
        // Forward within reach of the pictures already decoded: step. Stepping
        // through a few key frames is still cheaper than a seek.
        const bool forward = index > m->decoded && !m->broken;
        const int key = m->index->keys.empty() ? 0 : m->index->keys[m->KeyFor(index)].counted;
        const bool reach = key <= m->decoded + 1 || index - m->decoded <= 16;
        bool ok = forward && reach ? m->Advance(index) && m->current == index : m->Seek(index);
        if (!ok)
            return nullptr;
    }
    return Pixels(stride);
}

}  // namespace pixvane::media
