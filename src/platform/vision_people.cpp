// The people in a photo (their mask) and the objects it shows (its labels).
#include "platform/vision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/filters.h"
#include "platform/log.h"
#include "platform/vision_internal.h"
#include "platform/vision_rgb.h"
#include "platform/vision_nets_internal.h"

namespace k58::vision {

namespace {

// ---- people ---------------------------------------------------------------------------------

constexpr int kSelfieSize = 256;

// ---- objects --------------------------------------------------------------------------------

// Under the 512 the detector learnt at (a multiple of its coarsest step, 32): 448 costs 0.7
// times as much and gives each photo tried the same first label; at 384 a cup's confidence
// fell under 0.45, and without the letterbox a cat's from 0.54 to 0.39.
constexpr int kObjectsSize = 448;
constexpr int kPeopleEdge = 1536;

}  // namespace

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
