// A periodic timer on a thread of its own, ticking at a fixed period of the monotonic clock. A
// tick that runs late is followed at once by the next; ticks never overlap.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace trelmon::paudio {

class PeriodicTimer {
public:
    using Tick = void (*)(void* user);

    PeriodicTimer() = default;
    ~PeriodicTimer() { stop(); }
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts ticking every periodNanos; false when it runs already or no thread can be made.
    bool start(std::int64_t periodNanos, Tick tick, void* user);
    // Returns once no tick runs any more. Called from inside a tick, it only ends the ticking.
    void stop();
    bool isRunning() const { return running_.load(); }

private:
    void run(std::int64_t periodNanos, Tick tick, void* user);

    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace trelmon::paudio
