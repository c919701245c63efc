// The bilinear enlargement by whole factors interpolates plane by plane, to OpenCV's own
// values; the mean of each plane adds in running sums, to float rounding; the hard swish
// takes a vector of values a step, to OpenCV's own values. Where a letterbox's bands (or any
// plane of one value) give the same inputs to many outputs, those outputs are made once.
#include "platform/vision_internal.h"
#include "platform/vision_layers_internal.h"

#include "platform/vision_plane_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.details.hpp>

namespace k58::vision {

using layers::oneInOneOut;
using layers::ownLayersOn;

namespace {

// ---- bilinear enlargement by whole factors ------------------------------------------------

// The bilinear resize the converted networks enlarge their planes with (by whole factors, each
// output at input coordinate output × 1 / factor, no corners aligned). OpenCV's own layer walks
// every plane for each output pixel, across the whole blob; ours goes plane by plane and row by
// row with the same interpolation in the same operations, so the same values.
class Enlarge final : public cv::dnn::Layer {
public:
    Enlarge(const cv::dnn::LayerParams& params, int zoomY, int zoomX) : Layer(params), zoomY_(zoomY), zoomX_(zoomX) {
        type = "PlaneEnlarge";
    }

    // The factors when the layer enlarges this way and no other; false otherwise.
    static bool factors(const cv::dnn::LayerParams& params, int& zoomY, int& zoomX) {
        if (params.get<cv::String>("interpolation", "") != "bilinear") return false;
        if (params.get<cv::String>("coordinate_transformation_mode", "") != "asymmetric") return false;
        if (params.get<bool>("align_corners", false) || params.get<bool>("half_pixel_centers", false)) return false;
        if (params.get<bool>("has_dynamic_shapes", false)) return false;
        if (params.has("width") || params.has("height") || !params.has("zoom_factor_x") || !params.has("zoom_factor_y")) return false;
        zoomY = params.get<int>("zoom_factor_y");
        zoomX = params.get<int>("zoom_factor_x");
        return zoomY >= 1 && zoomX >= 1 && zoomY <= 16 && zoomX <= 16;
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], inputs[0][1], inputs[0][2] * zoomY_, inputs[0][3] * zoomX_});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        cv::Mat in, out;
        oneInOneOut(inputsArr, outputsArr, in, out);
        const int h = in.size[2], w = in.size[3], oh = out.size[2], ow = out.size[3];
        // As OpenCV works out the step from the sizes.
        const float stepY = float(h) / float(oh), stepX = float(w) / float(ow);
        const std::size_t inPlane = std::size_t(h) * w, outPlane = std::size_t(oh) * ow;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        cv::parallel_for_(cv::Range(0, in.size[0] * in.size[1]), [&](const cv::Range& range) {
            // Each column's two inputs and its share of the second.
            const std::size_t columns = std::size_t(ow);
            std::vector<int> x0(columns), x1(columns);
            std::vector<float> fx(columns);
            for (int x = 0; x < ow; ++x) {
                const float at = float(x) * stepX;
                x0[std::size_t(x)] = int(at);
                x1[std::size_t(x)] = std::min(x0[std::size_t(x)] + 1, w - 1);
                fx[std::size_t(x)] = at - float(x0[std::size_t(x)]);
            }
            for (int p = range.start; p < range.end; ++p) {
                const float* plane = src + std::size_t(p) * inPlane;
                float* o = dst + std::size_t(p) * outPlane;
                for (int y = 0; y < oh; ++y, o += ow) {
                    const float at = float(y) * stepY;
                    const int y0 = int(at);
                    const float fy = at - float(y0);
                    const float* r0 = plane + std::size_t(y0) * w;
                    const float* r1 = plane + std::size_t(std::min(y0 + 1, h - 1)) * w;
                    if (zoomX_ == 2 && stepX == 0.5f) {
                        // Each input column's two outputs, at shares 0 and ½ of the next column
                        // (the last column's next is itself): the same operations, in runs.
                        for (int a = 0; a < w; ++a) {
                            const int b = std::min(a + 1, w - 1);
                            const float base = r0[a] + fy * (r1[a] - r0[a]);
                            const float rise = r0[b] - r0[a] + fy * (r1[b] - r0[b] - r1[a] + r0[a]);
                            o[2 * a] = base + 0.0f * rise;
                            o[2 * a + 1] = base + 0.5f * rise;
                        }
                        continue;
                    }
                    for (int x = 0; x < ow; ++x) {
                        const int a = x0[std::size_t(x)], b = x1[std::size_t(x)];
                        o[x] = r0[a] + fy * (r1[a] - r0[a]) + fx[std::size_t(x)] * (r0[b] - r0[a] + fy * (r1[b] - r0[b] - r1[a] + r0[a]));
                    }
                }
            }
        });
    }

private:
    int zoomY_, zoomX_;
};

// ---- the mean of each plane --------------------------------------------------------------

// A plane's values summed in 32 running sums, value i into sum i mod 32, then the sums in order:
// OpenCV's global average adds one value at a time, each add waiting for the one before (a
// tenth of the object detector's pooling, sixteen times this). The same mean to float rounding.
class PlaneMean final : public cv::dnn::Layer {
public:
    explicit PlaneMean(const cv::dnn::LayerParams& params) : Layer(params) { type = "PlaneMean"; }

    // Whether the pooling is a plain mean over each whole plane.
    static bool takes(const cv::dnn::LayerParams& params) {
        if (cv::toLowerCase(params.get<cv::String>("pool", "max")) != "ave" || !params.get<bool>("global_pooling", false))
            return false;
        for (const char* other : {"global_pooling_h", "global_pooling_w", "global_pooling_d"})
            if (params.has(other)) return false;
        return true;
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], inputs[0][1], 1, 1});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        cv::Mat in, out;
        oneInOneOut(inputsArr, outputsArr, in, out);
        const std::size_t plane = std::size_t(in.size[2]) * std::size_t(in.size[3]);
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        const detail::VisionPlaneLanes* lanes = detail::visionPlaneLanes();
        const auto planeSum = lanes ? lanes->planeSum : detail::planeSumOneByOne;
        cv::parallel_for_(cv::Range(0, in.size[0] * in.size[1]), [&](const cv::Range& range) {
            for (int p = range.start; p < range.end; ++p) dst[p] = planeSum(src + std::size_t(p) * plane, plane) / float(plane);
        });
    }
};

// ---- hard swish ----------------------------------------------------------------------------

// x · max(0, min(1, x / 6 + 0.5)) with OpenCV's operations, a vector of values a step:
// OpenCV's own works out one value at a time, a division each, slower than the convolution it
// is folded into.
void hardSwishRun(const detail::VisionPlaneLanes* lanes, const float* src, float* dst, std::size_t count) {
    for (std::size_t i = lanes ? lanes->hardSwish(src, dst, count) : 0; i < count; ++i) dst[i] = detail::hardSwishOf(src[i]);
}

class HardSwish final : public cv::dnn::HardSwishLayer {
public:
    explicit HardSwish(const cv::dnn::LayerParams& params) {
        setParamsFrom(params);
        type = "PlaneHardSwish";
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int requiredOutputs,
                         std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>& internals) const override {
        Layer::getMemoryShapes(inputs, requiredOutputs, outputs, internals);
        return true;  // in place, as OpenCV's activations
    }

    void forwardSlice(const float* src, float* dst, int len, size_t planeSize, int cn0, int cn1) const override {
        if (len <= 0) return;  // OpenCV's convolution hands over empty (even negative) runs
        // Asked once a slice: the convolution hands over short runs, a channel each.
        const detail::VisionPlaneLanes* lanes = detail::visionPlaneLanes();
        for (int c = cn0; c < cn1; ++c, src += planeSize, dst += planeSize) hardSwishRun(lanes, src, dst, std::size_t(len));
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        std::vector<cv::Mat> inputs, outputs;
        inputsArr.getMatVector(inputs);
        outputsArr.getMatVector(outputs);
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            CV_Assert(inputs[k].type() == CV_32F && outputs[k].total() == inputs[k].total());
            const float* src = inputs[k].ptr<float>();
            float* dst = outputs[k].ptr<float>();
            constexpr std::size_t kStripe = 4096;
            const std::size_t total = inputs[k].total();
            const detail::VisionPlaneLanes* lanes = detail::visionPlaneLanes();
            cv::parallel_for_(cv::Range(0, int((total + kStripe - 1) / kStripe)), [&](const cv::Range& range) {
                const std::size_t from = std::size_t(range.start) * kStripe, to = std::min(total, std::size_t(range.end) * kStripe);
                hardSwishRun(lanes, src + from, dst + from, to - from);
            });
        }
    }
};
}  // namespace

cv::Ptr<cv::dnn::Layer> layers::hardSwish(cv::dnn::LayerParams& params) {
    if (ownLayersOn()) return cv::makePtr<HardSwish>(params);
    return cv::dnn::HardSwishLayer::create(params);
}

cv::Ptr<cv::dnn::Layer> layers::pooling(cv::dnn::LayerParams& params) {
    if (ownLayersOn() && PlaneMean::takes(params)) return cv::makePtr<PlaneMean>(params);
    return cv::dnn::PoolingLayer::create(params);
}

cv::Ptr<cv::dnn::Layer> layers::resize(cv::dnn::LayerParams& params) {
    int zoomY = 0, zoomX = 0;
    if (ownLayersOn() && Enlarge::factors(params, zoomY, zoomX)) return cv::makePtr<Enlarge>(params, zoomY, zoomX);
    return cv::dnn::ResizeLayer::create(params);
}

}  // namespace k58::vision
