// The clock that times single blocks in the benchmarks. The thread's own processor-time clock
// would leave out the moments when the scheduler ran someone else, but on this kind of virtual
// machine each reading is a system call of several microseconds: more than a silent block
// costs, and counted in every block's time. The monotonic clock is read in user space for tens
// of nanoseconds; the worst block it sees may include a preemption, so a run is repeated and
// the lowest worst block of the repetitions counts (a periodic spike shows in every one).
#pragma once

#include <algorithm>
#include <chrono>

namespace trelmon::bench {

inline double blockClockNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The worst block of one run beside its mean.
class BlockTimes {
public:
    void add(double ns) {
        total_ += ns;
        worst_ = std::max(worst_, ns);
        ++count_;
    }
    double worst() const { return worst_; }
    double mean() const { return count_ > 0 ? total_ / static_cast<double>(count_) : 0.0; }
    double worstOverMean() const { return mean() > 0.0 ? worst_ / mean() : 0.0; }

private:
    double total_ = 0.0;
    double worst_ = 0.0;
    long long count_ = 0;
};

}  // namespace trelmon::bench
