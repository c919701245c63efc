#pragma once
// Concurrent-perform loops: run a function once per index on a worker pool and return when
// every iteration has finished.
#include <cstddef>
#include <functional>

namespace k58 {

// Calls fn(i) for every i in 0…count − 1, spread over the pool, each index its own task (the
// loops this serves have from a few dozen to a few thousand iterations of tens of
// microseconds or more, such as one row or slice of a colour cube).
// maxConcurrency > 0 caps the number of threads taking part; 1 runs every iteration on the
// calling thread in ascending order. An exception thrown by fn reaches the caller once the
// loop has stopped.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& fn, int maxConcurrency = 0);
// The same for background work: the pool's threads take other parallel work first (a render
// the window waits for), this loop's and what it runs in parallel inside only when idle.
void parallelForInBackground(std::size_t count, const std::function<void(std::size_t)>& fn);

}  // namespace k58
