// The silent device: a clock thread moves the play cursor at the sample rate.

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "platform/sound/SoundOutput.h"

namespace pixvane::sound::detail {
namespace {

// Fine enough for a play cursor read four times a second or per video frame.
constexpr auto kPeriod = std::chrono::milliseconds(5);

class SilentOutput final : public SoundOutput {
public:
    explicit SilentOutput(SoundRing& ring) : m_ring(ring) {}
    ~SilentOutput() override { Stop(); }

    bool Start() override {
        if (m_thread.joinable())
            return true;
        {
            std::lock_guard lock(m_mutex);
            m_stop = false;
        }
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void Stop() override {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    // The cursor follows the time since Start, so late wake-ups never make
    // the sound run slow.
    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const std::int64_t rate = m_ring.Format().nSamplesPerSec;
        std::int64_t pulled = 0;
        std::vector<std::uint8_t> scratch;
        auto next = start;
        std::unique_lock lock(m_mutex);
        for (;;) {
            next += kPeriod;
            if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                break;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            const std::int64_t due = elapsed.count() * rate / 1000000;
            const auto frames = static_cast<std::size_t>(due - pulled);
            pulled = due;
            lock.unlock();
            scratch.resize(frames * m_ring.Format().nBlockAlign);
            m_ring.Pull(scratch.data(), frames);
            lock.lock();
        }
    }

    SoundRing& m_ring;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSilentOutput(SoundRing& ring) {
    return std::make_unique<SilentOutput>(ring);
}

}  // namespace pixvane::sound::detail
