#include "engine/stage_runner.h"

#include "platform/log.h"
#include "platform/parallel.h"

#include <cmath>
#include <string>

namespace k58 {

namespace {

// Set for debug builds only: the project's release flags leave NDEBUG undefined, and the
// check runs every stage's pending colour work once more and reads the whole picture.
#ifdef K58_DEBUG_BUILD
constexpr bool debugBuild = true;
#else
constexpr bool debugBuild = false;
#endif

}  // namespace

bool allFinite(const Image& image) {
    const Image flat = image.flattened();
    const float* p = flat.data();
    const std::size_t n = flat.extent().pixelCount() * 4;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

StageRunner::StageRunner(Image& picture, std::stop_token stop, StageLog* log)
    : picture_(picture), stop_(std::move(stop)), log_(log), check_(debugBuild || (log && log->checkFinite)) {
    // A stage is only blamed for what it brought in, not for what the source held.
    if (check_) finiteSoFar_ = allFinite(picture_);
}

void StageRunner::yieldToWindow() { yieldToInteractive(); }

void StageRunner::besideWindow(const std::function<void()>& stage) { aloneWhileInteractive(stage); }

bool StageRunner::proceed() {
    if (!stopped_ && stop_.stop_requested()) stopped_ = true;
    return !stopped_;
}

void StageRunner::finish(std::string_view name, std::chrono::steady_clock::time_point start) {
    ++ran_;
    if (log_) {
        picture_ = std::move(picture_).flattened();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        log_->stages.push_back({name, ms});
    }
    if (check_ && finiteSoFar_ && !allFinite(picture_)) {
        finiteSoFar_ = false;
        if (log_) log_->nonFinite.push_back(name);
        logLine("render stage \u201C" + std::string(name) + "\u201D produced a pixel that is not a finite number");
    }
    if (log_ && log_->afterStage) log_->afterStage(name);
}

}  // namespace k58
