#pragma once
#include <cstddef>

namespace k58 {

// While one is alive, pixel buffers too large for the pool that are freed are kept, up to
// `bytes` in all, for the next buffer of the same size, and what is kept goes when the last
// one ends. For a batch of photos of one size: the pages of a fresh full-size frame are
// zeroed by the system on first touch, which costs about as much as decoding into it.
class LargeBufferReuse {
public:
    explicit LargeBufferReuse(std::size_t bytes);
    ~LargeBufferReuse();
    LargeBufferReuse(const LargeBufferReuse&) = delete;
    LargeBufferReuse& operator=(const LargeBufferReuse&) = delete;

    // Allows at most `bytes` from now on (never more than before), freeing on the caller's
    // thread the oldest kept beyond what the live reuses still allow.
    void narrow(std::size_t bytes);

    static std::size_t keptBytes();
    // Whether one is alive: a batch runs, and what one photo frees the next takes again.
    static bool active();

private:
    std::size_t allows_;  // in floats
};

// An encoder's whole-picture scratch bytes (a cutout's 8-bit samples, its filtered rows, its
// deflated stream): while a reuse lives, one freed is kept with the frames for the next file
// of its size, whose pages are then not cleared by the system again. Outside a batch, plain
// memory. What `takeBatchBytes` gives goes back through `giveBatchBytes` with its size.
void* takeBatchBytes(std::size_t bytes);
void giveBatchBytes(void* bytes, std::size_t size) noexcept;

}  // namespace k58
