#pragma once
// The loudness gains of music tracks, analysed once with the ReplayGain method
// and kept between runs in "MusicNorm.db" (an archive of a map from track
// identity to gain factor; 0 = the track cannot be normalised).
//
// Analysis threads add entries while playback threads look them up, so the
// map is under a lock; the lock is never held while a track is analysed.

#include <map>
#include <mutex>
#include <string>

#include "platform/win/Types.h"

class CMusicFile;
class IProgress;

class CMusicNorm {
public:
    // The process-wide store, read from the application folder on first use
    // and written back at exit.
    static CMusicNorm& GetInstance();

    // A store kept in the given file: read now, written by the destructor
    // when entries were added.
    explicit CMusicNorm(const std::string& file);
    ~CMusicNorm();
    CMusicNorm(const CMusicNorm&) = delete;
    CMusicNorm& operator=(const CMusicNorm&) = delete;

    // The stored gain of the track (also 0 when stored so). Unknown tracks
    // give 0 with lookupOnly; otherwise they are analysed and the result is
    // stored. Tracks whose file has no status have no key and give 0.
    double GetGain(const CMusicFile& track, BOOL lookupOnly, IProgress* progress);

    // The track's identity: MD5 of path, modification time, start and stored
    // length. FALSE when the file has no status.
    static BOOL MakeKey(const CMusicFile& track, std::string& key);

    void SetGain(const std::string& key, double gain);
    // FALSE when the store does not hold the key.
    BOOL Lookup(const std::string& key, double& gain) const;

    // Writes the store to its file atomically (a failed write keeps the old
    // one). FALSE on any error.
    BOOL Save();

    // Loudness analysis of the track through its own audio window: the gain
    // factor to the reference loudness, 0 when it cannot be analysed.
    static double Analyze(const CMusicFile& track, IProgress* progress);

private:
    void Load();

    std::string m_file;
    mutable std::mutex m_mutex;  // guards the map and the revisions
    std::map<std::string, double> m_map;
    // Changes counted, and the count the file holds: a change made while a
    // save runs is not taken as saved.
    unsigned long long m_revision = 0;
    unsigned long long m_savedRevision = 0;
    std::mutex m_saveMutex;  // taken before m_mutex
};
