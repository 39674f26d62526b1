/*
 * Passes the newest slide request from the calling thread to a worker, which loads it and starts
 * the builder's layer, or commits a cleared frame.
 */
#include "core/render/AsyncSlideLoader.h"

#include "core/render/RenderModelBuilder.h"

CAsyncSlideLoader::CAsyncSlideLoader(CRenderModelBuilder* builder, FrameSet* frames)
    : CTimerBase(0, 0), m_builder(builder), m_frames(frames), m_event(AddEvent()) {
    if (m_event) {
        // Started in the constructor's body, once the lock and the pending request that the worker
        // uses exist.
        m_event->SetProc(this);
        m_event->Start();
    }
}

CAsyncSlideLoader::~CAsyncSlideLoader() {
    if (m_event)
        DeleteEvent(m_event);  // the worker ends after its load in progress
    m_event = nullptr;
}

void CAsyncSlideLoader::Request(CSlide* slide, IAssetLoader* loader, BOOL itemList,
                                int slideStart) {
    {
        std::lock_guard lock(m_requestLock);
        m_request = Pending{TRUE, slide, loader, itemList, slideStart};
    }
    // Fired after the request is stored and the lock released, so the woken worker finds it.
    FireAll(FALSE);
}

void CAsyncSlideLoader::OnTimerEvent() {
    Pending request;
    {
        std::lock_guard lock(m_requestLock);
        // Copied out so that the slow load runs without the lock and Request need not wait for it.
        request = m_request;
        m_request.pending = FALSE;
    }
    if (!request.pending)
        return;
    // Never waits for its own worker: that is this thread.
    const BOOL loaded =
        m_builder->LoadSlide(request.slide, request.loader, request.itemList, TRUE, FALSE);
    if (loaded && request.slide) {
        m_builder->Start(request.slideStart);
        return;
    }
    m_frames->ClearBack(0);
    m_frames->Commit();
}
