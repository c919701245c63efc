/*
 * Supplies what the vision finders share: loading networks, running OpenCV's loops, moving pixels
 * between linear float images and 8-bit matrices, and judging what comes out. The loop backend is
 * installed during static initialisation, and a thread-local flag then decides, loop by loop,
 * whether OpenCV splits work over the arena or stays on the calling thread. Pixel conversions go
 * through lookup tables built once on first use, and the 8-bit paths share one rounding rule, so a
 * picture gets the same codes whichever way it arrives. Model files are looked up by folder and
 * name on each call; nothing here caches the answer.
 */
#include "platform/vision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "platform/filters.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/vision_internal.h"
#include "platform/vision_rgb.h"
#include "platform/vision_nets_internal.h"

#ifndef K58_BUILD_MODELS
#define K58_BUILD_MODELS ""
#endif

namespace k58::vision {

// The mutex guards only the map, not the slot handed out. The reference stays good after the lock
// is released because slots are held by pointer and none is ever erased.
NetSlot& slotOf(const std::filesystem::path& path) {
    static std::mutex lock;
    static std::map<std::filesystem::path, std::unique_ptr<NetSlot>> slots;
    std::lock_guard guard(lock);
    auto& slot = slots[path];
    if (!slot) slot = std::make_unique<NetSlot>();
    return *slot;
}

std::unique_ptr<cv::dnn::Net> loadNet(Model model, const std::filesystem::path& path, bool quiet) {
    // The face detector's planes are 64 pixels or less, where our 3 × 3 filters are quicker.
    struct SmallFilters {
        // takeSmallFilters returns the thread's previous setting, and the destructor puts it back
        // on every way out, a throw included. Otherwise networks loaded later on this thread would
        // inherit the face detector's choice.
        bool before;
        ~SmallFilters() { takeSmallFilters(before); }
    } small{takeSmallFilters(model == Model::faceDetector)};
    try {
        // Has to come before the import, which creates the layers: a network already read keeps
        // the layers it was given.
        installOwnLayers();
        auto net = std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(path.string()));
        // An empty network gives null without a log line, while an OpenCV exception is logged
        // unless `quiet`; the caller sees null in both cases.
        if (net->empty()) return nullptr;
        net->setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net->setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    } catch (const cv::Exception& e) {
        if (!quiet) logLine("vision model " + path.string() + " does not load: " + e.what());
    }
    return nullptr;
}

namespace {

thread_local bool oneThread = false;

// OpenCV's loops as its own TBB build runs them (one arena of every core), except on a thread
// inside a OneThreadScope, which runs them itself.
class Loops final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        // The whole range goes to the body in one call on the calling thread, so no arena worker
        // is woken.
        if (oneThread || threads_ == 1) {
            body(0, tasks, data);
            return;
        }
        // execute returns only when the loop is done, so capturing the arguments by reference is
        // sound.
        arena().execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, tasks),
                              [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end(), data); });
        });
    }
    // TBB gives a negative index to a thread outside any arena; it is reported as 0 so that it can
    // still serve as an index.
    int getThreadNum() const override { return std::max(0, tbb::this_task_arena::current_thread_index()); }
    int getNumThreads() const override { return oneThread ? 1 : arena().max_concurrency(); }
    int setNumThreads(int threads) override {
        const int before = threads_;
        threads_ = threads;
        tbb::task_arena& a = arena();
        // An active arena ignores a new size, so it is ended before being started with the new
        // count.
        if (a.is_active()) a.terminate();
        if (threads > 0) a.initialize(threads);
        return before;
    }
    const char* getName() const override { return "k58-tbb"; }

private:
    static tbb::task_arena& arena() {
        // Made on first use, so it does not depend on the order in which static objects are
        // initialised.
        static tbb::task_arena made(tbb::task_arena::automatic);
        return made;
    }
    int threads_ = 0;
};

// Put in place before main, while no other thread can be inside OpenCV.
const bool loopsInstalled = [] {
    // The false keeps OpenCV from passing its current thread count on to the new backend, so
    // threads_ stays 0 until someone sets it.
    cv::parallel::setParallelForBackend(std::make_shared<Loops>(), false);
    return true;
}();

}  // namespace

// The earlier value is kept rather than assumed false, which is what lets scopes nest. A scope
// must end on the thread that began it, since the flag belongs to the thread.
OneThreadScope::OneThreadScope() : before_(oneThread) { oneThread = true; }
OneThreadScope::~OneThreadScope() { oneThread = before_; }

int netCopies(Model model) {
    // Background reading runs a photo on each core, and the object detector is most of its
    // time: fewer detector copies than cores leave cores waiting (each copy costs about 95 MB
    // once it has run).
    (void)model;
    // 4 cores give 4 copies, 16 give 8, and there is always at least one.
    return std::clamp(usableCores(), 1, 8);
}

// ---- shared helpers (vision_internal.h) -----------------------------------------------------

namespace {

// The sRGB codes of 4,097 steps of linear light.
const std::array<std::uint8_t, 4097>& srgbCodeSteps() {
    static const std::array<std::uint8_t, 4097> curve = [] {
        std::array<std::uint8_t, 4097> t{};
        // Both ends are included, so full light has its own entry at index 4096. Step 2048 (0.5)
        // encodes to about 0.7354, which times 255 rounds to 188.
        for (int i = 0; i <= 4096; ++i) {
            double v = i / 4096.0;
            double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[i] = std::uint8_t(std::lround(std::clamp(e, 0.0, 1.0) * 255));
        }
        return t;
    }();
    return curve;
}

// One value's code: its step rounded half away from zero as lround rounds it (the step's
// fraction is exact), without a call a value; rgb8 spent most of its time in those calls.
inline std::uint8_t stepCode(const std::uint8_t* curve, float v) {
    // Non-finite values, positive infinity too, become black. This must precede the conversion to
    // int, which is undefined for them, and the clamp keeps the index within the table.
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    const float step = v * 4096;
    int i = int(step);
    // 0.0004 is step 1.64 and takes entry 2; 0.0003 is step 1.23 and takes entry 1. At 1.0 the
    // fraction is zero, so the index never passes 4096.
    i += step - float(i) >= 0.5f ? 1 : 0;
    return curve[i];
}

}  // namespace

cv::Mat rgb8(const Image& image, int longEdge) {
    if (image.empty()) return {};
    // Capping the target at the picture's own long edge means a small picture is never enlarged.
    const Extent at = fitLongEdge(image.extent(), std::min(longEdge, image.extent().longEdge()));
    const Image sized = at == image.extent() ? image.flattened() : resampleArea(image, at);
    cv::Mat out(at.height, at.width, CV_8UC3);
    const float* d = sized.data();
    const std::uint8_t* const curve = srgbCodeSteps().data();
    for (int y = 0; y < at.height; ++y) {
        std::uint8_t* row = out.ptr<std::uint8_t>(y);
        // The source is packed, four floats a pixel, while the matrix is addressed by row pointer.
        // The fourth channel is dropped and the other three keep their order.
        const float* src = d + std::size_t(y) * at.width * 4;
        for (int x = 0; x < at.width; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = stepCode(curve, src[4 * x + c]);
    }
    return out;
}

// Uses the same table and rounding as rgb8, so one value encoded here equals that value inside a
// converted picture.
std::uint8_t encodeSrgb(float v) { return stepCode(srgbCodeSteps().data(), v); }

const std::array<float, 256>& srgbToLinear() {
    static const std::array<float, 256> curve = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double v = i / 255.0;
            t[std::size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return curve;
}

Image greyImage(const cv::Mat& values) {
    cv::Mat f;
    // Only 8-bit input is scaled, so 255 becomes 1.0; other depths are taken to be in 0…1 already
    // and are clamped below.
    values.convertTo(f, CV_32F, values.depth() == CV_8U ? 1.0 / 255 : 1.0);
    // The pixels start out unset, so the loop has to write all four floats of each one.
    Image out = Image::uninitialised({f.cols, f.rows});
    float* d = out.mutableData();
    for (int y = 0; y < f.rows; ++y) {
        const float* row = f.ptr<float>(y);
        float* dst = d + std::size_t(y) * f.cols * 4;
        for (int x = 0; x < f.cols; ++x) {
            float v = std::isfinite(row[x]) ? std::clamp(row[x], 0.0f, 1.0f) : 0.0f;
            dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
            dst[4 * x + 3] = 1;
        }
    }
    return out;
}

// For a face 80 px wide with sharpness 150 and the nose a tenth of the eye gap off centre, size is
// 0.5, sharp 0.5 and frontal 0.8, giving 0.225 + 0.24 + 0.125 = 0.59.
double faceQuality(double widthPixels, double sharpness, const Face& face) {
    // Large enough to judge: full marks from 160 px across.
    const double size = std::clamp(widthPixels / 160.0, 0.0, 1.0);
    // A sharp crop's Laplacian variance is in the hundreds; a soft one's under fifty.
    const double sharp = sharpness / (sharpness + 150.0);
    // Frontal: the nose tip midway between the eyes.
    const VisionPoint l = face.keypoints[int(Keypoint::leftEye)], r = face.keypoints[int(Keypoint::rightEye)];
    const VisionPoint n = face.keypoints[int(Keypoint::noseTip)];
    const double eyeGap = std::hypot(l.x - r.x, l.y - r.y);
    // Eyes at the same point would divide by zero; they count as fully off centre, so frontal is
    // 0, as it is from half an eye gap onwards.
    const double off = eyeGap > 0 ? std::abs(n.x - (l.x + r.x) / 2) / eyeGap : 1;
    const double frontal = std::clamp(1.0 - 2.0 * off, 0.0, 1.0);
    return std::clamp(0.45 * sharp + 0.3 * frontal + 0.25 * size, 0.0, 1.0);
}

bool enoughPeople(const cv::Mat& readBack) {
    if (readBack.empty()) return false;
    int count = 0;
    for (int y = 0; y < readBack.rows; ++y) {
        const float* row = readBack.ptr<float>(y);
        for (int x = 0; x < readBack.cols; ++x) count += row[x] > 0.5f;
    }
    // More than a 400th of the pixels must pass 0.5. The division is whole: a 256 × 256 mask gives
    // 163, so 164 pixels are needed.
    return count > (readBack.cols * readBack.rows) / 400;
}

// ---- the interface ----------------------------------------------------------------------------

std::string modelFileName(Model model) {
    switch (model) {
    case Model::faceDetector: return "face_detection_front_128.onnx";
    case Model::faceMesh: return "facemesh.onnx";
    case Model::selfie: return "selfie_segmentation.onnx";
    case Model::faceEmbedding: return "mobilefacenet.onnx";
    case Model::objects: return "centernet.onnx";
    case Model::faceRecognition: return "face_recognition.onnx";
    }
    return {};
}

std::filesystem::path modelFolder() {
    // An empty variable counts as unset. A set one is taken as it stands, without a check that the
    // folder exists.
    if (const char* env = std::getenv("K58_MODELS"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two parents up from the executable: /usr/bin/k58 leads to /usr/share/k58/models.
        const auto installed = exe.parent_path().parent_path() / "share" / "k58" / "models";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return K58_BUILD_MODELS;
}

bool modelAvailable(Model model) {
    std::error_code ec;
    // Tests for a regular file without opening it; a file system error goes into `ec` and reads as
    // false instead of throwing.
    return std::filesystem::is_regular_file(modelFolder() / modelFileName(model), ec);
}

std::optional<cv::Mat> asRgb8(const Rgb8& picture, int longEdge) {
    // This path does not resample, so a picture over the limit is declined rather than shrunk.
    if (std::max(picture.width, picture.height) > longEdge) return std::nullopt;
    static const std::array<std::uint8_t, 256> again = [] {
        std::array<std::uint8_t, 256> t{};
        // Each code taken to linear light and back, the round trip that linearImage followed by
        // rgb8 would give it.
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = encodeSrgb(srgbToLinear()[std::size_t(i)]);
        return t;
    }();
    // Every code comes back as itself (the curves' rounding keeps them): the rows are copied.
    static const bool same = [] {
        for (int i = 0; i < 256; ++i)
            if (again[std::size_t(i)] != i) return false;
        return true;
    }();
    cv::Mat out(picture.height, picture.width, CV_8UC3);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = picture.data + std::size_t(y) * picture.stride;
        std::uint8_t* dst = out.ptr<std::uint8_t>(y);
        // Copied row by row because the source's stride may exceed its three bytes a pixel.
        if (same) std::memcpy(dst, src, std::size_t(picture.width) * 3);
        else
            for (int x = 0; x < picture.width * 3; ++x) dst[x] = again[src[x]];
    }
    return out;
}

Image linearImage(const Rgb8& picture) {
    const auto& lin = srgbToLinear();
    std::vector<float> px(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.data + std::size_t(y) * picture.stride;
        float* dst = &px[std::size_t(y) * std::size_t(picture.width) * 4];
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) dst[4 * x + c] = lin[row[3 * x + c]];
            // The source has no alpha, so every pixel is made opaque.
            dst[4 * x + 3] = 1;
        }
    }
    return Image::fromPixels({picture.width, picture.height}, std::move(px));
}

}  // namespace k58::vision
