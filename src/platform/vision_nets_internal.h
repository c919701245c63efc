#pragma once
// What the vision sources that run networks (vision.cpp, vision_faces.cpp, vision_people.cpp)
// share: the networks' copies and how one is held, and the 8-bit picture read as it stands.
// Only those sources include this.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/dnn.hpp>

#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/vision.h"
#include "platform/vision_rgb.h"

namespace k58::vision {

// The copies of one network. A network keeps its layers' buffers between runs, so one copy
// serves one thread at a time; threads that want it at once get copies of their own, up to
// netCopies(model), and beyond that wait for one to come free. Loaded on first use; a model that
// fails to load is not tried again.
struct NetSlot {
    std::mutex lock;
    std::condition_variable freed;
    bool tried = false, loads = false;
    int made = 0;  // copies loaded or being loaded
    std::vector<std::unique_ptr<cv::dnn::Net>> idle;
};

// The slot of a model file: a model folder named otherwise has slots of its own.
NetSlot& slotOf(const std::filesystem::path& path);

// A copy of the model's network loaded from `path`; none when it does not load (logged unless `quiet`).
std::unique_ptr<cv::dnn::Net> loadNet(Model model, const std::filesystem::path& path, bool quiet);

// Runs fn(net) with a copy of the model's network held; false when the model is absent.
template <class F>
bool withNet(Model model, F&& fn) {
    yieldToInteractive();  // a network is a long step of background reading
    const auto path = modelFolder() / modelFileName(model);
    NetSlot& slot = slotOf(path);
    std::unique_ptr<cv::dnn::Net> net;
    {
        std::unique_lock guard(slot.lock);
        if (!slot.tried) {
            slot.tried = true;
            std::error_code ec;
            // One line per model file and process, when it is first wanted.
            if (!std::filesystem::is_regular_file(path, ec)) {
                logLine("vision model " + path.string() + " is missing; run scripts/setup-deps and build again");
            } else if (auto first = loadNet(model, path, false)) {
                slot.loads = true;
                slot.made = 1;
                slot.idle.push_back(std::move(first));
            }
        }
        if (!slot.loads) return false;
        slot.freed.wait(guard, [&] { return !slot.idle.empty() || slot.made < netCopies(model); });
        if (!slot.idle.empty()) {
            net = std::move(slot.idle.back());
            slot.idle.pop_back();
        } else {
            ++slot.made;
        }
    }
    if (!net) net = loadNet(model, path, true);  // loaded once already: it loads again
    // The copy goes back (or its place, when it did not load) however fn ends.
    struct GiveBack {
        NetSlot& slot;
        std::unique_ptr<cv::dnn::Net>& net;
        ~GiveBack() {
            std::lock_guard guard(slot.lock);
            if (net) slot.idle.push_back(std::move(net));
            else --slot.made;
            slot.freed.notify_one();
        }
    } giveBack{slot, net};
    if (!net) return false;
    try {
        fn(*net);
    } catch (const cv::Exception& e) {
        logLine(std::string("vision model ") + modelFileName(model) + " failed: " + e.what());
        return false;
    }
    return true;
}

inline float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-std::clamp(v, -100.0f, 100.0f))); }

// The 8-bit picture as sRGB values in a matrix of its own when it needs no reduction to
// `longEdge`: each value what its linear light (srgbToLinear) gives through rgb8.
std::optional<cv::Mat> asRgb8(const Rgb8& picture, int longEdge);

}  // namespace k58::vision
