// Layers of our own inside OpenCV's networks, where its general path is slow: a depthwise
// convolution with a kernel of 5 or more (each channel its own filter) goes through OpenCV's
// im2row and matrix product, about twenty times the work the filter needs. Ours slides the
// filter over a padded copy of each channel instead (and takes 3 × 3 ones where a network's
// planes are small), and a network's first filter of a picture's few channels into many the
// same way. Each output is the products of its taps summed in row order from zero, then
// the bias; the vector and plain paths add in that order (no fused multiply-adds), so every
// machine gets the same numbers. The vector paths finish each value (bias, folded scales and
// ReLU) before storing it; plain code does it in a pass over each channel, to the same bits.
// Padding copies plane by plane, to OpenCV's own values, or is folded into the stride-2 filter
// after it.
#include "platform/vision_internal.h"
#include "platform/vision_layers_internal.h"

#include "platform/cpu_dispatch.h"
#include "platform/vision_filter_lanes.h"
#include "platform/vision_split_lanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.details.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
namespace k58::vision {

using layers::oneInOneOut;
using layers::ownLayersOn;

namespace {

thread_local bool ownSmallFilters = false;

struct Geometry {
    int kh = 0, kw = 0, stride = 1;
    int padTop = 0, padLeft = 0, padBottom = 0, padRight = 0;
    bool dense = false;  // each output reads every input channel, not its own alone
};

// The values of a parameter given as one number or one per dimension; empty when absent.
std::vector<int> numbers(const cv::dnn::LayerParams& params, const char* name) {
    std::vector<int> out;
    if (!params.has(name)) return out;
    const cv::dnn::DictValue& v = params.get(name);
    for (int i = 0; i < v.size(); ++i) out.push_back(v.get<int>(i));
    return out;
}

// The kernel, stride and padding of a filter we run ourselves, its kernel `smallest` to 9 on a
// side; false for any other.
bool ownGeometry(const cv::dnn::LayerParams& params, Geometry& g, int smallest) {
    const cv::Mat& w = params.blobs[0];
    if (params.has("pad_mode") && !params.get<cv::String>("pad_mode").empty()) return false;
    for (const char* other : {"pad_h", "pad_w", "pad_t", "pad_l", "pad_b", "pad_r", "stride_h", "stride_w",
                              "kernel_h", "kernel_w", "dilation_h", "dilation_w", "adj", "adj_h", "adj_w"})
        if (params.has(other)) return false;
    g.kh = w.size[2];
    g.kw = w.size[3];
    if (std::max(g.kh, g.kw) < smallest || g.kh > 9 || g.kw > 9) return false;
    const std::vector<int> kernel = numbers(params, "kernel_size");
    if (kernel.size() != 2 || kernel[0] != g.kh || kernel[1] != g.kw) return false;
    for (int d : numbers(params, "dilation"))
        if (d != 1) return false;
    const std::vector<int> stride = numbers(params, "stride");
    if (stride.size() == 2) {
        if (stride[0] != stride[1]) return false;
        g.stride = stride[0];
    } else if (!stride.empty()) {
        return false;
    }
    if (g.stride != 1 && g.stride != 2) return false;
    const std::vector<int> pad = numbers(params, "pad");
    if (pad.size() == 4) {
        g.padTop = pad[0], g.padLeft = pad[1], g.padBottom = pad[2], g.padRight = pad[3];
    } else if (pad.size() == 2) {
        g.padTop = g.padBottom = pad[0], g.padLeft = g.padRight = pad[1];
    } else if (!pad.empty()) {
        return false;
    }
    return std::min({g.padTop, g.padLeft, g.padBottom, g.padRight}) >= 0;
}

// The geometry of a depthwise filter we run ourselves; false for any other convolution.
bool ownDepthwise(const cv::dnn::LayerParams& params, Geometry& g) {
    if (params.blobs.empty() || params.blobs.size() > 2) return false;
    const cv::Mat& w = params.blobs[0];
    if (w.dims != 4 || w.type() != CV_32F || w.size[1] != 1) return false;
    const int channels = w.size[0];
    if (params.get<int>("group", 1) != channels || channels < 2) return false;
    if (params.blobs.size() == 2 && params.blobs[1].total() != std::size_t(channels)) return false;
    // OpenCV's own 3 × 3 path is quicker on large planes (see takeSmallFilters).
    return ownGeometry(params, g, ownSmallFilters ? 3 : 5);
}

// The geometry of a network's first filter, of a picture's few channels into many (at most 4 into
// 8 or more), which we run ourselves: OpenCV lays its taps out as a matrix first, for a product
// of few rows. False for any other convolution.
bool ownDense(const cv::dnn::LayerParams& params, Geometry& g) {
    if (params.blobs.empty() || params.blobs.size() > 2) return false;
    const cv::Mat& w = params.blobs[0];
    if (w.dims != 4 || w.type() != CV_32F || w.size[1] < 1 || w.size[1] > 4 || w.size[0] < 8) return false;
    if (params.get<int>("group", 1) != 1) return false;
    if (params.blobs.size() == 2 && params.blobs[1].total() != std::size_t(w.size[0])) return false;
    g.dense = true;
    return ownGeometry(params, g, 3);
}

using detail::Ends;
using detail::Tap;

void filterRowPlain(const Tap* taps, int count, float* out, int from, int width) {
    for (int x = from; x < width; ++x) {
        float sum = 0;
        for (int t = 0; t < count; ++t) sum = sum + taps[t].weight * taps[t].row[x];
        out[x] = sum;
    }
}

// One output row into `out`, which has room for `width` rounded up to 8: the sums alone, or
// with `e` applied (channel `c`) in the vector path, `lanes` when the processor runs it.
void filterRow(const Tap* taps, int count, float* out, int width, const detail::VisionFilterLanes* lanes, const Ends* e,
               int c) {
    if (lanes) return lanes->filterRow(taps, count, out, width, e, c);
    (void)e, (void)c;
    filterRowPlain(taps, count, out, 0, width);
}

// ---- 1 × 1 convolutions: a matrix product over the channels --------------------------------

// Outputs `rows` channels × `count` pixels: out[r][p] = Σ_i w[r][i] · in[i][p], each sum a chain
// of fused multiply-adds from zero in channel order, as the vector path makes them.

void mixPlain(const float* w, int inputs, int rows, const float* in, std::size_t inStride, float* out,
              std::size_t outStride, int count) {
    for (int r = 0; r < rows; ++r)
        for (int p = 0; p < count; ++p) {
            float sum = 0;
            for (int i = 0; i < inputs; ++i) sum = std::fma(w[std::size_t(r) * inputs + i], in[std::size_t(i) * inStride + p], sum);
            out[std::size_t(r) * outStride + p] = sum;
        }
}


// What OpenCV folds into a convolution after it: per-channel scales and shifts (a bias or a
// batch norm), then one activation. Applied to each finished channel in that order, as the
// layers themselves would.
class OwnLayer : public cv::dnn::Layer {
public:
    using Layer::Layer;

    // OpenCV folds again each time the network is laid out anew (a picture of another size):
    // a layer folded before is taken as it was, not a second time.
    bool tryFuse(cv::Ptr<cv::dnn::Layer>& top) override {
        if (top.empty()) return false;
        for (const Step& step : steps_)
            if (step.from == top.get()) return true;
        if (activation_) return false;
        cv::Mat scale, shift;
        top->getScaleShift(scale, shift);
        if (scale.empty() && shift.empty()) return false;
        const auto fits = [&](const cv::Mat& m) { return m.empty() || (m.type() == CV_32F && (m.total() == 1 || int(m.total()) == channels_)); };
        if (!fits(scale) || !fits(shift)) return false;
        steps_.push_back({top.get(), scale.empty() ? cv::Mat() : scale.reshape(1, 1).clone(),
                          shift.empty() ? cv::Mat() : shift.reshape(1, 1).clone()});
        return true;
    }

    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
        if (layer.empty()) return false;
        if (activation_) return activation_.get() == layer.get();
        activation_ = layer;
        return true;
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

protected:
    explicit OwnLayer(const cv::dnn::LayerParams& params, int channels) : Layer(params), channels_(channels) {}

    // The bias (a value a channel, or none) and the folded layers as Ends, an activation of
    // another kind left to activate; false when there are more folded layers than Ends takes
    // (then finish runs over the outputs).
    bool ends(const cv::Mat& bias, Ends& e) const {
        if (int(steps_.size()) > Ends::maxSteps) return false;
        if (activation_) {
            if (const auto relu = activation_.dynamicCast<cv::dnn::ReLULayer>()) {
                e.activation = Ends::relu;
                e.slope = relu->negativeSlope;
            } else if (const auto clip = activation_.dynamicCast<cv::dnn::ReLU6Layer>()) {
                e.activation = Ends::clip;
                e.lo = clip->minValue;
                e.hi = clip->maxValue;
            } else if (activation_.dynamicCast<cv::dnn::HardSwishLayer>()) {
                e.activation = Ends::hardSwish;
            } else {
                e.activationAfter = true;
            }
        }
        e.bias = bias.empty() ? nullptr : bias.ptr<float>();
        e.steps = int(steps_.size());
        for (int k = 0; k < e.steps; ++k) {
            const Step& step = steps_[std::size_t(k)];
            e.kinds[k] = step.scale.empty() ? Ends::shift : step.shift.empty() ? Ends::scale : Ends::both;
            for (int c = 0; c < channels_; ++c) {
                e.a[k].push_back(step.scale.empty() ? 1.0f : step.scale.at<float>(step.scale.total() == 1 ? 0 : c));
                e.b[k].push_back(step.shift.empty() ? 0.0f : step.shift.at<float>(step.shift.total() == 1 ? 0 : c));
            }
        }
        return true;
    }

    // The folded activation alone on `count` values of channel `c`.
    void activate(float* values, std::size_t count, int c) const {
        if (activation_) activation_->forwardSlice(values, values, int(count), count, c, c + 1);
    }

    // The folded layers on `count` values of channel `c`.
    void finish(float* values, std::size_t count, int c) const {
        for (const Step& step : steps_) {
            const float a = step.scale.empty() ? 1.0f : step.scale.at<float>(step.scale.total() == 1 ? 0 : c);
            const float b = step.shift.empty() ? 0.0f : step.shift.at<float>(step.shift.total() == 1 ? 0 : c);
            if (step.scale.empty())
                for (std::size_t i = 0; i < count; ++i) values[i] = values[i] + b;
            else if (step.shift.empty())
                for (std::size_t i = 0; i < count; ++i) values[i] = values[i] * a;
            else
                for (std::size_t i = 0; i < count; ++i) values[i] = values[i] * a + b;
        }
        if (activation_) activation_->forwardSlice(values, values, int(count), count, c, c + 1);
    }

    int channels_;

private:
    struct Step {
        const cv::dnn::Layer* from;
        cv::Mat scale, shift;
    };
    std::vector<Step> steps_;
    cv::Ptr<cv::dnn::ActivationLayer> activation_;
};

// A convolution of ours: its weights and bias are views of the layer's own blobs (Layer keeps
// them), so the weights are not held twice.
class OwnConvolution : public OwnLayer {
protected:
    explicit OwnConvolution(const cv::dnn::LayerParams& params)
        : OwnLayer(params, params.blobs[0].size[0]), weights_(params.blobs[0].reshape(1, params.blobs[0].size[0])),
          bias_(params.blobs.size() == 2 ? params.blobs[1].reshape(1, 1) : cv::Mat()) {}

    cv::Mat weights_;
    cv::Mat bias_;
};

// Whether `count` values are one value, to the bit; the vector path compares a vector at a time.
bool oneValue(const float* values, int count, const detail::VisionSplitLanes* lanes) {
    int x = lanes ? std::max(1, lanes->sameUpTo(values, count)) : 1;
    for (; x < count; ++x)
        if (std::memcmp(values + x, values, sizeof(float)) != 0) return false;
    return true;
}

// Columns [from, to) of a row to `even` and `odd` by their parity, each at its column / 2: the
// values moved as they are, the vector path two vectors at a time.
void splitColumns(const float* row, int from, int to, float* even, float* odd, const detail::VisionSplitLanes* lanes) {
    int px = from;
    if (px < to && (px & 1)) odd[px >> 1] = row[px], ++px;
    if (lanes) px = lanes->split(row, px, to, even, odd);
    // The plane picked in a statement of its own: GCC 12's shift sanitizer, given the index of
    // a conditional's result, worked the index out on one arm only and wrote the even columns
    // through an unset register.
    for (; px < to; ++px) {
        float* half = px & 1 ? odd : even;
        half[px >> 1] = row[px];
    }
}

// Weights: one row of kh × kw taps a channel (of inputs × kh × kw taps an output, dense).
class Depthwise final : public OwnConvolution {
public:
    Depthwise(const cv::dnn::LayerParams& params, const Geometry& g)
        : OwnConvolution(params), g_(g), reads_(g.dense ? params.blobs[0].size[1] : 1) {
        type = g.dense ? "DenseConvolution" : "DepthwiseConvolution";
    }

    const Geometry& geometry() const { return g_; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == (g_.dense ? reads_ : weights_.rows));
        const int h = inputs[0][2] + g_.padTop + g_.padBottom - g_.kh, w = inputs[0][3] + g_.padLeft + g_.padRight - g_.kw;
        CV_Assert(h >= 0 && w >= 0);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], weights_.rows, h / g_.stride + 1, w / g_.stride + 1});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        cv::Mat in, out;
        oneInOneOut(inputsArr, outputsArr, in, out);
        const int channels = in.size[1], h = in.size[2], w = in.size[3];
        const int outputs = out.size[1], oh = out.size[2], ow = out.size[3];
        const int planes = in.size[0] * outputs;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        // The vector path finishes each row as it is made; plain code in a pass of its own.
        const detail::VisionFilterLanes* const lanes = detail::visionFilterLanes();
        const bool wide = lanes != nullptr;
        const detail::VisionSplitLanes* const rowLanes = detail::visionSplitLanes();
        Ends e;
        const bool inRegisters = wide && ends(bias_, e);
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            // The padded channels an output reads, each split into its even and odd columns for
            // a stride of 2, so every tap reads a run of neighbouring values.
            const int s = g_.stride;
            const int rows = (oh - 1) * s + g_.kh, cols = (ow - 1) * s + g_.kw;
            const int phase = (cols + s - 1) / s;
            const std::size_t room = std::size_t(s) * std::size_t(rows) * std::size_t(phase);
            // Room past the end for the last row's runs of 8. The thread keeps its copy's room:
            // a picture's channels at a network's first filter are megabytes, each new page of
            // them a fault to the kernel.
            thread_local std::vector<float> padded;
            padded.assign(std::size_t(reads_) * room + 8 + std::size_t(g_.kw), 0.0f);
            // Room for a run started past the row's start, rounded up to 8 too.
            std::vector<float> line(std::size_t(ow + 7) / 8 * 8 + 8);
            // Whether each row of the padded copies holds one value across the plane's columns (a
            // border row's zeros too), as a letterbox's bands do.
            std::vector<char> flat(std::size_t(reads_) * std::size_t(rows), 1);
            const std::size_t count = std::size_t(reads_) * std::size_t(g_.kh) * std::size_t(g_.kw);
            // Each output's taps of the run, moved down a row at each output row.
            std::vector<Tap> taps, shifted(count);
            // The outputs whose taps all read the plane's own columns.
            const int inFirst = (g_.padLeft + s - 1) / s;
            const int inLast = std::min(ow - 1, g_.padLeft + w - g_.kw >= 0 ? (g_.padLeft + w - g_.kw) / s : -1);
            // Where each tap reads the first output row from, in the weights' order.
            std::vector<std::size_t> first;
            for (int i = 0; i < reads_; ++i)
                for (int ky = 0; ky < g_.kh; ++ky)
                    for (int kx = 0; kx < g_.kw; ++kx)
                        first.push_back(std::size_t(i) * room + (std::size_t(kx % s) * rows + std::size_t(ky)) * phase + std::size_t(kx / s));
            // A dense filter's outputs of one picture read the same copies: they are made once
            // for the run, and each row of them serves every output while it is in the cache.
            for (int p = range.start; p < range.end;) {
                const int n = p / outputs;
                const int end = g_.dense ? std::min(range.end, (n + 1) * outputs) : p + 1;
                for (int i = 0; i < reads_; ++i) {
                    const int from = g_.dense ? n * channels + i : p;
                    const float* plane = src + std::size_t(from) * std::size_t(h) * std::size_t(w);
                    // Every plane writes the same places of the copy: its border stays zero.
                    for (int py = 0; py < rows; ++py) {
                        const int y = py - g_.padTop;
                        if (y < 0 || y >= h) continue;
                        const float* row = plane + std::size_t(y) * std::size_t(w) - g_.padLeft;
                        flat[std::size_t(i) * rows + std::size_t(py)] = oneValue(row + g_.padLeft, w, rowLanes);
                        const int left = g_.padLeft, right = std::min(cols, w + g_.padLeft);
                        float* even = padded.data() + std::size_t(i) * room + std::size_t(py) * phase;
                        if (s == 1) {
                            std::copy(row + left, row + right, even + left);
                        } else {
                            splitColumns(row, left, right, even, even + std::size_t(rows) * phase, rowLanes);
                        }
                    }
                }
                taps.resize(std::size_t(end - p) * count);
                for (int q = p; q < end; ++q) {
                    const float* k = weights_.ptr<float>(q % outputs);
                    for (std::size_t j = 0; j < count; ++j) taps[std::size_t(q - p) * count + j] = {padded.data() + first[j], k[j]};
                }
                const Ends* done = inRegisters ? &e : nullptr;
                const int t = int(count);
                // Rows of whole runs of 8 finished in registers go straight to the output.
                const bool straight = wide && ow % 8 == 0 && (bias_.empty() || inRegisters);
                for (int oy = 0; oy < oh; ++oy) {
                    // Under rows of one value each, the outputs between the edges are one value:
                    // the first of them is made, and those after it at the far edge.
                    bool across = inLast - inFirst >= 16;
                    for (int i = 0; across && i < reads_; ++i)
                        for (int ky = 0; across && ky < g_.kh; ++ky) across = flat[std::size_t(i) * rows + std::size_t(oy * s + ky)];
                    for (int q = p; q < end; ++q) {
                        const int c = q % outputs;
                        Tap* own = taps.data() + std::size_t(q - p) * count;
                        if (oy > 0)
                            for (std::size_t j = 0; j < count; ++j) own[j].row += std::size_t(s) * phase;
                        float* o = dst + (std::size_t(q) * std::size_t(oh) + std::size_t(oy)) * std::size_t(ow);
                        if (across) {
                            filterRow(own, t, line.data(), inFirst + 1, lanes, done, c);
                            std::fill(line.begin() + inFirst + 1, line.begin() + inLast + 1, line[std::size_t(inFirst)]);
                            if (inLast + 1 < ow) {
                                for (int j = 0; j < t; ++j) shifted[std::size_t(j)] = {own[j].row + inLast + 1, own[j].weight};
                                filterRow(shifted.data(), t, line.data() + inLast + 1, ow - inLast - 1, lanes, done, c);
                            }
                        } else if (straight) {
                            filterRow(own, t, o, ow, lanes, done, c);
                            continue;
                        } else {
                            filterRow(own, t, line.data(), ow, lanes, done, c);
                        }
                        if (bias_.empty() || inRegisters) {
                            std::copy(line.begin(), line.begin() + ow, o);
                        } else {
                            const float b = bias_.at<float>(c);
                            for (int x = 0; x < ow; ++x) o[x] = line[std::size_t(x)] + b;
                        }
                    }
                }
                for (int q = p; q < end; ++q) {
                    float* outPlane = dst + std::size_t(q) * std::size_t(oh) * std::size_t(ow);
                    if (!inRegisters) finish(outPlane, std::size_t(oh) * std::size_t(ow), q % outputs);
                    else if (e.activationAfter) activate(outPlane, std::size_t(oh) * std::size_t(ow), q % outputs);
                }
                p = end;
            }
        });
    }

    int64 getFLOPS(const std::vector<cv::dnn::MatShape>&, const std::vector<cv::dnn::MatShape>& outputs) const override {
        int64 values = 1;
        for (int d : outputs[0]) values *= d;
        return values * g_.kh * g_.kw * reads_ * 2;
    }

private:
    Geometry g_;
    int reads_;  // input channels an output reads
};

// Whether the first value of each of `inputs` rows of `stride` is `column`'s value of that row,
// to the bit.
bool sameColumn(const float* rows, std::size_t stride, const float* column, int inputs) {
    for (int i = 0; i < inputs; ++i)
        if (std::memcmp(rows + std::size_t(i) * stride, column + i, sizeof(float)) != 0) return false;
    return true;
}

// Whether a convolution is a plain 1 × 1 one (no groups, stride, padding or dilation).
bool ownPointwise(const cv::dnn::LayerParams& params) {
    if (params.blobs.empty() || params.blobs.size() > 2) return false;
    const cv::Mat& w = params.blobs[0];
    if (w.dims != 4 || w.type() != CV_32F || w.size[2] != 1 || w.size[3] != 1) return false;
    if (params.get<int>("group", 1) != 1) return false;
    if (params.blobs.size() == 2 && params.blobs[1].total() != std::size_t(w.size[0])) return false;
    if (params.has("pad_mode") && !params.get<cv::String>("pad_mode").empty()) return false;
    for (const char* other : {"pad_h", "pad_w", "pad_t", "pad_l", "pad_b", "pad_r", "stride_h", "stride_w",
                              "kernel_h", "kernel_w", "dilation_h", "dilation_w", "adj", "adj_h", "adj_w"})
        if (params.has(other)) return false;
    const std::vector<int> kernel = numbers(params, "kernel_size");
    if (kernel.size() != 2 || kernel[0] != 1 || kernel[1] != 1) return false;
    for (const char* name : {"dilation", "stride"})
        for (int d : numbers(params, name))
            if (d != 1) return false;
    for (int d : numbers(params, "pad"))
        if (d != 0) return false;
    return true;
}

// Weights: one row of input weights an output channel.
class Pointwise final : public OwnConvolution {
public:
    explicit Pointwise(const cv::dnn::LayerParams& params) : OwnConvolution(params) { type = "PointwiseConvolution"; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == weights_.cols);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], weights_.rows, inputs[0][2], inputs[0][3]});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        cv::Mat in, out;
        oneInOneOut(inputsArr, outputsArr, in, out);
        const int batch = in.size[0], ins = weights_.cols, outs = weights_.rows;
        const std::size_t pixels = std::size_t(in.size[2]) * std::size_t(in.size[3]);
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        const float* w = weights_.ptr<float>();
        // The vector path finishes each block's outputs before they are stored; plain code in a
        // pass of its own. Its block is the width's; the plain code's outputs are each pixel's
        // alone, in blocks of any size.
        const detail::VisionFilterLanes* const lanes = detail::visionFilterLanes();
        const bool wide = lanes != nullptr;
        const std::size_t block = wide ? std::size_t(lanes->mixPixels) : 24;
        const std::size_t blocks = (pixels + block - 1) / block;
        Ends e;
        const bool inRegisters = wide && ends(bias_, e);
        const Ends* finished = inRegisters ? &e : nullptr;
        // A large output of few inputs a value is mostly the time its lines take to reach memory
        // (each first read in, then written back): streamed past the caches it is not read. Larger
        // than a core's share of the cache, it would only pass through them anyway.
        const bool stream = wide && ins <= 32 && std::size_t(outs) * pixels * sizeof(float) >= (std::size_t(2) << 20) &&
                            pixels * sizeof(float) % std::size_t(lanes->vectorBytes) == 0 &&
                            reinterpret_cast<std::uintptr_t>(dst) % std::size_t(lanes->vectorBytes) == 0;
        // Blocks of pixels, every output channel of a block at once: the block's inputs stay in
        // the nearest cache while the weights pass over them.
        cv::parallel_for_(cv::Range(0, int(std::size_t(batch) * blocks)), [&](const cv::Range& range) {
            std::vector<float> packed(std::size_t(ins) * block), last;
            // The last one-colour block's inputs and outputs.
            std::vector<float> oneIn(static_cast<std::size_t>(ins)), oneOut(static_cast<std::size_t>(outs));
            bool oneKnown = false;
            for (int job = range.start; job < range.end; ++job) {
                const std::size_t n = std::size_t(job) / blocks, from = (std::size_t(job) % blocks) * block;
                const int count = int(std::min<std::size_t>(block, pixels - from));
                const float* in = src + n * ins * pixels + from;
                float* out = dst + n * outs * pixels + from;
                if (!wide) {
                    mixPlain(w, ins, outs, in, pixels, out, pixels, count);
                    continue;
                }
                // The block's inputs side by side first: read straight from the channels' planes,
                // each row would lie on a page of its own. A short last block's missing pixels
                // are zero, and its outputs go through a block of their own.
                if (std::size_t(count) == block) {
                    for (int i = 0; i < ins; ++i) std::memcpy(packed.data() + std::size_t(i) * block, in + std::size_t(i) * pixels, sizeof(float) * block);
                    // A block of one colour (a letterbox's black, a clipped sky) is worked out
                    // for one pixel, and for the next such block not at all when its inputs are
                    // those of the one before.
                    if (lanes->sameAcross(packed.data(), ins)) {
                        if (!oneKnown || !sameColumn(packed.data(), block, oneIn.data(), ins)) {
                            for (int i = 0; i < ins; ++i) oneIn[std::size_t(i)] = packed[std::size_t(i) * block];
                            lanes->mixOne(w, ins, outs, packed.data(), oneOut.data(), finished);
                            oneKnown = true;
                        }
                        for (int r = 0; r < outs; ++r) {
                            float* o = out + std::size_t(r) * pixels;
                            std::fill(o, o + block, oneOut[std::size_t(r)]);
                        }
                        continue;
                    }
                    lanes->mix(w, ins, outs, packed.data(), block, out, pixels, finished, stream);
                } else {
                    std::fill(packed.begin(), packed.end(), 0.0f);
                    for (int i = 0; i < ins; ++i)
                        std::copy(in + std::size_t(i) * pixels, in + std::size_t(i) * pixels + count, packed.data() + std::size_t(i) * block);
                    last.resize(std::size_t(outs) * block);
                    lanes->mix(w, ins, outs, packed.data(), block, last.data(), block, finished, false);
                    for (int r = 0; r < outs; ++r)
                        std::copy(last.data() + std::size_t(r) * block, last.data() + std::size_t(r) * block + count, out + std::size_t(r) * pixels);
                }
            }
#if defined(__x86_64__)
            // Streamed values are seen by other threads only after this.
            if (stream) _mm_sfence();
#endif
        });
        if (inRegisters && !e.activationAfter) return;
        // The bias and the folded layers (or the activation alone), a whole channel at a time.
        cv::parallel_for_(cv::Range(0, batch * outs), [&](const cv::Range& range) {
            for (int plane = range.start; plane < range.end; ++plane) {
                const int r = plane % outs;
                float* o = dst + std::size_t(plane) * pixels;
                if (inRegisters) {
                    activate(o, pixels, r);
                    continue;
                }
                if (!bias_.empty()) {
                    const float b = bias_.at<float>(r);
                    for (std::size_t p = 0; p < pixels; ++p) o[p] = o[p] + b;
                }
                finish(o, pixels, r);
            }
        });
    }

    int64 getFLOPS(const std::vector<cv::dnn::MatShape>&, const std::vector<cv::dnn::MatShape>& outputs) const override {
        int64 values = 1;
        for (int d : outputs[0]) values *= d;
        return values * weights_.cols * 2;
    }

};

// ---- padding -------------------------------------------------------------------------------

// A constant border round each plane of a picture (before its stride-2 filters the converted
// networks pad explicitly): OpenCV's general copy into a window of the larger blob was a tenth
// of the object detector's time. The same values, copied; or none at all, when the stride-2
// filter it is for takes the border as its own padding.
class Padding final : public cv::dnn::Layer {
public:
    // A depthwise filter of stride 2 after the border (ours, or OpenCV's with its own even
    // padding) is folded in: our filter takes the border as its own padding, so the padded copy
    // of the blob is not made and read again. The filter's values are ours, as when we take it.
    bool tryFuse(cv::Ptr<cv::dnn::Layer>& top) override {
        if (top.empty()) return false;
        if (filter_) return top.get() == filteredFrom_ || filter_->tryFuse(top);
        if (value_ != 0 || channels_ < 2) return false;
        Geometry g;
        if (const auto ours = top.dynamicCast<Depthwise>()) {
            g = ours->geometry();
        } else if (!theirDepthwise(top, g)) {
            return false;
        }
        if (g.stride != 2) return false;
        g.padTop += top_, g.padLeft += left_, g.padBottom += bottom_, g.padRight += right_;
        cv::dnn::LayerParams params;
        params.name = top->name;
        params.type = "Convolution";
        params.blobs = top->blobs;
        filter_ = cv::makePtr<Depthwise>(params, g);
        filteredFrom_ = top.get();
        type = "PaddedDepthwiseConvolution";
        return true;
    }

    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
        return filter_ && filter_->setActivation(layer);
    }

    void finalize(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays) override {
        std::vector<cv::Mat> inputs;
        inputsArr.getMatVector(inputs);
        channels_ = inputs.size() == 1 && inputs[0].dims == 4 ? inputs[0].size[1] : 0;
    }

    Padding(const cv::dnn::LayerParams& params, int top, int left, int bottom, int right)
        : Layer(params), top_(top), left_(left), bottom_(bottom), right_(right), value_(params.get<float>("value", 0)) {
        type = "PlanePadding";
    }

    // The four sides when the padding is constant and on the planes of a 4-dimensional blob alone.
    static bool sides(const cv::dnn::LayerParams& params, int (&out)[4]) {
        if (params.get<cv::String>("type", "constant") != "constant" || params.get<int>("input_dims", -1) != -1) return false;
        if (!params.has("paddings")) return false;
        const std::vector<int> p = numbers(params, "paddings");
        if (p.size() != 8 || p[0] || p[1] || p[2] || p[3]) return false;
        out[0] = p[4], out[1] = p[6], out[2] = p[5], out[3] = p[7];
        return std::min({out[0], out[1], out[2], out[3]}) >= 0;
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], inputs[0][1], inputs[0][2] + top_ + bottom_, inputs[0][3] + left_ + right_});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr,
                 cv::OutputArrayOfArrays internalsArr) override {
        if (filter_) {
            cv::Mat in, out;
            oneInOneOut(inputsArr, outputsArr, in, out);
            // OpenCV laid the blobs out for the border's copy, which frees the input once read:
            // the filter's output may lie on it, so the filter then reads a copy.
            const auto* inStart = in.ptr<float>();
            const auto* outStart = out.ptr<float>();
            if (inStart < outStart + out.total() && outStart < inStart + in.total()) in = in.clone();
            std::vector<cv::Mat> inputs{in}, outputs{out};
            return filter_->forward(inputs, outputs, internalsArr);
        }
        cv::Mat in, out;
        oneInOneOut(inputsArr, outputsArr, in, out);
        const int h = in.size[2], w = in.size[3], ow = w + left_ + right_;
        const std::size_t inPlane = std::size_t(h) * w, outPlane = std::size_t(h + top_ + bottom_) * ow;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        cv::parallel_for_(cv::Range(0, in.size[0] * in.size[1]), [&](const cv::Range& range) {
            for (int p = range.start; p < range.end; ++p) {
                const float* in = src + std::size_t(p) * inPlane;
                float* out = dst + std::size_t(p) * outPlane;
                std::fill(out, out + std::size_t(top_) * ow, value_);
                float* row = out + std::size_t(top_) * ow;
                for (int y = 0; y < h; ++y, row += ow) {
                    std::fill(row, row + left_, value_);
                    std::copy(in + std::size_t(y) * w, in + std::size_t(y + 1) * w, row + left_);
                    std::fill(row + left_ + w, row + ow, value_);
                }
                std::fill(row, row + std::size_t(bottom_) * ow, value_);
            }
        });
    }

private:
    // The geometry of OpenCV's depthwise convolution of the blob's channels (one filter a
    // channel, its kernel at most 9 on a side, no dilation); false for any other layer.
    bool theirDepthwise(const cv::Ptr<cv::dnn::Layer>& top, Geometry& g) const {
        const auto conv = top.dynamicCast<cv::dnn::BaseConvolutionLayer>();
        if (!conv || top->type != "Convolution" || !conv->padMode.empty()) return false;
        if (top->blobs.empty() || top->blobs.size() > 2) return false;
        const cv::Mat& w = top->blobs[0];
        if (w.dims != 4 || w.type() != CV_32F || w.size[0] != channels_ || w.size[1] != 1 || conv->numOutput != channels_) return false;
        if (top->blobs.size() == 2 && top->blobs[1].total() != std::size_t(channels_)) return false;
        if (conv->kernel_size.size() != 2 || conv->strides.size() != 2 || conv->pads_begin.size() != 2 || conv->pads_end.size() != 2)
            return false;
        for (std::size_t d : conv->dilations)
            if (d != 1) return false;
        g.kh = int(conv->kernel_size[0]), g.kw = int(conv->kernel_size[1]);
        if (g.kh != w.size[2] || g.kw != w.size[3] || g.kh > 9 || g.kw > 9) return false;
        if (conv->strides[0] != conv->strides[1]) return false;
        g.stride = int(conv->strides[0]);
        g.padTop = int(conv->pads_begin[0]), g.padLeft = int(conv->pads_begin[1]);
        g.padBottom = int(conv->pads_end[0]), g.padRight = int(conv->pads_end[1]);
        return true;
    }

    int top_, left_, bottom_, right_;
    float value_;
    int channels_ = 0;  // of the blob padded, once laid out
    cv::Ptr<Depthwise> filter_;
    const cv::dnn::Layer* filteredFrom_ = nullptr;
};

}  // namespace

cv::Ptr<cv::dnn::Layer> layers::convolution(cv::dnn::LayerParams& params) {
    Geometry g;
    if (ownLayersOn() && ownDepthwise(params, g)) return cv::makePtr<Depthwise>(params, g);
    Geometry dense;
    if (ownLayersOn() && ownDense(params, dense)) return cv::makePtr<Depthwise>(params, dense);
    if (ownLayersOn() && ownPointwise(params)) return cv::makePtr<Pointwise>(params);
    return cv::dnn::ConvolutionLayer::create(params);
}

cv::Ptr<cv::dnn::Layer> layers::padding(cv::dnn::LayerParams& params) {
    int sides[4];
    if (ownLayersOn() && Padding::sides(params, sides)) return cv::makePtr<Padding>(params, sides[0], sides[1], sides[2], sides[3]);
    return cv::dnn::PaddingLayer::create(params);
}

bool takeSmallFilters(bool take) { return std::exchange(ownSmallFilters, take); }

}  // namespace k58::vision
