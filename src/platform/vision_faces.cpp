// The faces in a photo: found, their landmarks placed, and the prints that tell them apart.
#include "platform/vision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>
#include <span>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/filters.h"
#include "platform/log.h"
#include "platform/vision_internal.h"
#include "platform/vision_rgb.h"
#include "platform/vision_nets_internal.h"

namespace k58::vision {

namespace {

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

}  // namespace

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

}  // namespace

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
    auto [right, left] = printEyes(face, W, H);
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

std::vector<VisionPoint> noseOutline(const std::vector<VisionPoint>& mesh) {
    std::vector<cv::Point2f> pts;
    for (int i : meshRegions::nose) pts.push_back({float(mesh[std::size_t(i)].x), float(mesh[std::size_t(i)].y)});
    std::vector<cv::Point2f> hull;
    cv::convexHull(pts, hull, true);
    std::vector<VisionPoint> out;
    for (const auto& p : hull) out.push_back({p.x, p.y});
    return out;
}

}  // namespace k58::vision
