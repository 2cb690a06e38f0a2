#pragma once
// Ends the test program when a scope takes far longer than it ever should (a
// hang: lost wake-up, deadlock), so a fault fails fast instead of stalling.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(120))
        : m_what(std::move(what)), m_thread([this, limit] {
              std::unique_lock<std::mutex> guard(m_lock);
              if (!m_cond.wait_for(guard, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "watchdog: '%s' hung\n", m_what.c_str());
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace testsupport
