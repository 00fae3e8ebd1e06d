// The copies of the program record that effGetChunk hands out. A host reads the bytes after the
// call has returned, and hosts ask from several threads (a project save on one, an undo snapshot
// on another), so each calling thread gets a buffer of its own at an address that stays the same
// for that thread: its copy stays whole until the same thread asks again. A thread's buffer is
// freed when the thread ends or when the plug-in goes, whichever comes first.
#pragma once

#include <cstddef>
#include <memory>

namespace trelmon {

class ChunkCopies {
public:
    explicit ChunkCopies(std::size_t bytes);
    ~ChunkCopies();
    ChunkCopies(const ChunkCopies&) = delete;
    ChunkCopies& operator=(const ChunkCopies&) = delete;

    // The calling thread's buffer; none when it cannot be allocated.
    unsigned char* forThisThread();
    // How many threads hold a buffer now.
    std::size_t threadCount() const;

    struct Registry;

private:
    std::shared_ptr<Registry> registry_;
};

}  // namespace trelmon
