/*
 * Measures how loud a music track is, turns that into a linear gain factor and remembers the
 * factor under a hash of the track's identity. A request first becomes a key and is looked up in
 * the map; on a miss, and if the caller allows it, the audio is decoded and analysed and the
 * result stored. The constructor fills the map from disk, and the destructor writes it back if the
 * revision counter has moved past the saved one.
 */
#include "core/model/MusicNorm.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "Loudmere/GainAnalysis.h"
#include "core/model/MusicFile.h"
#include "services/Progress.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AtomicFile.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

CMusicNorm& CMusicNorm::GetInstance() {
    // The static is initialised once, on first use, and the language makes that step thread-safe.
    // With an empty path the store works in memory alone, since Load and Save both return at once.
    static CMusicNorm store([] {
        std::string path;
        GetAppFolder(8, path);
        return path;
    }());
    return store;
}

CMusicNorm::CMusicNorm(const std::string& file) : m_file(file) {
    Load();
}

CMusicNorm::~CMusicNorm() {
    bool changed;
    {
        // The lock must end before Save, which takes m_mutex itself; std::mutex is not recursive,
        // so calling Save inside this block would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_revision != m_savedRevision;
    }
    if (changed)
        Save();
}

void CMusicNorm::Load() {
    if (m_file.empty())
        return;
    // Read whole into a separate map: a damaged file gives nothing at all.
    std::map<std::string, double> loaded;
    try {
        CFile file;
        if (!file.Open(m_file, CFile::modeRead | CFile::shareDenyWrite))
            return;
        CArchive ar(&file, CArchive::load, 4096);
        // Every entry takes at least a length byte and a double, so a
        // count larger than the file runs out of data, not memory.
        DWORD count = ar.ReadCount();
        for (DWORD i = 0; i < count; ++i) {
            std::string key;
            double gain = 0;
            ar >> key >> gain;
            loaded[key] = gain;
        }
    } catch (const CException&) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Loaded entries do not raise m_revision, so a store that was merely read is not written again
    // by the destructor.
    for (const auto& [key, gain] : loaded)
        m_map[key] = gain;
}

BOOL CMusicNorm::Save() {
    if (m_file.empty())
        return FALSE;
    // One save at a time, so the file and the saved count stay in step.
    std::lock_guard<std::mutex> saving(m_saveMutex);
    std::vector<BYTE> bytes;
    unsigned long long savedRevision = 0;
    try {
        CMemFile mem;
        {
            CArchive ar(&mem, CArchive::store, 4096);
            std::lock_guard<std::mutex> lock(m_mutex);
            // Revision and entries are taken under one lock, so the number describes exactly the
            // map being written. The disk write comes later without m_mutex, and lookups need not
            // wait for it.
            savedRevision = m_revision;
            ar.WriteCount(static_cast<DWORD>(m_map.size()));
            for (const auto& [key, gain] : m_map)
                ar << key << gain;
            // Close flushes the archive's buffer into mem; Detach would otherwise miss the last
            // part.
            ar.Close();
        }
        bytes = mem.Detach();
    } catch (const CException&) {
        return FALSE;
    }

    std::string folder;
    GetFolderPath(m_file, folder);
    if (!folder.empty())
        CreateFolderTree(folder);
    if (!pixvane::AtomicFile::WriteWhole(
            m_file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return FALSE;
    // If revision 5 was written and a SetGain meanwhile raised the counter to 6, 5 is noted here
    // and the destructor saves once more.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries added while the file was written still wait for the next save.
    m_savedRevision = savedRevision;
    return TRUE;
}

BOOL CMusicNorm::MakeKey(const CMusicFile& track, std::string& key) {
    std::string when;
    // The file time is part of the key, so an edited file, like a changed trim, gets a new key and
    // is analysed afresh. The entry under the old key stays in the map.
    if (!FormatFileTime(track.GetPath().c_str(), when))
        return FALSE;
    double start = 0, length = 0;
    track.GetTrim(&start, &length);
    MD5 md5;
    md5.update(track.GetPath());
    md5.update(when);
    md5.update(start);
    md5.update(length);
    key = md5.hex_string();
    return TRUE;
}

void CMusicNorm::SetGain(const std::string& key, double gain) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_map[key] = gain;
    ++m_revision;
}

BOOL CMusicNorm::Lookup(const std::string& key, double& gain) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end())
        return FALSE;
    gain = it->second;
    return TRUE;
}

double CMusicNorm::GetGain(const CMusicFile& track, BOOL lookupOnly, IProgress* progress) {
    std::string key;
    if (!MakeKey(track, key))
        return 0;
    // A stored 0 counts as a hit, so a track that failed analysis is not tried again until its key
    // changes. The 0 for a miss with lookupOnly is not stored.
    double gain = 0;
    if (Lookup(key, gain))
        return gain;
    if (lookupOnly)
        return 0;
    // Analysed without the lock: lookups from playback go on meanwhile. Two
    // analyses of one track store the same value.
    gain = Analyze(track, progress);
    SetGain(key, gain);
    return gain;
}

double CMusicNorm::Analyze(const CMusicFile& track, IProgress* progress) {
    // A copy of the track reads the same window, fades and normalisation
    // without disturbing the track's own source, which a player may hold.
    CMusicFile copy(track);
    IAudioSrc& src = copy.GetAudioSrc();
    bool ok = src.Open() != FALSE;
    if (ok) {
        const int channels = src.GetChannels();
        const int bits = src.GetBitsPerSample();
        const int rate = src.GetSampleRate();
        // The analyser is set up last, once the format is known to be mono or stereo with 8 or 16
        // bits.
        ok = channels >= 1 && channels <= 2 && (bits == 8 || bits == 16) &&
             InitGainAnalysis(rate) == INIT_GAIN_ANALYSIS_OK;
        if (ok) {
            const int block = 4 * rate;
            std::vector<double> left(block);
            std::vector<double> right(channels >= 2 ? block : 0);
            const std::int64_t total = src.GetLength();
            std::int64_t done = 0;
            for (;;) {
                // n goes in as the room in frames, four seconds' worth, and comes back as the
                // frames delivered.
                int n = block;
                const std::uint8_t* p = src.Read(&n);
                if (p == nullptr || n <= 0)
                    break;
                if (progress != nullptr && total > 0) {
                    done += n;
                    progress->SetProgress(static_cast<int>(done * 100.0 / total + 0.5));
                }
                for (int f = 0; f < n; ++f) {
                    for (int c = 0; c < channels; ++c) {
                        double s;
                        // Both depths are brought to the same scale of about -32767 to 32767. An
                        // 8-bit sample is unsigned around 128: 0 gives -32767, 128 gives 0. The
                        // 16-bit value is copied out because p need not be aligned for it.
                        if (bits == 16) {
                            std::int16_t v;
                            std::memcpy(&v, p + (static_cast<std::size_t>(f) * channels + c) * 2,
                                        2);
                            s = v * 32767.0 / 32768.0;
                        } else {
                            s = (p[static_cast<std::size_t>(f) * channels + c] - 128) * 32767.0 /
                                128.0;
                        }
                        (c == 0 ? left : right)[f] = s;
                    }
                }
                if (AnalyzeSamples(left.data(), channels >= 2 ? right.data() : nullptr,
                                   static_cast<std::size_t>(n), channels) != GAIN_ANALYSIS_OK) {
                    ok = false;
                    break;
                }
            }
        }
    }
    src.Close();
    double gain = 0;
    if (ok) {
        // Decibels to a linear factor: 6 dB gives about 2.0, -6 dB about 0.5. A hugely negative
        // level underflows to 0, the same value as a failed analysis.
        gain = std::pow(10.0, GetTitleGain() * 0.05);
        if (!std::isfinite(gain))
            gain = 0;
    }
    if (progress != nullptr)
        progress->SetProgress(100);
    return gain;
}
