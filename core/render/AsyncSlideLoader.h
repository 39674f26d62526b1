#pragma once

// Loads slides into a render model builder on a worker thread of its own,
// for callers that must not wait (the album director's ring moving on). The
// loader is a clock of its own with one event, used only to wake its
// worker; the builder's Reset with wait waits on it.
//
// The request lock guards only the pending request. A request that arrives
// while a load runs makes the worker run once more (the event's merged
// wake-ups), and then it takes the newest request: one not yet taken is
// replaced, never loaded.

#include <mutex>

#include "core/render/TimerBase.h"
#include "platform/win/Types.h"
#include "util/FrameSet.h"

class CRenderModelBuilder;
class CSlide;
class IAssetLoader;

class CAsyncSlideLoader : public CTimerBase, public ITimerEventProc {
public:
    // The builder and the frame set outlive the loader. The worker starts here.
    CAsyncSlideLoader(CRenderModelBuilder* builder, FrameSet* frames);
    ~CAsyncSlideLoader() override;

    void Request(CSlide* slide, IAssetLoader* loader, BOOL itemList, int slideStart);
    // On the worker: the load, then the layer started at the slide's first
    // frame; a failed load (or no slide) shows transparent black.
    void OnTimerEvent() override;

private:
    struct Pending {
        BOOL pending = FALSE;
        CSlide* slide = nullptr;
        IAssetLoader* loader = nullptr;
        BOOL itemList = FALSE;
        int slideStart = 0;
    };

    CRenderModelBuilder* m_builder;
    FrameSet* m_frames;
    CTimerEvent* m_event;
    std::mutex m_requestLock;
    Pending m_request;
};
