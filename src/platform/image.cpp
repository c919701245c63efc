#include "platform/image.h"
#include "platform/large_buffer_reuse.h"
#include "platform/parallel.h"
#include "platform/reading_kernel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <mutex>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/partitioner.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace k58 {

bool largePageAdviceCannotStall(std::string_view defragSetting) {
    const auto open = defragSetting.find('[');
    const auto close = defragSetting.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    const std::string_view mode = defragSetting.substr(open + 1, close - open - 1);
    return mode == "defer" || mode == "never";
}

void adviseLargePages(void* data, std::size_t bytes) {
    // Under the other defrag modes an advised fault compacts memory on the spot: seconds of
    // system time for an export's buffers, far more than the 4 KB faults it would spare.
    static const bool advise = [] {
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/defrag");
        std::string setting;
        std::getline(in, setting);
        return largePageAdviceCannotStall(setting);
    }();
    if (!advise) return;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (data && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

struct FreeFloats {
    std::size_t mapped = 0;  // the bytes mapped for the buffer alone; 0 when it came from malloc
    void operator()(float* p) const {
        if (mapped)
            ::munmap(p, mapped);
        else
            std::free(p);
    }
};
using Floats = std::unique_ptr<float[], FreeFloats>;

// Large buffers go on 2 MB pages where the system allows it: first touch then faults once
// per 2 MB instead of once per 4 KB, which otherwise costs more than a pass of work. With
// `ownMapping` a large buffer is mapped on its own, so that once freed it leaves the resident
// set at once: malloc's heaps keep freed blocks of a few megabytes, and grow when the sizes
// asked for vary, which is what a full-size render's band buffers do while the pool pauses.
Floats allocateFloats(std::size_t floats, bool ownMapping) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t bytes = std::max<std::size_t>(floats, 1) * sizeof(float);
    if (bytes >= 2 * kHuge) {
        const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        void* raw = ownMapping ? ::mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : MAP_FAILED;
        if (raw != MAP_FAILED) {
            // Aligned to 2 MB; the rest of the mapping is given back.
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
            if (aligned > start) ::munmap(raw, aligned - start);
            if (const std::size_t tail = start + kHuge - aligned)
                ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
            void* p = reinterpret_cast<void*>(aligned);
            adviseLargePages(p, rounded);
            return Floats(static_cast<float*>(p), FreeFloats{rounded});
        }
        if (void* p = std::aligned_alloc(kHuge, rounded)) {
            adviseLargePages(p, rounded);
            return Floats(static_cast<float*>(p));
        }
    }
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return Floats(static_cast<float*>(p));
}

// Empties large buffers about to be freed on a few cores at once: the system frees a
// buffer's pages on the one thread that unmaps it, and a batch's end drops a gigabyte or
// more of kept frames at a time, a fifth of a second on one core while the others idle.
template <class Kept>
void emptyTogether(const std::vector<Kept>& buffers) {
    constexpr std::size_t kPiece = std::size_t(2) << 20;
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pieces;
    for (const Kept& k : buffers) {
        const auto begin = reinterpret_cast<std::uintptr_t>(k.px.get());
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + k.size * sizeof(float)) & ~(page - 1);
        for (std::uintptr_t at = first; at < last; at += kPiece) pieces.emplace_back(at, std::min(last, at + kPiece));
    }
    if (pieces.size() < 32) return;  // under 64 MB: freed as it is
    // Four threads at most: beyond them the system's lists of free pages are contended,
    // and the spinning (system time) grows more than the wall time falls. Never more than the
    // process may run (taskset), or the thread library warns on the terminal.
    tbb::task_arena arena(std::min(4, tbb::this_task_arena::max_concurrency()));
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), pieces.size(), [&](std::size_t i) {
            ::madvise(reinterpret_cast<void*>(pieces[i].first), pieces[i].second - pieces[i].first, MADV_DONTNEED);
        });
    });
}

// Full-size buffers freed while a LargeBufferReuse lives, kept for the next buffer of their
// size up to the bytes it allows.
struct LargeKept {
    std::mutex lock;
    std::size_t allowed = 0, held = 0;  // in floats
    std::vector<std::size_t> allowances;  // each live reuse's, in floats; `allowed` is the largest
    struct Kept {
        std::size_t size;
        Floats px;
    };
    std::vector<Kept> kept;

    // The oldest kept into `drop` while more than `allowed` is held.
    void dropBeyond(std::vector<Kept>& drop) {
        while (held > allowed) {
            held -= kept.front().size;
            drop.push_back(std::move(kept.front()));
            kept.erase(kept.begin());
        }
    }
    // `allowed` again from the live reuses, what is kept beyond it going into `drop`.
    void reallow(std::vector<Kept>& drop) {
        allowed = allowances.empty() ? 0 : *std::max_element(allowances.begin(), allowances.end());
        dropBeyond(drop);
    }

    static LargeKept& shared() {
        static LargeKept* large = new LargeKept;  // never destroyed: buffers die after main
        return *large;
    }
    Floats take(std::size_t floats) {
        std::lock_guard guard(lock);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->size == floats) {
                Floats px = std::move(it->px);
                held -= floats;
                kept.erase(it);
                return px;
            }
        return nullptr;
    }
    // False when not kept (then freed as `px` goes). The oldest kept make room, so that
    // what is kept follows the sizes in use.
    bool keep(Floats& px, std::size_t floats) {
        std::vector<Kept> drop;  // freed outside the lock
        {
            std::lock_guard guard(lock);
            if (allowances.empty() || floats > allowed) return false;
            kept.push_back(Kept{floats, std::move(px)});
            held += floats;
            dropBeyond(drop);
        }
        emptyTogether(drop);
        return true;
    }
};

// Recently freed pixel buffers, kept for the next image of the same size: a fresh
// buffer costs a page fault per 4 KB on first touch, which outweighs a light pass over
// the pixels. Only preview-sized buffers are kept, and only a few, so an idle editor
// holds little.
class BufferPool {
public:
    static BufferPool& shared() {
        static BufferPool* pool = new BufferPool;  // never destroyed: buffers die after main
        return *pool;
    }

    Floats take(std::size_t floats) {
        if (floats > kBandFloats)
            if (Floats px = LargeKept::shared().take(floats)) return px;
        bool paused = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paused = paused_ > 0;
            for (std::size_t i = 0; i < kept_.size(); ++i) {
                if (kept_[i].size != floats) continue;
                Floats px = std::move(kept_[i].px);
                held_ -= floats;
                kept_.erase(kept_.begin() + std::ptrdiff_t(i));
                return px;
            }
        }
        if (paused && floats >= kBandFloats)
            if (Floats px = LargeKept::shared().take(floats)) return px;
        return allocateFloats(floats, paused);
    }

    void give(Floats px, std::size_t floats) {
        if (!px) return;
        // While a batch runs, a buffer larger than a band is kept with the full-size frames for
        // the next photo's buffer of its size: the pool holds only a frame or two of a batch's
        // sizes, and drops all it holds while another photo's render pauses it.
        if (floats > kBandFloats && floats <= kMaxFloats && LargeKept::shared().keep(px, floats)) return;
        if (floats > kMaxFloats) {
            // Not kept: a full-size frame's pages are given back on a few cores, not on the
            // one that frees it (a 24-MP frame's took a sixth of a second at an export's end).
            if (!LargeKept::shared().keep(px, floats)) {
                std::vector<LargeKept::Kept> drop;
                drop.push_back(LargeKept::Kept{floats, std::move(px)});
                emptyTogether(drop);
            }
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (paused_ > 0) {
            // A full-size render's band buffers: kept like its frames while a reuse lives,
            // since the next photo of the size asks for the same bands; otherwise freed as
            // `px` goes.
            lock.unlock();
            if (floats >= kBandFloats) LargeKept::shared().keep(px, floats);
            return;
        }
        // The oldest go first when the pool is full; a buffer under a band's size (a frame's
        // scratch rows) makes room only among others of that kind, so the bands a frame frees
        // never push out the frame the next render asks for again, and when it cannot make
        // room it is let go (malloc's heaps keep what small buffers free).
        const bool small = floats < kBandFloats;
        const auto mayGo = [small](const Kept& k) { return !small || k.size < kBandFloats; };
        std::size_t room = kMaxFloats - held_;
        for (const Kept& k : kept_) room += mayGo(k) ? k.size : 0;
        if (floats > room) return;
        while (held_ + floats > kMaxFloats) {
            const auto oldest = std::find_if(kept_.begin(), kept_.end(), mayGo);
            held_ -= oldest->size;
            kept_.erase(oldest);
        }
        kept_.push_back(Kept{floats, std::move(px)});
        held_ += floats;
    }

    void pause() {
        std::vector<Kept> drop;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (paused_++ > 0) return;
            drop.swap(kept_);
            held_ = 0;
        }
    }

    void resume() {
        std::lock_guard<std::mutex> lock(mutex_);
        --paused_;
    }

    std::size_t heldBytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_ * sizeof(float);
    }

    static constexpr std::size_t kMaxFloats = std::size_t(128) << 20 >> 2;  // 128 MB
    // Smaller buffers come from malloc, whose heaps keep what is freed anyway.
    static constexpr std::size_t kBandFloats = std::size_t(4) << 20 >> 2;  // 4 MB

private:
    struct Kept {
        std::size_t size;
        Floats px;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t held_ = 0;
    int paused_ = 0;
};

}  // namespace

LargeBufferReuse::LargeBufferReuse(std::size_t bytes) : allows_(bytes / sizeof(float)) {
    LargeKept& large = LargeKept::shared();
    std::lock_guard guard(large.lock);
    large.allowances.push_back(allows_);
    large.allowed = std::max(large.allowed, allows_);
}

LargeBufferReuse::~LargeBufferReuse() {
    std::vector<LargeKept::Kept> drop;  // freed outside the lock
    LargeKept& large = LargeKept::shared();
    {
        std::lock_guard guard(large.lock);
        large.allowances.erase(std::find(large.allowances.begin(), large.allowances.end(), allows_));
        large.reallow(drop);
    }
    emptyTogether(drop);
}

void LargeBufferReuse::narrow(std::size_t bytes) {
    std::vector<LargeKept::Kept> drop;  // freed outside the lock
    LargeKept& large = LargeKept::shared();
    {
        std::lock_guard guard(large.lock);
        const std::size_t floats = std::min(allows_, bytes / sizeof(float));
        *std::find(large.allowances.begin(), large.allowances.end(), allows_) = floats;
        allows_ = floats;
        large.reallow(drop);
    }
    emptyTogether(drop);
}

bool LargeBufferReuse::active() {
    LargeKept& large = LargeKept::shared();
    std::lock_guard guard(large.lock);
    return !large.allowances.empty();
}

std::size_t LargeBufferReuse::keptBytes() {
    LargeKept& large = LargeKept::shared();
    std::lock_guard guard(large.lock);
    return large.held * sizeof(float);
}

namespace {

// The byte buffers lent out, each with how its memory is given back.
struct LentBytes {
    std::mutex lock;
    std::vector<std::pair<float*, FreeFloats>> out;
    static LentBytes& shared() {
        static LentBytes* lent = new LentBytes;  // never destroyed, like the pool
        return *lent;
    }
};

}  // namespace

void* takeBatchBytes(std::size_t bytes) {
    const std::size_t floats = (bytes + sizeof(float) - 1) / sizeof(float);
    Floats px = LargeKept::shared().take(floats);
    if (!px) px = allocateFloats(floats, false);
    LentBytes& lent = LentBytes::shared();
    std::lock_guard guard(lent.lock);
    lent.out.emplace_back(px.get(), px.get_deleter());
    return px.release();
}

void giveBatchBytes(void* bytes, std::size_t size) noexcept {
    if (!bytes) return;
    Floats px;
    {
        LentBytes& lent = LentBytes::shared();
        std::lock_guard guard(lent.lock);
        const auto it = std::find_if(lent.out.begin(), lent.out.end(), [&](const auto& o) { return o.first == bytes; });
        px = Floats(it->first, it->second);
        lent.out.erase(it);
    }
    try {
        LargeKept::shared().keep(px, (size + sizeof(float) - 1) / sizeof(float));  // else freed as `px` goes
    } catch (const std::bad_alloc&) {
        // Not kept: freed as `px` goes.
    }
}

BufferPoolPause::BufferPoolPause() { BufferPool::shared().pause(); }
BufferPoolPause::~BufferPoolPause() { BufferPool::shared().resume(); }

bool BufferPoolPause::worthwhileFor(Extent extent) {
    return extent.pixelCount() * 4 > BufferPool::kMaxFloats;
}

std::size_t BufferPoolPause::pooledBytes() { return BufferPool::shared().heldBytes(); }

struct Image::Buffer {
    explicit Buffer(std::size_t floats) : size(floats), px(BufferPool::shared().take(floats)) {}
    Buffer(std::size_t floats, std::function<void(float*)> made)
        : size(floats), fill(std::move(made)), deferred(true) {}
    ~Buffer() { BufferPool::shared().give(std::move(px), size); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The pixels, a deferred buffer's made by its fill first. The fill's own parallel work is
    // isolated, so that a thread waiting on it never takes up another task that reads them.
    float* pixels() {
        if (deferred)
            std::call_once(once, [this] {
                Floats made = BufferPool::shared().take(size);
                tbb::this_task_arena::isolate([&] { fill(made.get()); });
                px = std::move(made);
                fill = nullptr;  // what it held (the picture it is made from) goes
                filled.store(true, std::memory_order_release);
            });
        return px.get();
    }
    bool pending() const { return deferred && !filled.load(std::memory_order_acquire); }

    std::size_t size;
    Floats px;
    std::function<void(float*)> fill;
    const bool deferred = false;
    std::once_flag once;
    std::atomic<bool> filled{false};
};

namespace {

// A span of a few hundred pixels stays in the first-level cache while every kernel of
// the chain runs over it.
constexpr int kSpan = Image::spanPixels;

// Rows a task of a pass over `h` rows of `w` pixels: about kTasksAThread even tasks for each
// thread of the pool, at least kMinRowsATask rows; a large picture's tasks hold at most about
// kPixelsATask pixels, so a late or busy thread leaves little undone behind it.
constexpr int kTasksAThread = 4;
constexpr int kMinRowsATask = 4;
constexpr std::size_t kPixelsATask = std::size_t(1) << 16;
int rowsPerTask(int h, int w) {
    const std::size_t byThreads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency())) * kTasksAThread;
    const std::size_t bySize = (std::size_t(h) * std::size_t(w) + kPixelsATask - 1) / kPixelsATask;
    const std::size_t tasks = std::max(byThreads, bySize);
    return std::max(kMinRowsATask, int((std::size_t(h) + tasks - 1) / tasks));
}

}  // namespace

Image Image::blank(Extent extent) {
    return constant(extent, 0, 0, 0, 0);
}

Image Image::uninitialised(Extent extent) {
    Image image;
    if (extent.empty()) return image;
    image.extent_ = extent;
    image.buffer_ = std::make_shared<Buffer>(extent.pixelCount() * 4);
    return image;
}

Image Image::constant(Extent extent, float r, float g, float b, float a) {
    Image image;
    if (extent.empty()) return image;
    image.extent_ = extent;
    image.buffer_ = std::make_shared<Buffer>(extent.pixelCount() * 4);
    float* px = image.buffer_->pixels();
    const float colour[4] = {r, g, b, a};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, extent.pixelCount(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              std::memcpy(px + i * 4, colour, sizeof colour);
                      });
    return image;
}

Image Image::fromPixels(Extent extent, std::vector<float> rgba) {
    if (rgba.size() != extent.pixelCount() * 4)
        throw std::invalid_argument("pixel count does not match the image size");
    Image image;
    if (extent.empty()) return image;
    image.extent_ = extent;
    image.buffer_ = std::make_shared<Buffer>(rgba.size());
    std::memcpy(image.buffer_->pixels(), rgba.data(), rgba.size() * sizeof(float));
    return image;
}

Image Image::deferred(Extent extent, std::function<void(float* rgba)> fill) {
    Image image;
    if (extent.empty()) return image;
    image.extent_ = extent;
    image.buffer_ = std::make_shared<Buffer>(extent.pixelCount() * 4, std::move(fill));
    return image;
}

bool Image::pixelsDeferred() const { return buffer_ && buffer_->pending(); }

Image Image::applied(ColourKernel kernel) const {
    Image out = *this;
    if (!empty() && kernel) out.chain_.push_back(Step{std::move(kernel), {}});
    return out;
}

Image Image::applied(PlacedKernel kernel) const {
    Image out = *this;
    if (!empty() && kernel) out.chain_.push_back(Step{{}, std::move(kernel)});
    return out;
}

Image Image::combined(const Image& other, PairKernel kernel) const {
    if (empty() || !kernel) return *this;
    const Image flat = other.flattened();
    const Extent own = extent_;
    const Extent theirs = flat.extent();
    std::shared_ptr<Buffer> keep = flat.buffer_;
    if (keep) keep->pixels();  // a deferred picture made now, as `other` is flattened now
    if (theirs == own) {
        return applied(PlacedKernel([keep, kernel, own](float* rgba, std::size_t count, SpanStart at) {
            kernel(rgba, keep->px.get() + (std::size_t(at.y) * own.width + at.x) * 4, count);
        }));
    }
    // Sizes differ: give the kernel transparent black where `other` has no pixels.
    return applied(PlacedKernel([keep, kernel, theirs](float* rgba, std::size_t count, SpanStart at) {
        float scratch[kSpan * 4];
        std::size_t done = 0;
        while (done < count) {
            const std::size_t n = std::min<std::size_t>(kSpan, count - done);
            std::memset(scratch, 0, n * 4 * sizeof(float));
            const int x0 = at.x + int(done);
            if (keep && at.y < theirs.height && x0 < theirs.width) {
                const std::size_t inside = std::min<std::size_t>(n, std::size_t(theirs.width - x0));
                std::memcpy(scratch, keep->px.get() + (std::size_t(at.y) * theirs.width + x0) * 4,
                            inside * 4 * sizeof(float));
            }
            kernel(rgba + done * 4, scratch, n);
            done += n;
        }
    }));
}

namespace {

// The chain's first kernel when it reads its span from the source itself, else null.
template <class Step>
const ReadingKernel* readingFirst(const std::vector<Step>& chain) {
    return chain.empty() || chain.front().plain ? nullptr : chain.front().placed.template target<ReadingKernel>();
}

// The chain over one span of `n` pixels at (x, y): from the source's pixels at `from` into
// `span` (the same place, or a copy made first unless the first kernel reads them itself).
template <class Step>
void runSpan(const std::vector<Step>& chain, const ReadingKernel* first, const float* from, float* span, int n, int x,
             int y) {
    std::size_t i = 0;
    if (first) {
        first->run(from, span, std::size_t(n));
        i = 1;
    } else if (from != span) {
        std::memcpy(span, from, std::size_t(n) * 4 * sizeof(float));
    }
    for (; i < chain.size(); ++i) {
        if (chain[i].plain)
            chain[i].plain(span, std::size_t(n));
        else
            chain[i].placed(span, std::size_t(n), SpanStart{x, y});
    }
}

}  // namespace

void Image::runChain(const float* src, float* dst) const {
    const int w = extent_.width;
    const std::vector<Step>& chain = chain_;
    const ReadingKernel* first = readingFirst(chain);
    // Whole rows a task, a few even tasks a thread: a live frame runs many such passes back
    // to back, and finer tiles cost more in splitting and stealing than they win in balance.
    // Rows are still worked span by span, so each kernel sees the spans it always did.
    const int h = extent_.height;
    const int rows = rowsPerTask(h, w);
    tbb::parallel_for(tbb::blocked_range<int>(0, (h + rows - 1) / rows, 1),
                      [&](const tbb::blocked_range<int>& tasks) {
                          pauseBetweenTiles();
                          const int y0 = tasks.begin() * rows, y1 = std::min(h, tasks.end() * rows);
                          for (int y = y0; y != y1; ++y) {
                              for (int x = 0; x < w; x += kSpan) {
                                  const int n = std::min(kSpan, w - x);
                                  const std::size_t offset = (std::size_t(y) * w + x) * 4;
                                  runSpan(chain, first, src + offset, dst + offset, n, x, y);
                              }
                          }
                      },
                      tbb::simple_partitioner());
}

Image Image::flattened() const& {
    if (chain_.empty()) return *this;
    Image out;
    out.extent_ = extent_;
    out.buffer_ = std::make_shared<Buffer>(extent_.pixelCount() * 4);
    runChain(buffer_->pixels(), out.buffer_->pixels());
    return out;
}

Image Image::flattened() && {
    if (chain_.empty()) return std::move(*this);
    if (!ownsBuffer()) return static_cast<const Image&>(*this).flattened();
    // Kernels see only their own span, so each can be run over the pixels it replaces.
    float* px = buffer_->pixels();
    runChain(px, px);
    chain_.clear();
    return std::move(*this);
}

Image Image::flattenedInBands(int rows, const std::function<void(int y0, int y1, const float* px)>& band) && {
    if (empty()) return std::move(*this);
    rows = std::max(rows, 1);
    const int w = extent_.width, h = extent_.height;
    Image out;
    float* dst = nullptr;
    const float* src = buffer_->pixels();
    if (chain_.empty() || ownsBuffer()) {
        // Kernels see only their own span, so each can be run over the pixels it replaces.
        out = std::move(*this);
        dst = out.buffer_->pixels();
    } else {
        out.extent_ = extent_;
        out.buffer_ = std::make_shared<Buffer>(extent_.pixelCount() * 4);
        dst = out.buffer_->pixels();
    }
    const std::vector<Step>& chain = out.chain_.empty() ? chain_ : out.chain_;
    const ReadingKernel* first = readingFirst(chain);
    // A few bands a task (each still shown to `band` on its own), so the tasks are few and even.
    const int bands = (h + rows - 1) / rows;
    const int bandsATask = std::max(1, rowsPerTask(h, w) / rows);
    auto runBand = [&](int b) {
        const int y0 = b * rows, y1 = std::min(h, y0 + rows);
        if (!chain.empty()) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < w; x += kSpan) {
                    const int n = std::min(kSpan, w - x);
                    const std::size_t offset = (std::size_t(y) * w + x) * 4;
                    runSpan(chain, first, src + offset, dst + offset, n, x, y);
                }
        }
        band(y0, y1, dst + std::size_t(y0) * w * 4);
    };
    tbb::parallel_for(tbb::blocked_range<int>(0, (bands + bandsATask - 1) / bandsATask, 1),
                      [&](const tbb::blocked_range<int>& tasks) {
                          pauseBetweenTiles();
                          const int b1 = std::min(bands, tasks.end() * bandsATask);
                          for (int b = tasks.begin() * bandsATask; b < b1; ++b) runBand(b);
                      },
                      tbb::simple_partitioner());
    out.chain_.clear();
    return out;
}

void Image::flattenRows(int y0, int y1, float* dst) const {
    if (empty()) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height());
    const int w = width();
    const float* src = buffer_->pixels();
    const ReadingKernel* first = readingFirst(chain_);
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < w; x += kSpan) {
            const int n = std::min(kSpan, w - x);
            runSpan(chain_, first, src + (std::size_t(y) * w + x) * 4, dst + (std::size_t(y - y0) * w + x) * 4, n, x, y);
        }
    }
}

std::pair<int, int> Image::flattenColumns(int y0, int y1, int x0, int x1, float* dst) const {
    const int w = width();
    const int first = std::clamp(x0, 0, w) / kSpan * kSpan;
    const int end = std::min(w, (std::clamp(x1, 0, w) + kSpan - 1) / kSpan * kSpan);
    if (empty() || end <= first) return {first, first};
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height());
    const std::size_t cols = std::size_t(end - first);
    const float* src = buffer_->pixels();
    const ReadingKernel* reading = readingFirst(chain_);
    for (int y = y0; y < y1; ++y)
        for (int x = first; x < end; x += kSpan) {
            const int n = std::min(kSpan, end - x);
            runSpan(chain_, reading, src + (std::size_t(y) * w + x) * 4,
                    dst + (std::size_t(y - y0) * cols + std::size_t(x - first)) * 4, n, x, y);
        }
    return {first, end};
}

Image Image::takeChain() {
    Image chain;
    chain.extent_ = extent_;
    chain.chain_ = std::move(chain_);
    chain_.clear();
    return chain;
}

void Image::runKernels(float* span, int x, int y, std::size_t n) const {
    for (std::size_t done = 0; done < n; done += kSpan) {
        const std::size_t m = std::min<std::size_t>(kSpan, n - done);
        float* at = span + done * 4;
        for (const Step& step : chain_) {
            if (step.plain)
                step.plain(at, m);
            else
                step.placed(at, m, SpanStart{x + int(done), y});
        }
    }
}

const float* Image::data() const {
    if (!chain_.empty()) throw std::logic_error("image has pending kernels; flatten it first");
    return buffer_ ? buffer_->pixels() : nullptr;
}

std::vector<float> Image::readBack() const {
    const Image flat = flattened();
    if (flat.empty()) return {};
    const float* px = flat.data();
    return std::vector<float>(px, px + flat.extent_.pixelCount() * 4);
}

std::array<float, 4> Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {0, 0, 0, 0};
    std::array<float, 4> out{};
    const float* src = buffer_->pixels() + (std::size_t(y) * width() + x) * 4;
    std::memcpy(out.data(), src, sizeof(float) * 4);
    for (const Step& step : chain_) {
        if (step.plain)
            step.plain(out.data(), 1);
        else
            step.placed(out.data(), 1, SpanStart{x, y});
    }
    return out;
}

float* Image::mutableData() {
    if (empty()) return nullptr;
    if (!chain_.empty()) *this = std::move(*this).flattened();
    if (buffer_.use_count() > 1) {
        auto copy = std::make_shared<Buffer>(buffer_->size);
        std::memcpy(copy->px.get(), buffer_->pixels(), buffer_->size * sizeof(float));
        buffer_ = std::move(copy);
    }
    return buffer_->pixels();
}

}  // namespace k58
