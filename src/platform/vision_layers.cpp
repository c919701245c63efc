// Layers of our own inside OpenCV's networks, where its general path is slow: a depthwise
// convolution with a kernel of 5 or more (each channel its own filter) goes through OpenCV's
// im2row and matrix product, about twenty times the work the filter needs. Ours slides the
// filter over a padded copy of each channel instead. Each output is the products of its taps
// summed in row order from zero, then the bias; the vector and plain paths add in that order
// (no fused multiply-adds), so every machine gets the same numbers.
#include "platform/vision_internal.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.details.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace k58::vision {

namespace {

std::atomic<bool> ownLayers = true;

struct Geometry {
    int kh = 0, kw = 0, stride = 1;
    int padTop = 0, padLeft = 0, padBottom = 0, padRight = 0;
};

// The values of a parameter given as one number or one per dimension; empty when absent.
std::vector<int> numbers(const cv::dnn::LayerParams& params, const char* name) {
    std::vector<int> out;
    if (!params.has(name)) return out;
    const cv::dnn::DictValue& v = params.get(name);
    for (int i = 0; i < v.size(); ++i) out.push_back(v.get<int>(i));
    return out;
}

// The geometry of a depthwise filter we run ourselves; false for any other convolution.
bool ownDepthwise(const cv::dnn::LayerParams& params, Geometry& g) {
    if (params.blobs.empty() || params.blobs.size() > 2) return false;
    const cv::Mat& w = params.blobs[0];
    if (w.dims != 4 || w.type() != CV_32F || w.size[1] != 1) return false;
    const int channels = w.size[0];
    if (params.get<int>("group", 1) != channels || channels < 2) return false;
    if (params.blobs.size() == 2 && params.blobs[1].total() != std::size_t(channels)) return false;
    if (params.has("pad_mode") && !params.get<cv::String>("pad_mode").empty()) return false;
    for (const char* other : {"pad_h", "pad_w", "pad_t", "pad_l", "pad_b", "pad_r", "stride_h", "stride_w",
                              "kernel_h", "kernel_w", "dilation_h", "dilation_w", "adj", "adj_h", "adj_w"})
        if (params.has(other)) return false;
    g.kh = w.size[2];
    g.kw = w.size[3];
    // OpenCV's own 3 × 3 path is quick already.
    if (std::max(g.kh, g.kw) < 5 || g.kh > 9 || g.kw > 9) return false;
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

// One output row: out[x] = Σ taps w · rows[tap][x + shift], summed from zero in tap order.
struct Tap {
    const float* row;  // the source row, already offset by the tap's column
    float weight;
};

void filterRowPlain(const Tap* taps, int count, float* out, int from, int width) {
    for (int x = from; x < width; ++x) {
        float sum = 0;
        for (int t = 0; t < count; ++t) sum = sum + taps[t].weight * taps[t].row[x];
        out[x] = sum;
    }
}

#if defined(__x86_64__)
// `Vectors` runs of 8 outputs at once: enough sums in flight that the adds' latency is hidden.
template <int Vectors>
__attribute__((target("avx2"))) inline void filterBlock(const Tap* taps, int count, float* out, int x) {
    __m256 sum[Vectors];
    for (int v = 0; v < Vectors; ++v) sum[v] = _mm256_setzero_ps();
    for (int t = 0; t < count; ++t) {
        const __m256 w = _mm256_set1_ps(taps[t].weight);
        const float* row = taps[t].row + x;
        for (int v = 0; v < Vectors; ++v) sum[v] = _mm256_add_ps(sum[v], _mm256_mul_ps(w, _mm256_loadu_ps(row + 8 * v)));
    }
    for (int v = 0; v < Vectors; ++v) _mm256_storeu_ps(out + x + 8 * v, sum[v]);
}

// Writes whole runs of 8, past `width` up to the next multiple of 8 (the caller's row has the
// room, and its source rows the values to read).
__attribute__((target("avx2"))) void filterRowWide(const Tap* taps, int count, float* out, int width) {
    int x = 0;
    for (; x + 64 <= width; x += 64) filterBlock<8>(taps, count, out, x);
    switch ((width - x + 7) / 8) {
    case 7: filterBlock<7>(taps, count, out, x); break;
    case 6: filterBlock<6>(taps, count, out, x); break;
    case 5: filterBlock<5>(taps, count, out, x); break;
    case 4: filterBlock<4>(taps, count, out, x); break;
    case 3: filterBlock<3>(taps, count, out, x); break;
    case 2: filterBlock<2>(taps, count, out, x); break;
    case 1: filterBlock<1>(taps, count, out, x); break;
    default: break;
    }
}

const bool wide = [] {
    __builtin_cpu_init();  // before main the processor's features are not read yet
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool wide = false;
#endif

// One output row into `out`, which has room for `width` rounded up to 8.
void filterRow(const Tap* taps, int count, float* out, int width) {
#if defined(__x86_64__)
    if (wide) return filterRowWide(taps, count, out, width);
#endif
    filterRowPlain(taps, count, out, 0, width);
}

class Depthwise final : public cv::dnn::Layer {
public:
    Depthwise(const cv::dnn::LayerParams& params, const Geometry& g) : Layer(params), g_(g) {
        type = "DepthwiseConvolution";
        weights_ = params.blobs[0].reshape(1, params.blobs[0].size[0]).clone();
        if (params.blobs.size() == 2) bias_ = params.blobs[1].reshape(1, 1).clone();
    }

    bool supportBackend(int backendId) override { return backendId == cv::dnn::DNN_BACKEND_OPENCV; }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == weights_.rows);
        const int h = inputs[0][2] + g_.padTop + g_.padBottom - g_.kh, w = inputs[0][3] + g_.padLeft + g_.padRight - g_.kw;
        CV_Assert(h >= 0 && w >= 0);
        outputs.assign(1, cv::dnn::MatShape{inputs[0][0], inputs[0][1], h / g_.stride + 1, w / g_.stride + 1});
        return false;
    }

    void forward(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::OutputArrayOfArrays) override {
        std::vector<cv::Mat> inputs, outputs;
        inputsArr.getMatVector(inputs);
        outputsArr.getMatVector(outputs);
        CV_Assert(inputs.size() == 1 && outputs.size() == 1 && inputs[0].type() == CV_32F && outputs[0].type() == CV_32F);
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        const int channels = in.size[1], h = in.size[2], w = in.size[3];
        const int oh = out.size[2], ow = out.size[3];
        const int planes = in.size[0] * channels;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            // The padded channel, split into its even and odd columns for a stride of 2, so
            // every tap reads a run of neighbouring values.
            const int s = g_.stride;
            const int rows = (oh - 1) * s + g_.kh, cols = (ow - 1) * s + g_.kw;
            const int phase = (cols + s - 1) / s;
            // Room past the end for the last row's runs of 8.
            std::vector<float> padded(std::size_t(s) * std::size_t(rows) * std::size_t(phase) + 8 + std::size_t(g_.kw));
            std::vector<float> line(std::size_t(ow + 7) / 8 * 8);
            // Where each tap reads the first output row from, in row order of the kernel.
            std::vector<Tap> taps(std::size_t(g_.kh) * std::size_t(g_.kw));
            std::vector<std::size_t> first;
            for (int ky = 0; ky < g_.kh; ++ky)
                for (int kx = 0; kx < g_.kw; ++kx)
                    first.push_back((std::size_t(kx % s) * rows + std::size_t(ky)) * phase + std::size_t(kx / s));
            for (int p = range.start; p < range.end; ++p) {
                const int c = p % channels;
                const float* plane = src + std::size_t(p) * std::size_t(h) * std::size_t(w);
                std::fill(padded.begin(), padded.end(), 0.0f);
                for (int py = 0; py < rows; ++py) {
                    const int y = py - g_.padTop;
                    if (y < 0 || y >= h) continue;
                    const float* row = plane + std::size_t(y) * std::size_t(w) - g_.padLeft;
                    const int from = g_.padLeft, to = std::min(cols, w + g_.padLeft);
                    float* even = padded.data() + std::size_t(py) * phase;
                    if (s == 1) {
                        std::copy(row + from, row + to, even + from);
                    } else {
                        float* odd = even + std::size_t(rows) * phase;
                        for (int px = from; px < to; ++px) (px & 1 ? odd : even)[px >> 1] = row[px];
                    }
                }
                const float* k = weights_.ptr<float>(c);
                float* outPlane = dst + std::size_t(p) * std::size_t(oh) * std::size_t(ow);
                for (std::size_t t = 0; t < taps.size(); ++t) taps[t] = {padded.data() + first[t], k[t]};
                for (int oy = 0; oy < oh; ++oy) {
                    const int t = int(taps.size());
                    if (oy > 0)
                        for (Tap& tap : taps) tap.row += std::size_t(s) * phase;
                    float* o = outPlane + std::size_t(oy) * std::size_t(ow);
                    filterRow(taps.data(), t, line.data(), ow);
                    if (bias_.empty()) {
                        std::copy(line.begin(), line.begin() + ow, o);
                    } else {
                        const float b = bias_.at<float>(c);
                        for (int x = 0; x < ow; ++x) o[x] = line[std::size_t(x)] + b;
                    }
                }
            }
        });
    }

    int64 getFLOPS(const std::vector<cv::dnn::MatShape>&, const std::vector<cv::dnn::MatShape>& outputs) const override {
        int64 values = 1;
        for (int d : outputs[0]) values *= d;
        return values * g_.kh * g_.kw * 2;
    }

private:
    Geometry g_;
    cv::Mat weights_;  // one row of kh × kw taps a channel
    cv::Mat bias_;
};

cv::Ptr<cv::dnn::Layer> convolution(cv::dnn::LayerParams& params) {
    Geometry g;
    if (ownLayers.load() && ownDepthwise(params, g)) return cv::makePtr<Depthwise>(params, g);
    return cv::dnn::ConvolutionLayer::create(params);
}

}  // namespace

void installOwnLayers() {
    static const bool installed = [] {
        // OpenCV registers its own layers when its first network is made: ours go on top.
        cv::dnn::Net first;
        (void)first;
        cv::dnn::LayerFactory::registerLayer("Convolution", convolution);
        return true;
    }();
    (void)installed;
}

bool useOwnLayers(bool use) { return ownLayers.exchange(use); }

}  // namespace k58::vision
