#include "PeriodicTimer.h"

#include <time.h>

#include <cerrno>

namespace trelmon::paudio {

bool PeriodicTimer::start(std::int64_t periodNanos, Tick tick, void* user) {
    if (running_ || thread_.joinable() || periodNanos <= 0 || !tick) return false;
    running_ = true;
    try {
        thread_ = std::thread([=, this] { run(periodNanos, tick, user); });
    } catch (...) {
        running_ = false;
        return false;
    }
    return true;
}

void PeriodicTimer::stop() {
    running_ = false;
    if (!thread_.joinable()) return;
    // A tick that stops its own timer ends the ticking; the thread is joined by the next stop
    // from elsewhere.
    if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeriodicTimer::run(std::int64_t periodNanos, Tick tick, void* user) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (running_.load()) {
        tick(user);
        next.tv_nsec += static_cast<long>(periodNanos % 1000000000LL);
        next.tv_sec += static_cast<time_t>(periodNanos / 1000000000LL);
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // After a long stall, start counting again from now rather than catching up in a burst.
        if (now.tv_sec > next.tv_sec + 1) next = now;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
}

}  // namespace trelmon::paudio
