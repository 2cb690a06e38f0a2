#pragma once
// The open-file counter of a driver: files raise it when they are made and
// lower it when they end, on any thread.
//
// A driver taken out of service while files of it are still open is handed
// over to its counter: the end of its last file then calls the given function
// with the owner and the driver (the mount manager ends the driver there).
// The count and the hand-over share one atomic word, so exactly one side ends
// the driver: the last file, or the caller of hand_over when no file is open
// any more.

#include <atomic>
#include <cstdint>

namespace kovfs {

class IDriver;

class OpenCounter {
public:
    // Ends a handed-over driver whose last file has ended; owner as last set.
    using LastClose = void (*)(void* owner, IDriver* driver) noexcept;

    OpenCounter() noexcept = default;
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    void opened() noexcept { m_state.fetch_add(1, std::memory_order_acq_rel); }
    // After the decrement the counter (and its driver) may be gone, unless
    // this was the last file of a handed-over driver.
    void closed() noexcept {
        if (m_state.fetch_sub(1, std::memory_order_acq_rel) != kHandedOver + 1) return;
        m_last_close(m_owner.load(std::memory_order_acquire), m_driver);
    }
    // The number of files open.
    std::int64_t count() const noexcept { return m_state.load(std::memory_order_acquire) & ~kHandedOver; }
    bool any_open() const noexcept { return count() != 0; }

    // Hands driver over to its files: the end of the last one calls
    // last_close(owner, driver). False, and nothing handed over, when no
    // file is open: the caller ends the driver itself. Called once.
    bool hand_over(IDriver* driver, LastClose last_close, void* owner) noexcept {
        m_driver = driver;
        m_last_close = last_close;
        m_owner.store(owner, std::memory_order_release);
        std::int64_t state = m_state.load(std::memory_order_acquire);
        while (state != 0) {
            if (m_state.compare_exchange_weak(state, state | kHandedOver, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                return true;
        }
        return false;
    }
    // The owner passed to last_close from now on (for a handed-over driver
    // whose owner ends before its files).
    void set_owner(void* owner) noexcept { m_owner.store(owner, std::memory_order_release); }

private:
    static constexpr std::int64_t kHandedOver = std::int64_t(1) << 62;

    std::atomic<std::int64_t> m_state{0};
    std::atomic<void*> m_owner{nullptr};
    IDriver* m_driver = nullptr;
    LastClose m_last_close = nullptr;
};

}  // namespace kovfs
