#include "export/batch_runner.h"

#include "platform/codec.h"
#include "platform/large_buffer_reuse.h"
#include "platform/memory_budget.h"
#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace k58 {

int BatchRunner::defaultWidth() { return batchWidth(); }

void BatchRunner::run(std::size_t count, const std::function<std::uint64_t(std::size_t)>& bytes,
                      const std::function<void(std::size_t)>& work, int width, std::uint64_t budget) {
    if (count == 0) return;
    if (budget == 0) budget = memoryBudget();
    // A finished photo's full-size buffers go to the next photo of its size: a sixteenth of
    // the budget, a few frames of a large photo, is kept at most.
    const std::uint64_t keep = budget / 16;
    LargeBufferReuse reuse(keep);
    const int threads = int(std::min<std::size_t>(count, std::size_t(std::max(1, width))));
    std::mutex lock;
    std::condition_variable freed;
    std::uint64_t claimed = 0;
    int running = 0;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < count;) {
            const std::uint64_t need = bytes ? bytes(i) : 0;
            {
                std::unique_lock guard(lock);
                freed.wait(guard, [&] { return running == 0 || claimed + need <= budget; });
                claimed += need;
                ++running;
            }
            work(i);
            int left;
            {
                std::lock_guard guard(lock);
                claimed -= need;
                left = --running;
            }
            freed.notify_all();
            // Once every photo has started, what is kept shrinks with the photos still running:
            // it is freed here, beside their work, not all at once at the end while cores idle.
            if (next >= count) reuse.narrow(std::size_t(keep / std::uint64_t(threads) * std::uint64_t(left)));
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

std::uint64_t BatchRunner::photoBytes(const std::filesystem::path& file) {
    // A float RGBA working copy, its source and one buffer a stage writes, with the 8-bit
    // output beside them.
    constexpr std::uint64_t perPixel = 3 * 16 + 4;
    try {
        if (isRawFileName(file)) {
            if (auto info = readRawInfo(file, false)) return std::uint64_t(info->nativeSize.pixelCount()) * perPixel;
        } else if (auto info = readImageInfo(file)) {
            return std::uint64_t(info->storedSize.pixelCount()) * perPixel;
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace k58
