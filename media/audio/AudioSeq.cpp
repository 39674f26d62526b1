/*
 * Plays converters one after another or sums them on a timeline, delivering blocks of frames on
 * demand. A sequence tracks the index of the converter being read. A mix keeps an ordered list of
 * spans that do not overlap, each naming the inputs that sound in it, plus the current span and an
 * offset into it. Adding sources builds these structures, Open rewinds to frame 0, and Read
 * continues from wherever the last Seek or Read stopped. Adding to a mix can drop its current
 * span, so Open or Seek must come before the next Read.
 */
#include "media/audio/AudioSeq.h"

#include <algorithm>
#include <cstring>

#include "Simdora/CPU.h"

namespace {

// Opens every converter; one that fails plays silence of its length and
// format instead. True when at least one opened.
template <class Converters, class Silences>
bool OpenAll(Converters& converters, Silences& silences) {
    // Stays false with no converters at all, so opening an empty sequence or mix fails.
    bool any = false;
    for (auto& conv : converters) {
        if (conv->Open()) {
            any = true;
            continue;
        }
        // The length has to be asked for before RemoveAllSources takes the source away; an endless
        // input (negative length) gets a silence of 0 frames.
        auto silence =
            std::make_unique<CAudioSilence>(std::max<std::int64_t>(conv->GetLength(), 0));
        conv->RemoveAllSources();
        conv->AddSource(silence.get());
        conv->Open();
        // The converter holds only a raw pointer; moving the unique_ptr leaves the silence at the
        // same address.
        silences.push_back(std::move(silence));
    }
    return any;
}

}  // namespace

// ---- CAudioSeq

CAudioSeq::~CAudioSeq() {
    // Members die in reverse order of declaration, silences before converters, so the converters
    // are emptied here while the silences they may point to still exist.
    Clear();
}

void CAudioSeq::AddSource(IAudioSrc* source) {
    auto conv = std::make_unique<CAudioConvert>(m_rate, m_channels, m_bits);
    conv->AddSource(source);
    m_converters.push_back(std::move(conv));
    m_current = 0;
}

void CAudioSeq::Clear() {
    for (auto& conv : m_converters)
        conv->Close();
    m_converters.clear();
    m_silences.clear();
    m_current = 0;
    m_seqPosition = 0;
}

BOOL CAudioSeq::Open() {
    if (!OpenAll(m_converters, m_silences))
        return FALSE;
    Seek(0, 0);
    return TRUE;
}

void CAudioSeq::Close() {
    for (auto& conv : m_converters)
        conv->Close();
    m_seqPosition = 0;
}

void CAudioSeq::SetFormat(int rate, int channels, int bits) {
    CAudioConvert::SetFormat(rate, channels, bits);
    for (auto& conv : m_converters)
        conv->SetFormat(rate, channels, bits);
}

// Endless inputs count as 0 frames here, and Seek passes over them for the same reason.
std::int64_t CAudioSeq::GetLength() {
    std::int64_t total = 0;
    for (auto& conv : m_converters)
        total += std::max<std::int64_t>(conv->GetLength(), 0);
    return total;
}

// Finds the converter that contains the target. With lengths 100 and 50, target 120 skips the
// first (start becomes 100) and seeks the second to 20. A target at or past the end is cut to the
// total, which lies in no converter, so the result is -1 and the current place is kept.
std::int64_t CAudioSeq::Seek(std::int64_t pos, int origin) {
    const std::int64_t total = GetLength();
    std::int64_t target = pos;
    if (origin == 2)
        target = m_seqPosition + pos;
    else if (origin == 1)
        target = total + pos;
    target = std::min(target, total);
    if (target < 0)
        target = 0;
    std::int64_t start = 0;
    for (std::size_t i = 0; i < m_converters.size(); ++i) {
        const std::int64_t len = std::max<std::int64_t>(m_converters[i]->GetLength(), 0);
        // Strictly greater: a target on a boundary belongs to the next converter, and empty ones
        // are skipped.
        if (len > target - start) {
            std::int64_t r = m_converters[i]->Seek(target - start, 0);
            if (r < 0)
                return -1;
            m_current = i;
            m_seqPosition = start + r;
            return m_seqPosition;
        }
        start += len;
    }
    return -1;
}

std::uint8_t* CAudioSeq::Read(int* count) {
    if (m_current >= m_converters.size() || *count < 1) {
        *count = 0;
        return nullptr;
    }
    const int wanted = *count;
    int got = wanted;
    std::uint8_t* data = m_converters[m_current]->Read(&got);
    // A full block is passed on without copying, so it lives in the converter's buffer, not in
    // m_buffer.
    if (data && got == wanted) {
        m_seqPosition += wanted;
        return data;
    }
    const int align = GetBlockAlign();
    m_buffer.resize(static_cast<std::size_t>(wanted) * align);
    int gathered = 0;
    if (data && got > 0) {
        std::memcpy(m_buffer.data(), data, static_cast<std::size_t>(got) * align);
        gathered = got;
    }
    // A converter is read until it delivers nothing, then the next one starts.
    bool exhausted = !data || got < 1;
    while (gathered < wanted) {
        if (exhausted) {
            if (m_current + 1 >= m_converters.size())
                break;
            ++m_current;
            // The next converter may have been read in an earlier pass, so it is rewound before
            // use.
            m_converters[m_current]->Seek(0, 0);
        }
        int n = wanted - gathered;
        std::uint8_t* d = m_converters[m_current]->Read(&n);
        if (!d || n < 1) {
            // Only an empty read ends a converter, not a short one. Wanting 100 and getting 30,
            // then nothing, the loop moves on and asks the next converter for 70.
            exhausted = true;
            continue;
        }
        exhausted = false;
        std::memcpy(m_buffer.data() + static_cast<std::size_t>(gathered) * align, d,
                    static_cast<std::size_t>(n) * align);
        gathered += n;
    }
    *count = gathered;
    m_seqPosition += gathered;
    return gathered > 0 ? m_buffer.data() : nullptr;
}

// ---- CAudioMix

CAudioMix::~CAudioMix() {
    Clear();
}

void CAudioMix::Clear() {
    for (auto& conv : m_converters)
        conv->Close();
    // The spans hold raw pointers to the converters, so they go first; m_segment is reset because
    // clearing invalidates an iterator to a span.
    m_timeline.clear();
    m_segment = m_timeline.end();
    m_offset = 0;
    m_converters.clear();
    m_silences.clear();
}

// Cuts the span that strictly contains the point, so that no span crosses it; a point on a
// boundary or in a gap changes nothing. Cutting 0-100 at 40 gives 0-40 and 40-100, with the input
// positions in the tail 40 higher.
void CAudioMix::SplitAt(std::int64_t point) {
    for (auto it = m_timeline.begin(); it != m_timeline.end(); ++it) {
        if (point > it->m_start && point < it->m_end) {
            CAudioMixInt tail;
            tail.m_start = point;
            tail.m_end = it->m_end;
            for (const auto& e : it->m_entries)
                tail.m_entries.push_back({e.input, e.position + (point - it->m_start)});
            it->m_end = point;
            m_timeline.insert(std::next(it), std::move(tail));
            return;
        }
    }
}

// Places the source on the timeline. With a span 0-100 present, an input of 100 frames starting at
// 50 splits it into 0-50 and 50-100, joins the second at position 0, and gets a new span 100-150
// at position 50.
void CAudioMix::AddSourceAt(IAudioSrc* source, double startSeconds) {
    auto owned = std::make_unique<CAudioConvert>(m_rate, m_channels, m_bits);
    CAudioConvert* conv = owned.get();
    conv->AddSource(source);
    m_converters.push_back(std::move(owned));
    const std::int64_t s = static_cast<std::int64_t>(m_rate * startSeconds + 0.5);
    const std::int64_t len = conv->GetLength();
    // Endless or empty inputs have no span to place.
    if (len <= 0)
        return;
    const std::int64_t e = s + len;
    // After both cuts each existing span lies wholly inside or wholly outside s to e, so the loop
    // below can add the input to whole spans.
    SplitAt(s);
    SplitAt(e);
    auto it = m_timeline.begin();
    while (it != m_timeline.end() && it->m_end <= s)
        ++it;
    std::int64_t cursor = s;
    while (cursor < e) {
        if (it != m_timeline.end() && it->m_start <= cursor) {
            // A segment inside the span: the new input goes in front.
            it->m_entries.insert(it->m_entries.begin(), {conv, it->m_start - s});
            cursor = it->m_end;
            ++it;
        } else {
            CAudioMixInt part;
            part.m_start = cursor;
            part.m_end = it != m_timeline.end() ? std::min(it->m_start, e) : e;
            part.m_entries.push_back({conv, cursor - s});
            cursor = part.m_end;
            // Inserting into a list leaves the iterator valid: it still points to the span after
            // the filled gap.
            m_timeline.insert(it, std::move(part));
        }
    }
    m_segment = m_timeline.end();
}

BOOL CAudioMix::Open() {
    if (!OpenAll(m_converters, m_silences))
        return FALSE;
    Seek(0, 0);
    return TRUE;
}

void CAudioMix::Close() {
    for (auto& conv : m_converters)
        conv->Close();
    m_segment = m_timeline.end();
    m_offset = 0;
}

void CAudioMix::SetFormat(int rate, int channels, int bits) {
    // Taken before the base call, which may replace m_rate; the timeline counts frames and must be
    // rescaled from the old rate.
    const int oldRate = m_rate;
    CAudioConvert::SetFormat(rate, channels, bits);
    for (auto& conv : m_converters)
        conv->SetFormat(rate, channels, bits);
    if (oldRate != rate && oldRate > 0) {
        // Equal values scale to equal results, so spans that touched still touch. From 44100 to
        // 48000, frame 22050 becomes 24000.
        auto scale = [&](std::int64_t v) {
            return static_cast<std::int64_t>(static_cast<double>(v) / oldRate * rate + 0.5);
        };
        for (auto& seg : m_timeline) {
            seg.m_start = scale(seg.m_start);
            seg.m_end = scale(seg.m_end);
            for (auto& e : seg.m_entries)
                e.position = scale(e.position);
        }
    }
}

std::int64_t CAudioMix::GetLength() {
    return m_timeline.empty() ? 0 : m_timeline.back().m_end;
}

std::int64_t CAudioMix::GetPosition() {
    if (m_segment == m_timeline.end())
        return GetLength();
    return m_segment->m_start + m_offset;
}

std::int64_t CAudioMix::Seek(std::int64_t pos, int origin) {
    std::int64_t target = pos;
    if (origin == 2)
        target = GetPosition() + pos;
    else if (origin == 1)
        target = GetLength() + pos;
    m_segment = m_timeline.begin();
    while (m_segment != m_timeline.end() && m_segment->m_end <= target)
        ++m_segment;
    if (m_segment == m_timeline.end()) {
        m_offset = 0;
        return GetLength();
    }
    // Negative when the target lies in the gap before this span: start 100 and target 70 give -30.
    // The inputs then wait at their positions for the span's start, and Read delivers the 30
    // silent frames first.
    m_offset = target - m_segment->m_start;
    for (auto& e : m_segment->m_entries)
        e.input->Seek(e.position + std::max<std::int64_t>(m_offset, 0), 0);
    return m_segment->m_start + m_offset;
}

std::uint8_t* CAudioMix::Read(int* count) {
    if (m_segment == m_timeline.end() || *count < 1) {
        *count = 0;
        return nullptr;
    }
    const int align = GetBlockAlign();
    const bool wide = m_bits == 16;
    const bool narrow = m_bits == 8;
    // Zeroed because inputs are added onto it and gaps are skipped without writing.
    m_buffer.assign(static_cast<std::size_t>(*count) * align, 0);
    std::int64_t delivered = 0;
    std::int64_t remaining = *count;
    std::uint8_t* cursor = m_buffer.data();
    while (remaining > 0 && m_segment != m_timeline.end()) {
        if (m_offset < 0) {
            // The rest of the request fits in the gap: offset -30 with 20 wanted becomes -10.
            if (remaining <= -m_offset) {
                m_offset += remaining;
                delivered += remaining;
                break;
            }
            cursor += static_cast<std::size_t>(-m_offset) * align;
            // The offset is negative, so this lowers remaining and the next line raises delivered:
            // 50 wanted at -30 leaves 20.
            remaining += m_offset;
            delivered -= m_offset;
            m_offset = 0;
        }
        const std::int64_t n =
            std::min(remaining, m_segment->m_end - m_segment->m_start - m_offset);
        std::int64_t t = 0;
        if (wide || narrow) {
            for (auto& e : m_segment->m_entries) {
                std::int64_t k = 0;
                // Read until the span is filled or the input has nothing more.
                while (k < n) {
                    int want = static_cast<int>(n - k);
                    const std::uint8_t* d = e.input->Read(&want);
                    if (!d || want < 1)
                        break;
                    std::uint8_t* at = cursor + static_cast<std::size_t>(k) * align;
                    const int samples = want * m_channels;
                    if (wide) {
                        CCPU::ippsAdd_16s_I(reinterpret_cast<const Ipp16s*>(d),
                                            reinterpret_cast<Ipp16s*>(at), samples);
                    } else {
                        // Made signed in a copy: an input may hand out the same
                        // buffer again without filling it (a silence does).
                        m_signed.assign(d, d + samples);
                        // Flipping the top bit maps unsigned 0x80 to 0, 0xFF to 127 and 0 to -128,
                        // so sums are centred on zero; 100 + 100 is then clamped to 127.
                        CCPU::ippsXorC_8u_I(0x80, m_signed.data(), samples);
                        for (int i = 0; i < samples; ++i) {
                            const int v = static_cast<std::int8_t>(at[i]) +
                                          static_cast<std::int8_t>(m_signed[i]);
                            at[i] = static_cast<std::uint8_t>(
                                static_cast<std::int8_t>(std::clamp(v, -128, 127)));
                        }
                    }
                    k += want;
                }
                // The longest input decides the advance; shorter ones leave silence behind them.
                t = std::max(t, k);
            }
        }
        // Nothing was delivered, so the rest of the span passes as silence and the loop cannot
        // stall.
        if (t == 0)
            t = n;
        m_offset += t;
        delivered += t;
        remaining -= t;
        if (remaining > 0) {
            // Seeking to the current position enters the next span and places its inputs. If the
            // last Read stopped exactly at a span's end, n is 0 here and this call moves on.
            Seek(0, 2);
            cursor += static_cast<std::size_t>(t) * align;
        }
    }
    // Gaps and inputs that delivered nothing are signed zeros too.
    if (narrow && delivered > 0)
        CCPU::ippsXorC_8u_I(0x80, m_buffer.data(), static_cast<int>(delivered * m_channels));
    *count = static_cast<int>(delivered);
    return delivered > 0 ? m_buffer.data() : nullptr;
}
