#include "media/video/QtVidDecoder.h"

#include "util/FileUtil.h"

using pixvane::media::VideoFileReader;

namespace {

// Forward requests of up to this many frames step instead of seeking.
constexpr int kStepWindow = 9;

}  // namespace

PLQtVidDecoder::PLQtVidDecoder(int makeSurface) : m_bMakeSurface(makeSurface) {}
PLQtVidDecoder::~PLQtVidDecoder() {
    Close();
}

void PLQtVidDecoder::Close() {
    PLVidDecoder::Close();
    m_pMovie.reset();
    m_bSurface = false;
    m_FrameRate = m_Duration = 0.0;
    m_FrameCount = m_bHasAudio = m_Current = 0;
}

void PLQtVidDecoder::Open(PLDataSource* source) {
    Close();
    const std::string name = source ? source->GetName() : "";
    if (source)
        source->Close();
    if (name.empty())
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "Empty Filename");

    // A file that cannot be read fails as the movie file; one that reads
    // but holds no movie fails as the movie.
    if (!IsFileReadable(name))
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "QuickTime: OpenMovieFile error");
    auto movie = std::make_unique<VideoFileReader>();
    if (!movie->Open(name))
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "QuickTime: NewMovieFromFile error");
    m_bHasAudio = movie->HasEnabledAudio() ? 1 : 0;
    m_Duration = movie->Duration();
    m_FrameCount = movie->HasVideo() ? movie->FrameCount() : 0;
    m_FrameRate = m_Duration > 0 ? m_FrameCount / m_Duration : 0.0;
    m_bSurface = m_bMakeSurface && movie->HasVideo();

    PLBmpInfo info;
    info.m_Width = movie->SourceWidth();
    info.m_Height = movie->SourceHeight();
    info.m_bpp = 32;
    SetBmpInfo(info);
    m_pMovie = std::move(movie);
    m_Current = 0;
}

void PLQtVidDecoder::GetImage(PLBmp& bmp) {
    getVideoImage(bmp);
}

const std::uint8_t* PLQtVidDecoder::GetFrame(int index, int* pitch) {
    if (!m_pMovie || !m_bSurface || index < 0 || index >= m_FrameCount)
        return nullptr;
    const int n = index - m_Current;
    if (n >= 1 && n <= kStepWindow) {
        // A failed step is not repeated; the frame the movie shows goes out.
        m_pMovie->StepTo(index);
        m_Current = index;
    } else if (n != 0) {
        if (!m_pMovie->SeekTo(index))
            return nullptr;
        m_Current = index;
    }
    // Draw the frame at the movie's time when nothing is on the surface yet.
    int stride = 0;
    const std::uint8_t* pixels = m_pMovie->Pixels(stride);
    if (m_pMovie->Current() < 0 || (m_pMovie->Current() < m_Current && m_Current < m_FrameCount)) {
        pixels = m_pMovie->GetFrame(m_Current, stride);
        if (!pixels)
            pixels = m_pMovie->Pixels(stride);
    }
    if (!pixels)
        return nullptr;
    if (pitch)
        *pitch = stride;
    return pixels;
}

const std::uint8_t* PLQtVidDecoder::GetFrameAtTime(double seconds, int* pitch) {
    if (m_Duration <= 0)
        return nullptr;
    return GetFrame(static_cast<int>(seconds * m_FrameCount / m_Duration + 0.5), pitch);
}
