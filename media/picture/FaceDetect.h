#pragma once

// Viola-Jones face detection over the Haar-stage functions of Simdora: the
// cascade "Face.db" from the program folder runs over a bottom-up grey copy
// of the picture at a growing series of scales; positive windows are
// clustered twice and the clusters become face rectangles.

#include <memory>
#include <string>
#include <vector>

#include "Simdora/IppTypes.h"
#include "platform/win/Types.h"

class PLBmp;
struct FaceDbCascade;

class CFaceDetect {
public:
    // The detector's working image: interleaved, rows padded to 4 bytes.
    struct CImageHeader {
        int width = 0;
        int height = 0;
        int channels = 1;
        int type = 8;  // 8, 0x110, 0x120, 0x220, 0x240: element size (type >> 3) & 0x1F
        int planar = 0;
        std::uint8_t* pixels = nullptr;
        int one = 1;
        const PLBmp* borrowedFrom = nullptr;
    };
    class CImage : public CImageHeader {
    public:
        CImage() = default;
        CImage(int w, int h, int type, int channels = 1) { Create(w, h, type, channels); }
        virtual ~CImage() = default;
        CImage(const CImage&) = delete;
        CImage& operator=(const CImage&) = delete;
        void Create(int w, int h, int type, int channels = 1);
        int Step() const { return m_step; }
        template <typename T>
        T* As() const {
            return reinterpret_cast<T*>(pixels);
        }

    private:
        std::vector<std::uint8_t> m_owned;
        int m_step = 0;
    };

    class CClassifier {
    public:
        CClassifier() = default;
        ~CClassifier();
        CClassifier(const CClassifier&) = delete;
        CClassifier& operator=(const CClassifier&) = delete;

        // FALSE when the file cannot be read, its totals do not match, or
        // Simdora refuses a stage; the reason is kept for LastError.
        BOOL Load(const char* path);
        BOOL SetUp(const FaceDbCascade& cascade);
        bool IsLoaded() const { return !m_stages.empty(); }
        const std::string& LastError() const { return m_error; }

        struct Stage {
            IppiHaarClassifier_32f* handle = nullptr;
            float threshold = 0;
        };
        std::vector<Stage> m_stages;
        int m_windowWidth = 0, m_windowHeight = 0;
        int m_maxWidth = 0, m_maxHeight = 0;  // largest classifier extent
        int m_border = 1;

    private:
        void Free();
        std::string m_error;
    };

    // Windows joined by centre distance and size ratio; see Detect.
    class CCluster {
    public:
        struct Member {
            int x, y, size;
        };
        CCluster(int capacity, int members, float distance, float sizeRatio);
        // FALSE when the window was dropped because the table is full.
        bool Add(int x, int y, int size);
        // Mean centre and size of every cluster holding at least minMembers.
        std::vector<Member> Means(int minMembers) const;
        int Count() const { return static_cast<int>(m_clusters.size()); }
        int Dropped() const { return m_dropped; }

    private:
        std::vector<std::vector<Member>> m_clusters;
        long long m_windows = 0;
        int m_dropped = 0;
        float m_distance2;
        float m_sizeRatio;
    };

    // Rectangles are appended to list (picture pixels, origin top left).
    // Returns the list's count, or -1 when the cascade cannot be loaded or a
    // Simdora call fails.
    int Detect(PLBmp* picture, std::vector<RECT>& list, int minSize, int minSize2, int maxSize,
               int maxSize2, int minNeighbours, float distance, float sizeRatio, float scaleStep,
               int pruneMode, int pruneParam);
    // The same with a cascade the caller holds (tests, tools).
    static int DetectWith(CClassifier& cascade, PLBmp* picture, std::vector<RECT>& list,
                          int minSize, int maxSize, int minNeighbours, float distance,
                          float sizeRatio, float scaleStep, int pruneMode, int pruneParam);

    // The cluster table grows up to these caps per pass and drops the windows
    // past them, which also bounds the joining work on pictures full of hits.
    static constexpr long long kMaxWindows = 1 << 16;
    static constexpr int kMaxClusters = 4096;
};

CFaceDetect& GetFaceDetect();
