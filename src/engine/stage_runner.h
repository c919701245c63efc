#pragma once
// The one loop every render stage goes through. It skips a stage that is not active, stops
// before the next stage once the render's stop token is set, times each stage when asked
// (the live benchmark's shares), and in debug builds flags the stage whose output first
// holds a non-finite pixel. The stages themselves stay plain functions.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/image.h"

namespace k58 {

// What a render reports of its stages when the caller asks for it.
struct StageLog {
    struct Entry {
        std::string_view stage;  // the stage's name, as process names it
        double milliseconds = 0;
    };
    // Also check each stage's output for non-finite pixels (always done in debug builds).
    bool checkFinite = false;
    // Called after each stage that ran, on the rendering thread.
    std::function<void(std::string_view stage)> afterStage;

    std::vector<Entry> stages;               // the stages that ran, in order
    std::vector<std::string_view> nonFinite;  // stages whose output first held a non-finite pixel
};

class StageRunner {
public:
    // Runs stages on `picture`, which each stage that returns an image replaces.
    StageRunner(Image& picture, std::stop_token stop, StageLog* log);

    // Runs `stage` when `active` and the render has not been stopped. A stage returns the
    // new picture, or nothing when it only works out values for later stages. Timed stages
    // have their pending colour work run at their end, so each time is the stage's own.
    // A render on a background thread (an export's, work made ahead) first waits while the
    // window draws what the user looks at (a drag's frames), at most about a second at a time,
    // and a stage it begins while the window still draws runs on its own thread alone.
    template <class Stage>
    void operator()(std::string_view name, bool active, Stage&& stage) {
        if (!active) return;
        yieldToWindow();
        if (!proceed()) return;
        if (beforeNext_) std::exchange(beforeNext_, nullptr)();
        const auto start = std::chrono::steady_clock::now();
        besideWindow([&] {
            if constexpr (std::is_void_v<std::invoke_result_t<Stage&>>)
                stage();
            else
                picture_ = stage();
        });
        finish(name, start);
    }

    // Called once, just before the next stage that runs begins (none once the render stops).
    void beforeNextStage(std::function<void()> call) { beforeNext_ = std::move(call); }
    // How many stages have run so far.
    int ran() const { return ran_; }

    // Whether the render was stopped: its result must not be used.
    bool stopped() {
        return !proceed();
    }

private:
    bool proceed();
    static void yieldToWindow();
    static void besideWindow(const std::function<void()>& stage);
    void finish(std::string_view name, std::chrono::steady_clock::time_point start);

    Image& picture_;
    std::stop_token stop_;
    StageLog* log_;
    bool check_;
    bool stopped_ = false;
    bool finiteSoFar_ = true;
    int ran_ = 0;
    std::function<void()> beforeNext_;
};

// Whether every channel of every pixel is a finite number (runs pending work).
bool allFinite(const Image& image);

}  // namespace k58
