#include "platform/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace k58 {

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& fn, int maxConcurrency) {
    if (count == 0) return;
    if (maxConcurrency == 1 || count == 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    auto run = [&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) fn(i);
            },
            tbb::simple_partitioner());
    };
    if (maxConcurrency > 1) {
        tbb::task_arena arena(maxConcurrency);
        arena.execute(run);
    } else {
        run();
    }
}

void parallelForInBackground(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    static tbb::task_arena background(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
    background.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) fn(i);
            },
            tbb::simple_partitioner());
    });
}

}  // namespace k58
