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
#include <thread>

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

#ifndef K58_BUILD_MODELS
#define K58_BUILD_MODELS ""
#endif

namespace k58::vision {

namespace {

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
        bool before;
        ~SmallFilters() { takeSmallFilters(before); }
    } small{takeSmallFilters(model == Model::faceDetector)};
    try {
        installOwnLayers();
        auto net = std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(path.string()));
        if (net->empty()) return nullptr;
        net->setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net->setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    } catch (const cv::Exception& e) {
        if (!quiet) logLine("vision model " + path.string() + " does not load: " + e.what());
    }
    return nullptr;
}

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

thread_local bool oneThread = false;

// OpenCV's loops as its own TBB build runs them (one arena of every core), except on a thread
// inside a OneThreadScope, which runs them itself.
class Loops final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        if (oneThread || threads_ == 1) {
            body(0, tasks, data);
            return;
        }
        arena().execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, tasks),
                              [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end(), data); });
        });
    }
    int getThreadNum() const override { return std::max(0, tbb::this_task_arena::current_thread_index()); }
    int getNumThreads() const override { return oneThread ? 1 : arena().max_concurrency(); }
    int setNumThreads(int threads) override {
        const int before = threads_;
        threads_ = threads;
        tbb::task_arena& a = arena();
        if (a.is_active()) a.terminate();
        if (threads > 0) a.initialize(threads);
        return before;
    }
    const char* getName() const override { return "k58-tbb"; }

private:
    static tbb::task_arena& arena() {
        static tbb::task_arena made(tbb::task_arena::automatic);
        return made;
    }
    int threads_ = 0;
};

// Put in place before main, while no other thread can be inside OpenCV.
const bool loopsInstalled = [] {
    cv::parallel::setParallelForBackend(std::make_shared<Loops>(), false);
    return true;
}();

}  // namespace

OneThreadScope::OneThreadScope() : before_(oneThread) { oneThread = true; }
OneThreadScope::~OneThreadScope() { oneThread = before_; }

int netCopies(Model model) {
    // Background reading runs a photo on each core, and the object detector is most of its
    // time: fewer detector copies than cores leave cores waiting (each copy costs about 95 MB
    // once it has run).
    (void)model;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

namespace {

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-std::clamp(v, -100.0f, 100.0f))); }

// ---- faces: detection ---------------------------------------------------------------------

constexpr int kDetectorSize = 128;
constexpr float kMinScore = 0.75f;
constexpr double kNmsOverlap = 0.3;

struct Candidate {
    cv::Rect2d box;  // in pixels of the bitmap searched
    std::array<cv::Point2d, keypointCount> keypoints;
    float score = 0;
};

double overlap(const cv::Rect2d& a, const cv::Rect2d& b) {
    double inter = (a & b).area();
    double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0;
}

// Runs the detector on one square window of the bitmap (`window` in bitmap pixels, which may
// reach past its edges: the outside is black, as the detector's letterbox expects).
void detectIn(cv::dnn::Net& net, const cv::Mat& rgb, const cv::Rect& window, std::vector<Candidate>& out) {
    cv::Mat square(window.height, window.width, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Rect inside = window & cv::Rect(0, 0, rgb.cols, rgb.rows);
    if (inside.empty()) return;
    rgb(inside).copyTo(square(cv::Rect(inside.x - window.x, inside.y - window.y, inside.width, inside.height)));
    cv::Mat small;
    cv::resize(square, small, cv::Size(kDetectorSize, kDetectorSize), 0, 0, cv::INTER_AREA);
    // NHWC, RGB in [−1, 1].
    int dims[4] = {1, kDetectorSize, kDetectorSize, 3};
    cv::Mat blob(4, dims, CV_32F);
    small.convertTo(cv::Mat(kDetectorSize, kDetectorSize, CV_32FC3, blob.ptr<float>()), CV_32FC3, 1.0 / 127.5, -1.0);
    net.setInput(blob);
    std::vector<cv::Mat> outs;
    net.forward(outs, std::vector<cv::String>{"Identity:0", "Identity_1:0", "Identity_2:0", "Identity_3:0"});
    const double scale = double(window.width) / kDetectorSize;
    // Anchors: 16 × 16 cells with 2 each, then 8 × 8 cells with 6 each, centred in their cell.
    const struct {
        int grid, perCell;
        const cv::Mat& scores;
        const cv::Mat& boxes;
    } layers[2] = {{16, 2, outs[0], outs[2]}, {8, 6, outs[1], outs[3]}};
    for (const auto& layer : layers) {
        const float* scores = layer.scores.ptr<float>();
        const float* reg = layer.boxes.ptr<float>();
        const int count = layer.grid * layer.grid * layer.perCell;
        for (int i = 0; i < count; ++i) {
            float score = sigmoid(scores[i]);
            if (score < kMinScore) continue;
            const int cell = i / layer.perCell;
            const double ax = (cell % layer.grid + 0.5) / layer.grid * kDetectorSize;
            const double ay = (cell / layer.grid + 0.5) / layer.grid * kDetectorSize;
            const float* r = reg + std::size_t(i) * 16;
            Candidate c;
            c.score = score;
            const double cx = ax + r[0], cy = ay + r[1], w = r[2], h = r[3];
            c.box = cv::Rect2d(window.x + (cx - w / 2) * scale, window.y + (cy - h / 2) * scale, w * scale, h * scale);
            for (int k = 0; k < keypointCount; ++k)
                c.keypoints[k] = {window.x + (ax + r[4 + 2 * k]) * scale, window.y + (ay + r[5 + 2 * k]) * scale};
            if (c.box.width > 0 && c.box.height > 0) out.push_back(c);
        }
    }
}

// Weighted non-maximum suppression: each cluster of overlapping candidates becomes their
// score-weighted mean, with the best score.
std::vector<Candidate> suppress(std::vector<Candidate> all) {
    std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Candidate> kept;
    std::vector<bool> used(all.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (used[i]) continue;
        Candidate sum{};
        double weight = 0;
        cv::Point2d tl(0, 0), br(0, 0);
        for (std::size_t j = i; j < all.size(); ++j) {
            if (used[j] || overlap(all[i].box, all[j].box) <= kNmsOverlap) continue;
            used[j] = true;
            const double w = all[j].score;
            weight += w;
            tl += all[j].box.tl() * w;
            br += all[j].box.br() * w;
            for (int k = 0; k < keypointCount; ++k) sum.keypoints[k] += all[j].keypoints[k] * w;
        }
        tl /= weight, br /= weight;
        sum.box = cv::Rect2d(tl, br);
        for (auto& k : sum.keypoints) k /= weight;
        sum.score = all[i].score;
        kept.push_back(sum);
    }
    return kept;
}

// ---- faces: landmarks ---------------------------------------------------------------------

constexpr int kMeshSize = 192;
constexpr int kMeshPoints = 468;
constexpr float kMinMeshPresence = 0.5f;
constexpr double kEyeSkinDifference = 18;  // CIELAB distance from the cheek's colour
constexpr double kShutEyeBelow = 0.12;     // rows showing the eye ÷ eye width

// The face's crop: its box's larger side × 1.5 around the box's centre, turned so the eyes
// lie level. Maps crop pixels to bitmap pixels.
cv::Matx23d meshCrop(const Candidate& face) {
    const cv::Point2d centre = (face.box.tl() + face.box.br()) * 0.5;
    const double side = std::max(face.box.width, face.box.height) * 1.5;
    const cv::Point2d eyes = face.keypoints[int(Keypoint::leftEye)] - face.keypoints[int(Keypoint::rightEye)];
    const double angle = std::atan2(eyes.y, eyes.x);
    const double s = side / kMeshSize, c = std::cos(angle) * s, n = std::sin(angle) * s;
    // p = centre + R (u − 96, v − 96) · s
    return {c, -n, centre.x - c * kMeshSize / 2 + n * kMeshSize / 2,  //
            n, c, centre.y - n * kMeshSize / 2 - c * kMeshSize / 2};
}

// The rows of an eye's outline (crop pixels) where the eye itself shows, told from the skin
// below it: an iris, pupil or white that differs clearly from the skin on most of the row's
// middle. The mesh keeps its lids apart on a shut eye, so a shut eye is seen here instead:
// when only a lash line differs from the skin, the outline is drawn together onto those rows.
void tightenEye(const cv::Mat& lab, std::vector<cv::Point2d>& eye) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : eye) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const double w = x1 - x0, h = y1 - y0;
    if (w < 6 || h <= 0) return;
    const cv::Rect bounds(0, 0, lab.cols, lab.rows);
    const cv::Rect cheek = cv::Rect(cv::Point(int(x0 + 0.2 * w), int(y1 + 0.3 * w)), cv::Point(int(x1 - 0.2 * w), int(y1 + 0.5 * w))) & bounds;
    const cv::Rect middle = cv::Rect(cv::Point(int(x0 + 0.25 * w), int(y0 - 0.05 * w)), cv::Point(int(x1 - 0.25 * w), int(y1 + 0.05 * w) + 1)) & bounds;
    if (cheek.area() < 4 || middle.width < 3) return;
    const cv::Scalar skin = cv::mean(lab(cheek));
    int showing = 0;
    for (int y = middle.y; y < middle.y + middle.height; ++y) {
        int differ = 0;
        for (int x = middle.x; x < middle.x + middle.width; ++x) {
            const cv::Vec3f c = lab.at<cv::Vec3f>(y, x);
            const double d = std::hypot(c[0] - skin[0], std::hypot(c[1] - skin[1], c[2] - skin[2]));
            differ += d > kEyeSkinDifference;
        }
        showing += differ * 2 > middle.width;
    }
    const double seen = showing / w;
    if (seen >= kShutEyeBelow || seen * w >= h) return;
    const double centre = (y0 + y1) / 2, squeeze = std::max(seen * w, 1.0) / h;
    for (auto& p : eye) p.y = centre + (p.y - centre) * squeeze;
}

// The mesh of one face in bitmap pixels, and the sharpness of its crop; false when the
// landmark model is absent or sees no face there.
bool meshOf(const cv::Mat& rgb, const Candidate& face, std::vector<cv::Point2d>& mesh, double& sharpness) {
    const cv::Matx23d toBitmap = meshCrop(face);
    cv::Mat crop;
    cv::warpAffine(rgb, crop, cv::Mat(toBitmap), cv::Size(kMeshSize, kMeshSize),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    cv::Mat blob = cv::dnn::blobFromImage(crop, 1.0 / 255, cv::Size(), cv::Scalar(), false, false, CV_32F);
    cv::Mat points, presence;
    bool ran = withNet(Model::faceMesh, [&](cv::dnn::Net& net) {
        net.setInput(blob);
        std::vector<cv::Mat> outs;
        net.forward(outs, std::vector<cv::String>{"output_0", "output_1"});
        points = outs[0].clone();
        presence = outs[1].clone();
    });
    if (!ran || points.total() < std::size_t(kMeshPoints) * 3) return false;
    if (presence.ptr<float>()[0] < kMinMeshPresence) return false;
    const float* p = points.ptr<float>();
    std::vector<cv::Point2d> uv(kMeshPoints);
    for (int i = 0; i < kMeshPoints; ++i) uv[i] = {p[3 * i], p[3 * i + 1]};
    cv::Mat lab;
    crop.convertTo(lab, CV_32FC3, 1.0 / 255);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    for (std::span<const int> region : {std::span<const int>(meshRegions::leftEye), std::span<const int>(meshRegions::rightEye)}) {
        std::vector<cv::Point2d> eye;
        for (int i : region) eye.push_back(uv[std::size_t(i)]);
        tightenEye(lab, eye);
        for (std::size_t k = 0; k < region.size(); ++k) uv[std::size_t(region[k])] = eye[k];
    }
    mesh.resize(kMeshPoints);
    for (int i = 0; i < kMeshPoints; ++i) {
        const double u = uv[i].x, v = uv[i].y;
        mesh[i] = {toBitmap(0, 0) * u + toBitmap(0, 1) * v + toBitmap(0, 2),
                   toBitmap(1, 0) * u + toBitmap(1, 1) * v + toBitmap(1, 2)};
    }
    cv::Mat grey, lap;
    cv::cvtColor(crop, grey, cv::COLOR_RGB2GRAY);
    cv::Laplacian(grey, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    sharpness = dev[0] * dev[0];
    return true;
}

std::vector<VisionPoint> pick(const std::vector<VisionPoint>& mesh, std::span<const int> indices) {
    std::vector<VisionPoint> out;
    out.reserve(indices.size());
    for (int i : indices) out.push_back(mesh[std::size_t(i)]);
    return out;
}

// ---- people ---------------------------------------------------------------------------------

constexpr int kSelfieSize = 256;

// ---- objects --------------------------------------------------------------------------------

// Under the 512 the detector learnt at (a multiple of its coarsest step, 32): 448 costs 0.7
// times as much and gives each photo tried the same first label; at 384 a cup's confidence
// fell under 0.45, and without the letterbox a cat's from 0.54 to 0.39.
constexpr int kObjectsSize = 448;
constexpr int kPeopleEdge = 1536;

}  // namespace

// ---- shared helpers (vision_internal.h) -----------------------------------------------------

cv::Mat rgb8(const Image& image, int longEdge) {
    if (image.empty()) return {};
    const Extent at = fitLongEdge(image.extent(), std::min(longEdge, image.extent().longEdge()));
    const Image sized = at == image.extent() ? image.flattened() : resampleArea(image, at);
    cv::Mat out(at.height, at.width, CV_8UC3);
    const float* d = sized.data();
    for (int y = 0; y < at.height; ++y) {
        std::uint8_t* row = out.ptr<std::uint8_t>(y);
        const float* src = d + std::size_t(y) * at.width * 4;
        for (int x = 0; x < at.width; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = encodeSrgb(src[4 * x + c]);
    }
    return out;
}

std::uint8_t encodeSrgb(float v) {
    static const std::array<std::uint8_t, 4097> curve = [] {
        std::array<std::uint8_t, 4097> t{};
        for (int i = 0; i <= 4096; ++i) {
            double v = i / 4096.0;
            double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[i] = std::uint8_t(std::lround(std::clamp(e, 0.0, 1.0) * 255));
        }
        return t;
    }();
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    return curve[std::size_t(std::lround(v * 4096))];
}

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
    values.convertTo(f, CV_32F, values.depth() == CV_8U ? 1.0 / 255 : 1.0);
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

double faceQuality(double widthPixels, double sharpness, const Face& face) {
    // Large enough to judge: full marks from 160 px across.
    const double size = std::clamp(widthPixels / 160.0, 0.0, 1.0);
    // A sharp crop's Laplacian variance is in the hundreds; a soft one's under fifty.
    const double sharp = sharpness / (sharpness + 150.0);
    // Frontal: the nose tip midway between the eyes.
    const VisionPoint l = face.keypoints[int(Keypoint::leftEye)], r = face.keypoints[int(Keypoint::rightEye)];
    const VisionPoint n = face.keypoints[int(Keypoint::noseTip)];
    const double eyeGap = std::hypot(l.x - r.x, l.y - r.y);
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
    if (const char* env = std::getenv("K58_MODELS"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto installed = exe.parent_path().parent_path() / "share" / "k58" / "models";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return K58_BUILD_MODELS;
}

bool modelAvailable(Model model) {
    std::error_code ec;
    return std::filesystem::is_regular_file(modelFolder() / modelFileName(model), ec);
}

namespace {

// The faces of a picture already in 8-bit sRGB at the size they are searched at.
std::optional<std::vector<Face>> facesIn(const cv::Mat& rgb, FaceDetail detail) {
    const int w = rgb.cols, h = rgb.rows;
    std::vector<Candidate> found;
    // The whole frame letterboxed, then overlapping windows of half its long side, so faces
    // too small for the short-range detector on the whole frame are found too.
    const int side = std::max(w, h);
    std::vector<cv::Rect> windows{{(w - side) / 2, (h - side) / 2, side, side}};
    const int half = side / 2;
    if (half >= kDetectorSize) {
        // The fewest evenly spaced windows along a side that overlap by half a window, so a
        // face up to a quarter of the long side lies wholly inside one (larger faces are the
        // whole frame's): three along the long side, two along a 3:2 or 4:3 photo's short one.
        auto starts = [half](int length) {
            std::set<int> at{0};
            if (length <= half) return at;
            const int steps = (length - half + half / 2 - 1) / (half / 2);
            for (int i = 1; i <= steps; ++i) at.insert(int(std::lround(double(length - half) * i / steps)));
            return at;
        };
        for (int y : starts(h))
            for (int x : starts(w)) windows.push_back({x, y, half, half});
    }
    const bool ran = withNet(Model::faceDetector, [&](cv::dnn::Net& net) {
        for (const cv::Rect& window : windows) {
            yieldToInteractive();
            detectIn(net, rgb, window, found);
        }
    });
    if (!ran) return std::nullopt;
    std::vector<Candidate> faces = suppress(std::move(found));
    std::sort(faces.begin(), faces.end(), [](const Candidate& a, const Candidate& b) { return a.box.area() > b.box.area(); });

    std::vector<Face> out;
    for (const Candidate& c : faces) {
        Face face;
        face.score = c.score;
        face.box = {c.box.x / w, c.box.y / h, c.box.width / w, c.box.height / h};
        if (face.box.width <= minFaceWidth) continue;
        for (int k = 0; k < keypointCount; ++k) face.keypoints[k] = {c.keypoints[k].x / w, c.keypoints[k].y / h};
        std::vector<cv::Point2d> mesh;
        double sharpness = 0;
        if (detail == FaceDetail::landmarks && meshOf(rgb, c, mesh, sharpness)) {
            face.mesh.reserve(mesh.size());
            for (const auto& p : mesh) face.mesh.push_back({p.x / w, p.y / h});
            face.leftEye = pick(face.mesh, meshRegions::leftEye);
            face.rightEye = pick(face.mesh, meshRegions::rightEye);
            face.leftBrow = pick(face.mesh, meshRegions::leftBrow);
            face.rightBrow = pick(face.mesh, meshRegions::rightBrow);
            face.outerLips = pick(face.mesh, meshRegions::outerLips);
            face.innerLips = pick(face.mesh, meshRegions::innerLips);
            face.nose = noseOutline(face.mesh);
            face.quality = faceQuality(c.box.width, sharpness, face);
        }
        out.push_back(std::move(face));
    }
    return out;
}

// The 8-bit picture as sRGB values in a matrix of its own when it needs no reduction to
// `longEdge`: each value what its linear light (srgbToLinear) gives through rgb8.
std::optional<cv::Mat> asRgb8(const Rgb8& picture, int longEdge) {
    if (std::max(picture.width, picture.height) > longEdge) return std::nullopt;
    static const std::array<std::uint8_t, 256> again = [] {
        std::array<std::uint8_t, 256> t{};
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
        if (same) std::memcpy(dst, src, std::size_t(picture.width) * 3);
        else
            for (int x = 0; x < picture.width * 3; ++x) dst[x] = again[src[x]];
    }
    return out;
}

}  // namespace

Image linearImage(const Rgb8& picture) {
    const auto& lin = srgbToLinear();
    std::vector<float> px(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.data + std::size_t(y) * picture.stride;
        float* dst = &px[std::size_t(y) * std::size_t(picture.width) * 4];
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) dst[4 * x + c] = lin[row[3 * x + c]];
            dst[4 * x + 3] = 1;
        }
    }
    return Image::fromPixels({picture.width, picture.height}, std::move(px));
}

std::optional<std::vector<Face>> findFaces(const Image& image, FaceDetail detail) {
    if (image.empty()) return std::nullopt;
    return facesIn(rgb8(image, faceDetectionEdge), detail);
}

std::optional<std::vector<Face>> findFaces(const Rgb8& picture, FaceDetail detail) {
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    if (auto rgb = asRgb8(picture, faceDetectionEdge)) return facesIn(*rgb, detail);
    return findFaces(linearImage(picture), detail);
}

cv::Matx23d facePrintCrop(cv::Point2d rightEye, cv::Point2d leftEye) {
    // The eye centres of the aligned 112-pixel faces the network learnt from.
    const cv::Point2d right(38.2946, 51.6963), left(73.5318, 51.5014);
    const cv::Point2d want = left - right, have = leftEye - rightEye;
    const double wantLength = std::hypot(want.x, want.y), haveLength = std::hypot(have.x, have.y);
    const double scale = wantLength > 0 ? haveLength / wantLength : 1;
    const double angle = std::atan2(have.y, have.x) - std::atan2(want.y, want.x);
    const double c = std::cos(angle) * scale, n = std::sin(angle) * scale;
    // p = rightEye + S R (u − right)
    return {c, -n, rightEye.x - c * right.x + n * right.y,  //
            n, c, rightEye.y - n * right.x - c * right.y};
}

void facePrintInput(float* values, std::size_t count) {
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i], squares += double(values[i]) * values[i];
    const double mean = count ? sum / double(count) : 0;
    const double spread = count ? std::sqrt(std::max(0.0, squares / double(count) - mean * mean)) : 0;
    const double scale = spread > 1e-6 ? facePrintSpread / spread : 0;
    for (std::size_t i = 0; i < count; ++i) values[i] = float((values[i] - mean) * scale);
}

namespace {

// The eyes of a face in image pixels: its keypoints, or where a detector's box usually has them.
std::pair<cv::Point2d, cv::Point2d> printEyes(const Face& face, double W, double H) {
    const auto at = [&](Keypoint k) {
        return cv::Point2d(face.keypoints[int(k)].x * W, face.keypoints[int(k)].y * H);
    };
    cv::Point2d right = at(Keypoint::rightEye), left = at(Keypoint::leftEye);
    if (std::hypot(left.x - right.x, left.y - right.y) < 1) {
        right = {(face.box.x + 0.3 * face.box.width) * W, (face.box.y + 0.38 * face.box.height) * H};
        left = {(face.box.x + 0.7 * face.box.width) * W, (face.box.y + 0.38 * face.box.height) * H};
    }
    return {right, left};
}

bool printableFace(bool empty, const Face& face) {
    if (empty || !(face.box.width > 0) || !(face.box.height > 0)) return false;
    return !(face.box.x >= 1 || face.box.y >= 1 || face.box.x + face.box.width <= 0 ||
             face.box.y + face.box.height <= 0);
}

// The least-squares turn, scale and shift taking the crop points `from` to the image points `to`.
cv::Matx23d similarity(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
    cv::Point2d fc, tc;
    for (std::size_t i = 0; i < from.size(); ++i) fc += from[i], tc += to[i];
    fc *= 1.0 / double(from.size()), tc *= 1.0 / double(to.size());
    double a = 0, b = 0, norm = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const cv::Point2d p = from[i] - fc, q = to[i] - tc;
        a += p.x * q.x + p.y * q.y;
        b += p.x * q.y - p.y * q.x;
        norm += p.dot(p);
    }
    if (norm > 0) a /= norm, b /= norm;
    return {a, -b, tc.x - (a * fc.x - b * fc.y),  //
            b, a, tc.y - (b * fc.x + a * fc.y)};
}

// The face recognition network's print: a 150-pixel face with its eyes and mouth where dlib's
// face chips (a quarter of padding) have them, each channel less its mean over 255.
std::optional<std::vector<float>> recognitionPrint(const cv::Mat& rgb, const Face& face) {
    constexpr int edge = 150;
    const double W = rgb.cols, H = rgb.rows;
    auto [right, left] = printEyes(face, W, H);
    std::vector<cv::Point2d> want{{47.5, 46.6}, {100.5, 46.6}}, have{right, left};
    const auto& m = face.keypoints[int(Keypoint::mouth)];
    const cv::Point2d mouth(m.x * W, m.y * H);
    // The mouth too when the detector placed it below the eyes.
    if ((mouth - (right + left) * 0.5).dot(cv::Point2d(-(left - right).y, (left - right).x)) > 0) {
        want.push_back({74.0, 105.4});
        have.push_back(mouth);
    }
    cv::Mat source = rgb;
    cv::Matx23d toImage = similarity(want, have);
    const double shrink = std::hypot(toImage(0, 0), toImage(1, 0));
    if (shrink > 1.5) {
        cv::resize(rgb, source, cv::Size(), 1 / shrink, 1 / shrink, cv::INTER_AREA);
        const double f = double(source.cols) / W;
        for (auto& p : have) p *= f;
        toImage = similarity(want, have);
    }
    cv::Mat crop, mirrored;
    cv::warpAffine(source, crop, cv::Mat(toImage), cv::Size(edge, edge), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    cv::flip(crop, mirrored, 1);
    cv::Mat blob = cv::dnn::blobFromImages(std::vector<cv::Mat>{crop, mirrored}, 1.0 / 255, cv::Size(),
                                           cv::Scalar(122.782, 117.001, 104.298), false, false, CV_32F);
    std::vector<float> print(faceRecognitionLength, 0.0f);
    const bool ran = withNet(Model::faceRecognition, [&](cv::dnn::Net& net) {
        for (int i = 0; i < 2; ++i) {
            const int dims[4] = {1, 3, edge, edge};
            net.setInput(cv::Mat(4, dims, CV_32F, blob.ptr<float>() + std::size_t(i) * 3 * edge * edge));
            const cv::Mat out = net.forward();
            if (out.total() != std::size_t(faceRecognitionLength)) return;
            for (int k = 0; k < faceRecognitionLength; ++k) print[std::size_t(k)] += out.ptr<float>()[k];
        }
    });
    if (!ran) return std::nullopt;
    return print;
}

}  // namespace

std::optional<Model> facePrintModel() {
    if (modelAvailable(Model::faceRecognition)) return Model::faceRecognition;
    if (!modelAvailable(Model::faceEmbedding)) return std::nullopt;
    static std::once_flag said;
    std::call_once(said, [] {
        logLine("vision model " + (modelFolder() / modelFileName(Model::faceRecognition)).string() +
                " is missing; faces are told apart less well; run scripts/setup-deps and build again");
    });
    return Model::faceEmbedding;
}

std::optional<std::vector<float>> facePrint(const Image& image, const Face& face) {
    const auto model = facePrintModel();
    if (!model) return std::nullopt;
    return facePrint(image, face, *model);
}

namespace {

// The recognition network's print of unit length.
std::optional<std::vector<float>> unitRecognitionPrint(const cv::Mat& rgb, const Face& face) {
    auto print = recognitionPrint(rgb, face);
    if (!print) return std::nullopt;
    double length = 0;
    for (float v : *print) length += double(v) * v;
    length = std::sqrt(length);
    if (!(length > 1e-9) || !std::isfinite(length)) return std::nullopt;
    for (float& v : *print) v = float(v / length);
    return print;
}

}  // namespace

std::optional<std::vector<float>> facePrint(const Rgb8& picture, const Face& face, Model model) {
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    if (model == Model::faceRecognition && printableFace(false, face))
        if (auto rgb = asRgb8(picture, faceDetectionEdge)) return unitRecognitionPrint(*rgb, face);
    return facePrint(linearImage(picture), face, model);
}

std::optional<std::vector<float>> facePrint(const Image& image, const Face& face, Model model) {
    if (model == Model::faceRecognition) {
        if (!printableFace(image.empty(), face)) return std::nullopt;
        return unitRecognitionPrint(rgb8(image, faceDetectionEdge), face);
    }
    if (model != Model::faceEmbedding) return std::nullopt;
    if (image.empty() || !(face.box.width > 0) || !(face.box.height > 0)) return std::nullopt;
    if (face.box.x >= 1 || face.box.y >= 1 || face.box.x + face.box.width <= 0 || face.box.y + face.box.height <= 0)
        return std::nullopt;
    const cv::Mat rgb = rgb8(image, faceDetectionEdge);
    const double W = rgb.cols, H = rgb.rows;
    const auto at = [&](Keypoint k) {
        return cv::Point2d(face.keypoints[int(k)].x * W, face.keypoints[int(k)].y * H);
    };
    cv::Point2d right = at(Keypoint::rightEye), left = at(Keypoint::leftEye);
    if (std::hypot(left.x - right.x, left.y - right.y) < 1) {
        // No keypoints: the eyes where a detector's box usually has them.
        right = {(face.box.x + 0.3 * face.box.width) * W, (face.box.y + 0.38 * face.box.height) * H};
        left = {(face.box.x + 0.7 * face.box.width) * W, (face.box.y + 0.38 * face.box.height) * H};
    }
    // A large face is first reduced whole (the turn alone samples like a nearest neighbour).
    cv::Mat source = rgb;
    const cv::Matx23d toImage = facePrintCrop(right, left);
    const double shrink = std::hypot(toImage(0, 0), toImage(1, 0));
    if (shrink > 1.5) {
        cv::resize(rgb, source, cv::Size(), 1 / shrink, 1 / shrink, cv::INTER_AREA);
        right *= double(source.cols) / W, left *= double(source.cols) / W;
    }
    cv::Mat crop;
    cv::warpAffine(source, crop, cv::Mat(facePrintCrop(right, left)), cv::Size(facePrintEdge, facePrintEdge),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::Mat mirrored;
    cv::flip(crop, mirrored, 1);
    // NCHW, RGB; the face and its mirror image in one batch.
    cv::Mat blob = cv::dnn::blobFromImages(std::vector<cv::Mat>{crop, mirrored}, 1.0, cv::Size(), cv::Scalar(), false,
                                           false, CV_32F);
    facePrintInput(blob.ptr<float>(), 3 * facePrintEdge * facePrintEdge);
    facePrintInput(blob.ptr<float>() + 3 * facePrintEdge * facePrintEdge, 3 * facePrintEdge * facePrintEdge);
    std::vector<float> print(facePrintLength, 0.0f);
    const bool ran = withNet(Model::faceEmbedding, [&](cv::dnn::Net& net) {
        // Most of the network's raw answer is the same for every picture: its answer to an
        // empty (all zero) input, worked out once and taken away.
        static std::mutex emptyLock;
        static std::vector<float> empty;
        {
            std::lock_guard guard(emptyLock);
            if (empty.empty()) {
                const int dims[4] = {1, 3, facePrintEdge, facePrintEdge};
                net.setInput(cv::Mat(4, dims, CV_32F, cv::Scalar(0)));
                const cv::Mat out = net.forward();
                if (out.total() != std::size_t(facePrintLength)) return;
                empty.assign(out.ptr<float>(), out.ptr<float>() + facePrintLength);
            }
        }
        net.setInput(blob);
        const cv::Mat out = net.forward();
        if (out.total() != std::size_t(2 * facePrintLength)) return;
        const float* v = out.ptr<float>();
        for (int i = 0; i < facePrintLength; ++i)
            print[std::size_t(i)] = v[i] + v[facePrintLength + i] - 2 * empty[std::size_t(i)];
    });
    if (!ran) return std::nullopt;
    double length = 0;
    for (float v : print) length += double(v) * v;
    length = std::sqrt(length);
    if (!(length > 1e-9) || !std::isfinite(length)) return std::nullopt;
    for (float& v : print) v = float(v / length);
    return print;
}

cv::Mat objectsInput(const cv::Mat& rgb) {
    cv::Mat input;
    // Letterboxed on black: squeezing a wide photo to the square turned a cat into a dog.
    const int side = std::max(rgb.cols, rgb.rows);
    cv::Mat square(side, side, CV_8UC3, cv::Scalar(0, 0, 0));
    rgb.copyTo(square(cv::Rect((side - rgb.cols) / 2, (side - rgb.rows) / 2, rgb.cols, rgb.rows)));
    cv::resize(square, input, cv::Size(kObjectsSize, kObjectsSize), 0, 0, cv::INTER_AREA);
    // NCHW, RGB as 0…255.
    return cv::dnn::blobFromImage(input, 1.0, cv::Size(), cv::Scalar(), false, false, CV_32F);
}

HeatmapHead heatmapHead(const cv::dnn::Net& net) {
    const std::vector<int> outs = net.getUnconnectedOutLayers();
    if (outs.size() != 1) return {};
    int id = outs[0];
    cv::Ptr<cv::dnn::Layer> layer = net.getLayer(id);
    // Past any identity to the sigmoid.
    for (;;) {
        const std::vector<cv::Ptr<cv::dnn::Layer>> inputs = net.getLayerInputs(id);
        if (inputs.size() != 1 || inputs[0].empty()) return {};
        if (layer->type == "Sigmoid") break;
        if (layer->type != "Identity") return {};
        layer = inputs[0];
        id = net.getLayerId(layer->name);
    }
    HeatmapHead head;
    head.sigmoid = layer.dynamicCast<cv::dnn::ActivationLayer>();
    if (!head.sigmoid) return {};
    // A shift before the sigmoid is folded into the layer before it, and asking for the shift's
    // own output then gives other values: the values before the shift are asked for, and the
    // shift is added to each plane's largest (adding never reorders values either).
    const std::vector<cv::Ptr<cv::dnn::Layer>> inputs = net.getLayerInputs(id);
    cv::Ptr<cv::dnn::Layer> before = inputs[0];
    if (before->type == "Scale") {
        cv::Mat scale, shift;
        before->getScaleShift(scale, shift);
        const std::vector<cv::Ptr<cv::dnn::Layer>> earlier = net.getLayerInputs(net.getLayerId(before->name));
        if (!scale.empty() || shift.empty() || shift.type() != CV_32F || earlier.size() != 1 || earlier[0].empty())
            return {};
        head.shift = shift.reshape(1, 1).clone();
        before = earlier[0];
    }
    head.before = before->name;
    return head;
}

float largestHeat(const float* heat, std::size_t count) {
    float m = 0;
    for (std::size_t i = 0; i < count; ++i) m = std::isfinite(heat[i]) ? std::max(m, heat[i]) : m;
    return m;
}

float largestThroughSigmoid(const float* before, std::size_t count, float shift, const cv::dnn::ActivationLayer& sigmoid) {
    // The sigmoid of a number is a number (of an infinity too): only a value that is not one
    // gives a heat that is not finite.
    float top = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isnan(before[i])) top = std::max(top, before[i]), any = true;
    if (!any) return 0;
    top = top + shift;
    float heat = 0;
    sigmoid.forwardSlice(&top, &heat, 1, 1, 0, 1);
    return std::isfinite(heat) ? std::max(0.0f, heat) : 0.0f;
}

namespace {

// The things an 8-bit sRGB picture at most 1024 long shows.
std::optional<std::vector<std::pair<std::string, float>>> labelsIn(const cv::Mat& rgb, float minConfidence) {
    // The detector's 80 classes, in its order.
    static constexpr std::array<const char*, 80> names{
        "person", "bicycle", "car", "motorcycle", "airplane", "bus", "train", "truck", "boat", "traffic_light",
        "fire_hydrant", "stop_sign", "parking_meter", "bench", "bird", "cat", "dog", "horse", "sheep", "cow",
        "elephant", "bear", "zebra", "giraffe", "backpack", "umbrella", "handbag", "tie", "suitcase", "frisbee",
        "skis", "snowboard", "sports_ball", "kite", "baseball_bat", "baseball_glove", "skateboard", "surfboard",
        "tennis_racket", "bottle", "wine_glass", "cup", "fork", "knife", "spoon", "bowl", "banana", "apple",
        "sandwich", "orange", "broccoli", "carrot", "hot_dog", "pizza", "donut", "cake", "chair", "couch",
        "potted_plant", "bed", "dining_table", "toilet", "tv", "laptop", "mouse", "remote", "keyboard",
        "cell_phone", "microwave", "oven", "toaster", "sink", "refrigerator", "book", "clock", "vase",
        "scissors", "teddy_bear", "hair_drier", "toothbrush"};
    const cv::Mat blob = objectsInput(rgb);
    std::vector<float> best(names.size(), 0.0f);
    const bool ran = withNet(Model::objects, [&](cv::dnn::Net& net) {
        net.setInput(blob);
        const HeatmapHead head = heatmapHead(net);
        // 1 × 80 × 112 × 112 class heatmaps, 0…1, or their values before the sigmoid.
        const cv::Mat out = head.sigmoid ? net.forward(head.before) : net.forward();
        const std::size_t plane = out.total() / names.size();
        if (plane == 0 || plane * names.size() != out.total()) return;
        const float* v = out.ptr<float>();
        for (std::size_t c = 0; c < names.size(); ++c) {
            const float* p = v + c * plane;
            const float shift = head.shift.empty() ? 0.0f : head.shift.at<float>(int(c % head.shift.total()));
            best[c] = head.sigmoid ? largestThroughSigmoid(p, plane, shift, *head.sigmoid) : largestHeat(p, plane);
        }
    });
    if (!ran) return std::nullopt;
    std::vector<std::pair<std::string, float>> out;
    for (std::size_t c = 0; c < names.size(); ++c)
        if (best[c] >= minConfidence) out.emplace_back(names[c], best[c]);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, float>>> objectLabels(const Image& image, float minConfidence) {
    if (image.empty()) return std::nullopt;
    return labelsIn(rgb8(image, 1024), minConfidence);
}

std::optional<std::vector<std::pair<std::string, float>>> objectLabels(const Rgb8& picture, float minConfidence) {
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    if (auto rgb = asRgb8(picture, 1024)) return labelsIn(*rgb, minConfidence);
    return objectLabels(linearImage(picture), minConfidence);
}

std::vector<VisionPoint> noseOutline(const std::vector<VisionPoint>& mesh) {
    std::vector<cv::Point2f> pts;
    for (int i : meshRegions::nose) pts.push_back({float(mesh[std::size_t(i)].x), float(mesh[std::size_t(i)].y)});
    std::vector<cv::Point2f> hull;
    cv::convexHull(pts, hull, true);
    std::vector<VisionPoint> out;
    for (const auto& p : hull) out.push_back({p.x, p.y});
    return out;
}

std::optional<Image> peopleMask(const Image& image, const std::vector<Face>* faces) {
    if (image.empty()) return std::nullopt;
    std::optional<std::vector<Face>> own;
    if (!faces) {
        own = findFaces(image);
        if (!own) return std::nullopt;
        faces = &*own;
    }
    if (faces->empty()) return std::nullopt;
    const cv::Mat rgb = rgb8(image, kPeopleEdge);
    cv::Mat input;
    cv::resize(rgb, input, cv::Size(kSelfieSize, kSelfieSize), 0, 0, cv::INTER_AREA);
    cv::Mat blob = cv::dnn::blobFromImage(input, 1.0 / 255, cv::Size(), cv::Scalar(), false, false, CV_32F);
    cv::Mat coarse;
    const bool ran = withNet(Model::selfie, [&](cv::dnn::Net& net) {
        net.setInput(blob);
        cv::Mat out = net.forward();
        coarse = cv::Mat(kSelfieSize, kSelfieSize, CV_32F, out.ptr<float>()).clone();
    });
    if (!ran) return std::nullopt;
    coarse = keepAroundFaces(coarse, *faces);
    cv::Mat full;
    cv::resize(coarse, full, rgb.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat readBack;
    const Extent small = fitLongEdge({full.cols, full.rows}, 128);
    cv::resize(full, readBack, cv::Size(small.width, small.height), 0, 0, cv::INTER_AREA);
    if (!enoughPeople(readBack)) return std::nullopt;
    return greyImage(full);
}

cv::Mat keepAroundFaces(const cv::Mat& coarse, const std::vector<Face>& faces) {
    cv::Mat binary = coarse > 0.5f;
    cv::Mat labels;
    const int count = cv::connectedComponents(binary, labels, 8, CV_32S);
    std::vector<bool> keep(std::size_t(count), false);
    for (const Face& f : faces) {
        // The face box, grown by half its size: a person's region reaches it.
        const double gx = f.box.width * 0.5, gy = f.box.height * 0.5;
        cv::Rect r(int(std::floor((f.box.x - gx) * coarse.cols)), int(std::floor((f.box.y - gy) * coarse.rows)),
                   int(std::ceil((f.box.width + 2 * gx) * coarse.cols)), int(std::ceil((f.box.height + 2 * gy) * coarse.rows)));
        r &= cv::Rect(0, 0, coarse.cols, coarse.rows);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                int l = labels.at<int>(y, x);
                if (l > 0) keep[std::size_t(l)] = true;
            }
    }
    // The soft mask kept within a few pixels of the kept regions, so their edges stay soft.
    cv::Mat region(coarse.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            int l = labels.at<int>(y, x);
            if (l > 0 && keep[std::size_t(l)]) region.at<std::uint8_t>(y, x) = 255;
        }
    cv::dilate(region, region, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    cv::Mat weight;
    region.convertTo(weight, CV_32F, 1.0 / 255);
    cv::GaussianBlur(weight, weight, cv::Size(5, 5), 0);
    return coarse.mul(weight);
}

}  // namespace k58::vision
