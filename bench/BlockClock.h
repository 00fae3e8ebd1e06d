// The clock that times single blocks in the benchmarks. The thread's own processor-time clock
// would leave out the moments when the scheduler ran someone else, but on this kind of virtual
// machine each reading is a system call of several microseconds: more than a silent block
// costs, and counted in every block's time. The monotonic clock is read in user space for tens
// of nanoseconds; the worst block it sees may include a preemption, so a run is repeated and
// each block is taken at its fastest over the repetitions (RepeatedBlocks).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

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

// Each block's time by its number, at its fastest over the repetitions of a scenario. Every
// repetition renders the same blocks, so a block that is slow in all of them (a table rebuild,
// a burst of coefficients, an allocation) is slow by itself, while a preemption or a page fault
// hits one repetition's block only.
class RepeatedBlocks {
public:
    // Before a repetition's timed loop: room for its blocks, so that none is allocated inside.
    void beginRun(std::size_t expectedBlocks) {
        current_.clear();
        current_.reserve(expectedBlocks);
    }
    void add(double ns) { current_.push_back(ns); }
    void endRun() {
        if (lowest_.size() < current_.size()) {
            lowest_.resize(current_.size(), 0.0);
            runs_.resize(current_.size(), 0);
        }
        for (std::size_t i = 0; i < current_.size(); ++i) {
            lowest_[i] = runs_[i] == 0 ? current_[i] : std::min(lowest_[i], current_[i]);
            ++runs_[i];
        }
    }
    // Over the blocks that at least `repetitions` repetitions rendered: the worst of the
    // fastest times, and their mean.
    double worst(int repetitions) const {
        const std::size_t block = worstBlock(repetitions);
        return block < lowest_.size() ? lowest_[block] : 0.0;
    }
    // Which block that is: a spike at the same block of every scenario points at what the
    // instrument does then (the first blocks after a note, a rebuild on a schedule).
    std::size_t worstBlock(int repetitions) const {
        std::size_t worst = lowest_.size();
        for (std::size_t i = 0; i < lowest_.size(); ++i)
            if (runs_[i] >= repetitions && (worst == lowest_.size() || lowest_[i] > lowest_[worst])) worst = i;
        return worst;
    }
    double mean(int repetitions) const {
        double total = 0.0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < lowest_.size(); ++i)
            if (runs_[i] >= repetitions) {
                total += lowest_[i];
                ++count;
            }
        return count > 0 ? total / static_cast<double>(count) : 0.0;
    }

private:
    std::vector<double> current_;
    std::vector<double> lowest_;
    std::vector<int> runs_;
};

}  // namespace trelmon::bench
