/*
 * Wraps a video reader chosen by file extension. Readers register factories in a process-wide
 * table guarded by a mutex, which has to happen before a file of their kind is opened. Open makes
 * and opens the reader, and the frame and property calls are then forwarded to it; without a
 * reader they give null, zero or false.
 */
#include "media/picture/AnyVidDecoder.h"

#include <array>
#include <mutex>

#include "util/FileUtil.h"

namespace {

// Function-local statics exist from the first call on, so a reader can register even while other
// globals are still being initialised.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::array<PLAnyVidDecoder::Factory, PL_VID_KINDS>& registry() {
    static std::array<PLAnyVidDecoder::Factory, PL_VID_KINDS> factories;
    return factories;
}

}  // namespace

void PLAnyVidDecoder::RegisterReader(PLVidReaderKind kind, Factory factory) {
    std::lock_guard lock(registryLock());
    registry()[kind] = std::move(factory);
}

PLVidReaderKind PLAnyVidDecoder::KindForPath(const char* path) {
    if (IsExtensionInList(path, "mov;mp4;m4v;3gp"))
        return PL_VID_QUICKTIME;
    if (IsExtensionInList(path, "mpg;mpeg"))
        return PL_VID_MPEG;
    // The catch-all: an unlisted extension, or none, ends here.
    return PL_VID_DIRECTSHOW;
}

PLAnyVidDecoder::~PLAnyVidDecoder() = default;

void PLAnyVidDecoder::Open(PLDataSource* source) {
    Close();
    const std::string name = source ? source->GetName() : "";
    if (name.empty())
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "Empty Filename");
    // The factory is copied under the lock and called outside it, so a slow factory, or one that
    // registers a reader itself, does not block on the table.
    Factory factory;
    {
        std::lock_guard lock(registryLock());
        factory = registry()[KindForPath(name.c_str())];
    }
    // A QuickTime-format file is never handed to another reader.
    std::unique_ptr<PLVidDecoder> inner = factory ? factory() : nullptr;
    // Covers both a kind nobody registered and a factory that gave null.
    if (!inner)
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "Cannot load QuickTime or DirectX decoder.");
    inner->SetRequestedSize(m_RequestedWidth, m_RequestedHeight);
    inner->Open(source);
    // Kept only after a successful Open; if that raises, the local pointer destroys the reader and
    // this object stays closed.
    m_pInner = std::move(inner);
    SetBmpInfo(m_pInner->GetBmpInfo());
}

void PLAnyVidDecoder::Close() {
    PLVidDecoder::Close();
    if (m_pInner)
        m_pInner->Close();
    m_pInner.reset();
}

void PLAnyVidDecoder::GetImage(PLBmp& bmp) {
    getVideoImage(bmp);
}

const std::uint8_t* PLAnyVidDecoder::GetFrameAtTime(double seconds, int* pitch) {
    return m_pInner ? m_pInner->GetFrameAtTime(seconds, pitch) : nullptr;
}
const std::uint8_t* PLAnyVidDecoder::GetFrame(int index, int* pitch) {
    return m_pInner ? m_pInner->GetFrame(index, pitch) : nullptr;
}
double PLAnyVidDecoder::GetFrameRate() {
    return m_pInner ? m_pInner->GetFrameRate() : 0.0;
}
double PLAnyVidDecoder::GetDuration() {
    return m_pInner ? m_pInner->GetDuration() : 0.0;
}
int PLAnyVidDecoder::HasAudio() {
    return m_pInner ? m_pInner->HasAudio() : 0;
}
int PLAnyVidDecoder::GetFrameCount() {
    return m_pInner ? m_pInner->GetFrameCount() : 0;
}
bool PLAnyVidDecoder::GetAspectRatio(double* x, double* y) {
    return m_pInner && m_pInner->GetAspectRatio(x, y);
}
