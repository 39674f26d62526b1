#pragma once

// Turns an album into a stream of frames. The slides are laid out on a
// timeline of slide and transition nodes counted in frames of the clock; the
// current slide and its two neighbours stay loaded in a ring of three slots,
// each with its own layer drawing on the clock's workers; transitions are
// effect plug-ins reading two neighbouring slots; captions and the user's
// logo are laid over every frame.
//
// Threads: everything here runs on the caller's thread (the encoder's worker
// or the user-interface thread). Layers draw into their slot's frame set on
// their own workers; the director reads them only through SwapFront and
// holds no lock of its own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Effects/IEffect.h"
#include "common/util/LinkedList.h"
#include "core/render/AlbumLook.h"
#include "core/render/FrameSrc.h"
#include "core/render/TransitionSide.h"
#include "platform/win/Types.h"
#include "util/FrameSet.h"
#include "util/FrameSwap.h"

class CAlbum;
class CAlbumGrp;
class CAlbumTextBuilder;
class CEffect;
class CEffectMgr;
class CRenderModelBuilder;
class CSlide;
class CTimerBase;
class IAssetLoader;

// One slide or transition on the timeline; it covers start <= f < end.
struct TimelineNode : public LLinkedList {
    int kind = 0;  // 0 transition, 1 slide
    int start = 0;
    int end = 0;
    // Where the content clock of the node's slide starts: the start of the
    // slide's incoming transition.
    int slideStart = 0;
    // Running time in seconds at the end of the node's span.
    double startTime = 0.0;
    std::string effectName;
    // The slide shown, or led into by a transition; null for the closing
    // transition and the joins between albums.
    CSlide* slide = nullptr;

    TimelineNode* PrevNode() { return static_cast<TimelineNode*>(Prev()); }
    TimelineNode* NextNode() { return static_cast<TimelineNode*>(Next()); }
};

class CAlbumDirector {
public:
    // visible null: the whole frame. effectFolder null: the program's
    // plug-ins folder (transitions and caption effects).
    CAlbumDirector(const SIZE* frameSize, double pixelAspect, CTimerBase* clock, BOOL withCaptions,
                   BOOL withSubtitles, const RECT* visible, const char* effectFolder = nullptr);
    virtual ~CAlbumDirector();
    CAlbumDirector(const CAlbumDirector&) = delete;
    CAlbumDirector& operator=(const CAlbumDirector&) = delete;

    // count < 0: every slide from first. Without ends the first slide takes
    // over the opening transition's time and the last the closing one's.
    BOOL SetAlbum(CAlbum* album, IAssetLoader* loader, int first, int count, BOOL withEnds);
    // Every album of the group with slides, joined on one timeline.
    BOOL SetAlbumGroup(CAlbumGrp* group, IAssetLoader* loader);
    // The frame at the clock's position, owned by the director and valid
    // until the next call; null when there is none.
    ImageView* GetImage(BOOL wait);

    void GetFrameSize(SIZE* size) const;
    // The start (or end) frame of slide node i; 0 when i is out of range.
    int GetNodeFrame(int i, BOOL start) const;
    int GetTotalFrames() const { return m_totalFrames; }
    BOOL SetSlideItemFile(int i, int k, const char* path);
    BOOL SetSlideBackgroundFile(int i, const char* path);
    void SetSubtitle(BOOL flag);
    void Reset();
    // From here on the logo is the look's instead of the settings' of the
    // moment; it shows from the next album set.
    void SetLook(const AlbumLook& look) { m_look = look; }

    // The timeline, first node first (null when empty).
    TimelineNode* GetFirstNode() const { return m_nodes.First(); }
    int GetSlideNodeCount() const { return static_cast<int>(m_slideNodes.size()); }
    // Slot loads made since construction: shows how much a move reloaded.
    int GetLoadCount() const { return m_loads; }
    // Which file the last slide that failed to load could not read and why;
    // empty when none failed or the cause is not known.
    const std::string& GetLoadError() const { return m_loadError; }

private:
    struct Slot {
        CFrameSwap swap;
        PixelBlock images[3];
        FrameSet full;
        FrameSet visible;
        std::unique_ptr<CRenderModelBuilder> builder;
        CTransitionSide source;
        CEffect* effect = nullptr;  // the transition into this slot, a clone
        PixelBlock transition;      // the transition's output
        BYTE* transitionVisible = nullptr;
        int slideStart = 0;
        bool started = false;  // its layer runs a slide
        bool paused = false;   // stopped while nothing shows it
    };

    BOOL BuildTimeline(CAlbum* album, int first, int count, BOOL withEnds);
    BOOL Seek(int position, BOOL wait);
    BOOL Shift(int count, BOOL wait);
    // Loads slot j with its slide; the transition into it is rebuilt first
    // when incoming is set, the one out of it when outgoing is set.
    BOOL LoadSlot(int j, TimelineNode* slideNode, TimelineNode* incoming, BOOL wait);
    BOOL LoadCurrentSlot(BOOL incoming, BOOL outgoing, BOOL wait);
    BOOL LoadNextSlot(BOOL wait);
    BOOL LoadPrevSlot(BOOL wait);
    // The transition node leads from slot `from` into slot `to`.
    void BuildTransition(int to, int from, TimelineNode* node);
    void ReleaseEffect(int j);
    void ClearSlot(int j);
    BOOL SetupOverlay();
    BOOL DrawLogo(const std::string& path, int place);
    // Lays upper over *frame into the output block. Upper is clear outside
    // the rows of drawn (full-frame coordinates), where the frame is copied.
    BOOL Compose(const ImageView& upper, RECT drawn, ImageView** frame);
    // Runs the layers of the slots that the current node shows, and stops
    // the others so that they draw nothing while hidden.
    void PauseHiddenSlots(int shownA, int shownB);
    void StartCaptions();

    static TimelineNode* NextSlideNode(TimelineNode* n);
    static TimelineNode* PrevSlideNode(TimelineNode* n);

    int m_width, m_height;
    RECT m_visible;
    double m_pixelAspect;
    CTimerBase* m_clock;
    int m_totalFrames = 0;
    std::string m_logoPath;
    std::optional<AlbumLook> m_look;
    std::unique_ptr<CEffectMgr> m_effects;

    LListT<TimelineNode> m_nodes;
    std::vector<TimelineNode*> m_slideNodes;
    TimelineNode* m_currentNode = nullptr;
    IAssetLoader* m_loader = nullptr;

    int m_ringIndex = 0;
    TimelineNode* m_slotSlideNode = nullptr;
    Slot m_slots[3];

    // Captions.
    CFrameSwap m_captionSwap;
    PixelBlock m_captionImages[3];
    FrameSet m_captionFull;
    FrameSet m_captionVisible;
    std::unique_ptr<CAlbumTextBuilder> m_captions;

    int m_overlayOn = 0;
    PixelBlock m_overlay;
    RECT m_overlayDrawn{0, 0, 0, 0};  // the logo's pixels lie inside

    PixelBlock m_output;
    int m_outStride = 0;
    int m_loads = 0;
    std::string m_loadError;
};
