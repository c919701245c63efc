#pragma once
// The bookkeeping shared by the phases of a pack build: progress steps, the file count, what
// is missing, the stop, and running parallel work while progress keeps moving.
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "packs/look_pack.h"

namespace k58::LookPack::detail {

class Steps {
public:
    Steps(double total, const Progress& progress) : total_(total), progress_(progress) {}

    // One step of the build: the counter goes up by one and the fraction is reported.
    void step(const std::string& status);
    // Within the step last reported: `within` (0…1) of it done. Reported at most four times a
    // second, and only when the fraction grows.
    void within(double within);
    void done();
    double counter() const { return counter_; }

private:
    void report(double value, const std::string& status);

    double counter_ = 0;
    double total_;
    double lastShown_ = -1;
    std::string status_;
    std::chrono::steady_clock::time_point lastTime_{};
    const Progress& progress_;
};

// What every phase adds to.
struct Tally {
    std::atomic<int> files{0};
    std::mutex lock;
    std::vector<std::string> problems;

    // Notes something the pack lacks: kept for the report and logged.
    void problem(const std::string& sentence);
};

// Throws "The look pack was stopped." when asked to stop.
void checkStop(std::stop_token stop);

// Makes `folder` and its parents; throws QuillfernError naming it.
std::filesystem::path makeFolder(const std::filesystem::path& folder);

// Runs `work` on a thread of its own and, while it runs, calls `tick` on this thread about
// every 200 ms (and once more when it ends), so this thread can report progress. An
// exception of `work` is thrown here once it has ended.
void runReporting(const std::function<void()>& work, const std::function<void()>& tick);

struct ImagePhase {
    const Inputs& inputs;
    const Engine& engine;
    std::filesystem::path folder;
    Steps& steps;
    Tally& tally;
    std::stop_token stop;
};
// The previews, promo pictures, slider videos and cover (when asked for and there are samples).
void makePictures(const ImagePhase& phase);

}  // namespace k58::LookPack::detail
