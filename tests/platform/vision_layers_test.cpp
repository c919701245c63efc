// Our own layers inside OpenCV's networks (depthwise and first filters, 1 × 1 convolutions, padding, plane
// means) give what OpenCV's give, to float rounding, and leave every other layer to OpenCV; on the
// fixtures the networks name the same things with the same confidences to 1e-5, find the same
// faces and keep their prints.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>

#include "platform/codec.h"
#include "platform/vision.h"
#include "platform/vision_internal.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"

namespace k58::vision {
namespace vision_layers_test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "vision";

struct Conv {
    const char* name;
    int channels, height, width;
    int kh, kw, stride;
    std::vector<int> pad;  // top, left, bottom, right; empty for none
    bool bias = true;
    int group = 0;       // 0: one a channel
    int outputs = 0;     // 0: one a channel
    int dilation = 1;
    int batch = 1;
    bool smallFilters = false;  // 3 × 3 depthwise filters on our layer too
    bool letterboxed = false;   // each plane's top and bottom quarters one value each, its own
};

struct Outcome {
    cv::Mat out;        // what the network gave
    std::string type;   // the type of layer that ran
    cv::Mat reference;  // the convolution worked out here, in doubles
};

// A net of the one layer `p` on `input`, run with OpenCV's layers and with ours in place: the
// outputs and the types of the layer that ran, OpenCV's first.
struct BothWays {
    cv::Mat out[2];
    std::string type[2];
};
BothWays oneLayerBothWays(const cv::dnn::LayerParams& p, const cv::Mat& input) {
    BothWays both;
    for (int own = 0; own < 2; ++own) {
        const bool before = useOwnLayers(own == 1);
        installOwnLayers();
        cv::dnn::LayerParams params = p;
        cv::dnn::Net net;
        net.addLayerToPrev(params.name, params.type, params);
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setInput(input.clone());
        both.out[own] = net.forward().clone();
        both.type[own] = net.getLayer(net.getLayerId(params.name))->type;
        useOwnLayers(before);
    }
    return both;
}

// The top and bottom quarters of each plane of an N × C × H × W blob in bands of one value (zero
// or not) two rows high, as a letterboxed picture's borders are, and its stripes. The two rows
// after the top quarter are one value but at their last column and at their tenth: rows that
// are nearly one value are not taken for one.
void letterbox(cv::Mat& blob, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    const int planes = blob.size[0] * blob.size[1], h = blob.size[2], w = blob.size[3], band = h / 4;
    for (int p = 0; p < planes; ++p) {
        float* plane = blob.ptr<float>() + std::size_t(p) * h * w;
        for (int y = 0; y < band; y += 2) {
            const float top = p % 3 == 0 ? 0.0f : u(rng), bottom = u(rng);
            const int rows = std::min(2, band - y);
            std::fill(plane + std::size_t(y) * w, plane + std::size_t(y + rows) * w, top);
            std::fill(plane + std::size_t(h - band + y) * w, plane + std::size_t(h - band + y + rows) * w, bottom);
        }
        if (band + 2 > h - band || w < 10) continue;
        float* nearly = plane + std::size_t(band) * w;
        std::fill(nearly, nearly + 2 * w, u(rng));
        nearly[w - 1] = u(rng);
        nearly[w + 9] = u(rng);
    }
}

// A network of the one convolution, run on fixed noise.
Outcome run(const Conv& c, bool own) {
    const int outputs = c.outputs ? c.outputs : c.channels, group = c.group ? c.group : c.channels;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    const int wdims[4] = {outputs, c.channels / group, c.kh, c.kw};
    cv::Mat weights(4, wdims, CV_32F);
    for (std::size_t i = 0; i < weights.total(); ++i) weights.ptr<float>()[i] = u(rng);
    cv::Mat bias(1, outputs, CV_32F, cv::Scalar(0));
    cv::dnn::LayerParams p;
    p.name = "conv";
    p.type = "Convolution";
    p.blobs.push_back(weights);
    if (c.bias) {
        for (int i = 0; i < outputs; ++i) bias.at<float>(i) = u(rng);
        p.blobs.push_back(bias);
    }
    const int kernel[2] = {c.kh, c.kw}, stride[2] = {c.stride, c.stride}, dilation[2] = {c.dilation, c.dilation};
    p.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
    p.set("stride", cv::dnn::DictValue::arrayInt(stride, 2));
    p.set("dilation", cv::dnn::DictValue::arrayInt(dilation, 2));
    if (!c.pad.empty()) p.set("pad", cv::dnn::DictValue::arrayInt(c.pad.data(), int(c.pad.size())));
    p.set("group", group);
    p.set("num_output", outputs);
    p.set("bias_term", c.bias);
    const bool before = useOwnLayers(own), smallBefore = takeSmallFilters(c.smallFilters);
    installOwnLayers();
    cv::dnn::Net net;
    net.addLayerToPrev(p.name, p.type, p);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    const int dims[4] = {c.batch, c.channels, c.height, c.width};
    cv::Mat input(4, dims, CV_32F);
    for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = u(rng);
    if (c.letterboxed) letterbox(input, rng);
    net.setInput(input);
    Outcome r;
    {
        // One range of blocks, so that blocks of one colour follow each other in it.
        std::optional<OneThreadScope> one;
        if (c.letterboxed) one.emplace();
        r.out = net.forward().clone();
    }
    r.type = net.getLayer(net.getLayerId("conv"))->type;
    useOwnLayers(before);
    takeSmallFilters(smallBefore);
    {
        const int top = c.pad.empty() ? 0 : c.pad[0], left = c.pad.empty() ? 0 : c.pad[1];
        const int bottom = c.pad.empty() ? 0 : c.pad[2], right = c.pad.empty() ? 0 : c.pad[3];
        const int span = c.dilation;
        const int oh = (c.height + top + bottom - span * (c.kh - 1) - 1) / c.stride + 1;
        const int ow = (c.width + left + right - span * (c.kw - 1) - 1) / c.stride + 1;
        const int odims[4] = {c.batch, outputs, oh, ow};
        const int perGroup = c.channels / group, outPerGroup = outputs / group;
        r.reference = cv::Mat(4, odims, CV_64F);
        double* o = r.reference.ptr<double>();
        for (int n = 0; n < c.batch; ++n)
            for (int oc = 0; oc < outputs; ++oc)
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x) {
                        double sum = bias.at<float>(oc);
                        for (int i = 0; i < perGroup; ++i) {
                            const int ic = oc / outPerGroup * perGroup + i;
                            for (int ky = 0; ky < c.kh; ++ky)
                                for (int kx = 0; kx < c.kw; ++kx) {
                                    const int iy = y * c.stride + ky * span - top, ix = x * c.stride + kx * span - left;
                                    if (iy < 0 || ix < 0 || iy >= c.height || ix >= c.width) continue;
                                    sum += double(weights.ptr<float>()[((std::size_t(oc) * perGroup + i) * c.kh + ky) * c.kw + kx]) *
                                           input.ptr<float>()[((std::size_t(n) * c.channels + ic) * c.height + iy) * c.width + ix];
                                }
                        }
                        *o++ = sum;
                    }
    }
    return r;
}

double worstGap(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat fa, fb;
    a.convertTo(fa, CV_64F);
    b.convertTo(fb, CV_64F);
    double worst = 0;
    for (std::size_t i = 0; i < fa.total(); ++i) worst = std::max(worst, std::abs(fa.ptr<double>()[i] - fb.ptr<double>()[i]));
    return worst;
}

// `p` run both ways: OpenCV's own layer first, then ours of type `ours` in its place, their outputs
// the same size and the same to the bit.
BothWays expectSameBothWays(const cv::dnn::LayerParams& p, const cv::Mat& input, const std::string& ours,
                            const char* name) {
    BothWays both = oneLayerBothWays(p, input);
    EXPECT_EQ(both.type[0], p.type) << name;
    EXPECT_EQ(both.type[1], ours) << name;
    EXPECT_EQ(both.out[0].size, both.out[1].size) << name;
    if (both.out[0].size == both.out[1].size) {
        EXPECT_EQ(worstGap(both.out[0], both.out[1]), 0.0) << name;
    }
    return both;
}

// Our layers at each width give what they give in plain code, to the bit.
Outcome plain(const Conv& c) {
    return test::atWidth(cpu::VectorWidth::scalar, [&] { return run(c, true); });
}

// Our layer of `type` in place of OpenCV's convolution: OpenCV's numbers and the exact ones within
// 1e-5, and its plain code's to the bit.
void expectOursAsTheirs(const Conv& c, const char* type) {
    const Outcome theirs = run(c, false), ours = run(c, true);
    EXPECT_EQ(theirs.type, "Convolution") << c.name;
    EXPECT_EQ(ours.type, type) << c.name;
    ASSERT_EQ(ours.out.size, theirs.out.size) << c.name;
    EXPECT_LT(worstGap(ours.out, theirs.out), 1e-5) << c.name;
    EXPECT_LT(worstGap(ours.out, ours.reference), 1e-5) << c.name;
    EXPECT_EQ(worstGap(ours.out, plain(c).out), 0.0) << c.name;
}

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(VisionLayersAtEachWidth);

namespace {

TEST_P(VisionLayersAtEachWidth, OurDepthwiseFilterGivesWhatOpenCVsConvolutionGives) {
    const Conv cases[] = {
        {"5 × 5, padded", 6, 17, 21, 5, 5, 1, {2, 2, 2, 2}},
        {"5 × 5, stride 2", 4, 23, 30, 5, 5, 2, {2, 2, 2, 2}},
        {"5 × 5, stride 2, odd sides", 3, 12, 13, 5, 5, 2, {1, 1, 1, 1}},
        {"7 × 7, without bias", 5, 9, 70, 7, 7, 1, {3, 3, 3, 3}, false},
        {"7 × 7 to one value", 8, 7, 7, 7, 7, 1, {}},
        {"5 × 3, not padded", 2, 10, 11, 5, 3, 1, {}},
        {"a row past 64 values", 2, 6, 150, 5, 5, 1, {2, 2, 2, 2}},
        {"two pictures at once", 3, 8, 9, 5, 5, 1, {2, 2, 2, 2}, true, 0, 0, 1, 2},
        {"3 × 3 taken, padded", 6, 16, 16, 3, 3, 1, {1, 1, 1, 1}, true, 0, 0, 1, 1, true},
        {"3 × 3 taken, stride 2, without bias", 5, 17, 33, 3, 3, 2, {1, 1, 1, 1}, false, 0, 0, 1, 1, true},
        {"3 × 3 taken, not padded, a row past 64", 2, 5, 140, 3, 3, 1, {}, true, 0, 0, 1, 1, true},
        // Rows of one value: the outputs between the edges are made once.
        {"5 × 5, letterboxed", 5, 24, 70, 5, 5, 1, {2, 2, 2, 2}, true, 0, 0, 1, 1, false, true},
        {"5 × 5, stride 2, letterboxed, two pictures", 3, 21, 61, 5, 5, 2, {2, 2, 2, 2}, true, 0, 0, 1, 2, false, true},
        {"3 × 3 taken, letterboxed, without bias", 4, 16, 41, 3, 3, 1, {1, 1, 1, 1}, false, 0, 0, 1, 1, true, true},
        {"7 × 7, not padded, letterboxed", 2, 28, 90, 7, 7, 1, {}, true, 0, 0, 1, 1, false, true},
    };
    for (const Conv& c : cases) expectOursAsTheirs(c, "DepthwiseConvolution");
}

// A picture's few channels into many, each output of every input: a network's first filter.
TEST_P(VisionLayersAtEachWidth, OurDenseFilterGivesWhatOpenCVsConvolutionGives) {
    const Conv cases[] = {
        {"3 into 16, 3 × 3, stride 2", 3, 20, 26, 3, 3, 2, {1, 1, 1, 1}, true, 1, 16},
        {"3 into 24, 5 × 5, stride 2, two pictures", 3, 17, 21, 5, 5, 2, {2, 2, 2, 2}, true, 1, 24, 1, 2},
        {"one into 8, 3 × 3, without bias", 1, 12, 40, 3, 3, 1, {1, 1, 1, 1}, false, 1, 8},
        {"2 into 10, 5 × 3, not padded, a row past 64", 2, 7, 150, 5, 3, 1, {}, true, 1, 10},
        // Rows of one value in every input: the outputs between the edges are made once.
        {"4 into 9, 7 × 7, letterboxed", 4, 32, 40, 7, 7, 1, {3, 3, 3, 3}, true, 1, 9, 1, 1, false, true},
        {"3 into 16, stride 2, letterboxed, two pictures", 3, 40, 48, 3, 3, 2, {1, 1, 1, 1}, true, 1, 16, 1, 2, false, true},
    };
    for (const Conv& c : cases) expectOursAsTheirs(c, "DenseConvolution");
}

// OpenCV's convolution refuses padding that differs before and after; ours takes it.
TEST_P(VisionLayersAtEachWidth, OurDepthwiseFilterTakesUnevenPadding) {
    const Conv cases[] = {
        {"stride 2, padded after only", 4, 23, 30, 5, 5, 2, {0, 0, 1, 1}},
        {"stride 2, each side its own", 3, 12, 13, 5, 5, 2, {1, 2, 2, 1}},
        {"stride 1, more after", 2, 9, 19, 5, 5, 1, {1, 0, 3, 4}},
        {"stride 2, each side its own, letterboxed", 3, 22, 63, 5, 5, 2, {1, 2, 2, 1}, true, 0, 0, 1, 1, false, true},
        {"stride 1, more after, letterboxed", 2, 20, 50, 5, 5, 1, {1, 0, 3, 4}, true, 0, 0, 1, 1, false, true},
    };
    for (const Conv& c : cases) {
        const Outcome ours = run(c, true);
        EXPECT_EQ(ours.type, "DepthwiseConvolution") << c.name;
        ASSERT_EQ(ours.out.size, ours.reference.size) << c.name;
        EXPECT_LT(worstGap(ours.out, ours.reference), 1e-5) << c.name;
        EXPECT_EQ(worstGap(ours.out, plain(c).out), 0.0) << c.name;
    }
}

TEST_P(VisionLayersAtEachWidth, OurPointwiseConvolutionGivesWhatOpenCVsGives) {
    const Conv cases[] = {
        {"5 to 7 channels, blocks and a short one", 5, 6, 9, 1, 1, 1, {}, true, 1, 7},
        {"one block short", 3, 4, 5, 1, 1, 1, {}, true, 1, 4},
        {"many inputs, two pictures", 40, 7, 7, 1, 1, 1, {}, true, 1, 9, 1, 2},
        {"without bias, one output", 6, 8, 8, 1, 1, 1, {0, 0, 0, 0}, false, 1, 1},
        // Blocks of one colour, worked out for one pixel: the bands, and the blocks across them.
        {"letterboxed, 11 outputs", 7, 16, 48, 1, 1, 1, {}, true, 1, 11, 1, 1, false, true},
        {"letterboxed, two pictures, rows off the blocks", 20, 20, 31, 1, 1, 1, {}, true, 1, 9, 1, 2, false, true},
        {"letterboxed, without bias", 3, 12, 72, 1, 1, 1, {}, false, 1, 16, 1, 1, false, true},
        // Outputs large enough to be streamed past the caches, a short block last.
        {"streamed, two pictures", 16, 128, 128, 1, 1, 1, {}, true, 1, 32, 1, 2},
        {"streamed, letterboxed", 8, 96, 96, 1, 1, 1, {}, true, 1, 64, 1, 1, false, true},
    };
    for (const Conv& c : cases) expectOursAsTheirs(c, "PointwiseConvolution");
}

// A scale (with a shift or without) and an activation after each of our layers, which OpenCV
// folds into them: the same numbers as with OpenCV's convolutions, after the network was laid out
// again too, and at each width the plain code's to the bit (the vector path applies the plain and
// leaky ReLU, the clip, the hard swish, scales and shifts to each value in registers; other
// activations after).
TEST_P(VisionLayersAtEachWidth, TheLayersFoldedIntoOursApplyAsTheirOwn) {
    const struct {
        const char* name;
        const char* activation;  // an OpenCV layer type
        float slope;             // ReLU's negative slope
        bool shift;              // the scale shifts too
        float lo = 0, hi = 6;    // the clip's bounds
    } cases[] = {
        {"leaky ReLU", "ReLU", 0.1f, true},
        {"ReLU, a scale alone", "ReLU", 0.0f, false},
        {"clipped ReLU, both bounds reached", "ReLU6", 0.0f, true, -0.25f, 0.5f},
        {"hard swish", "HardSwish", 0.0f, true},
        {"an activation applied after", "TanH", 0.0f, true},
    };
    for (const auto& c : cases) {
        const auto net = [&](bool own) {
            const bool before = useOwnLayers(own);
            installOwnLayers();
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> u(-1, 1);
            const auto noise = [&](std::vector<int> dims) {
                cv::Mat m(int(dims.size()), dims.data(), CV_32F);
                for (std::size_t i = 0; i < m.total(); ++i) m.ptr<float>()[i] = u(rng);
                return m;
            };
            cv::dnn::Net n;
            const auto conv = [&](const char* name, int outputs, int inputs, int k, int group) {
                cv::dnn::LayerParams p;
                p.name = name;
                p.type = "Convolution";
                p.blobs = {noise({outputs, inputs / group, k, k})};
                const int kernel[2] = {k, k}, pad[4] = {k / 2, k / 2, k / 2, k / 2};
                p.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
                p.set("pad", cv::dnn::DictValue::arrayInt(pad, 4));
                p.set("group", group);
                p.set("num_output", outputs);
                p.set("bias_term", false);
                n.addLayerToPrev(p.name, p.type, p);
                cv::dnn::LayerParams s;
                s.name = std::string(name) + " scale";
                s.type = "Scale";
                s.blobs = {noise({outputs})};
                if (c.shift) s.blobs.push_back(noise({outputs}));
                s.set("bias_term", c.shift);
                n.addLayerToPrev(s.name, s.type, s);
                cv::dnn::LayerParams a;
                a.name = std::string(name) + " activation";
                a.type = c.activation;
                a.set("negative_slope", c.slope);
                a.set("min_value", c.lo);
                a.set("max_value", c.hi);
                n.addLayerToPrev(a.name, a.type, a);
            };
            conv("mix", 6, 4, 1, 1);
            conv("filter", 6, 6, 5, 6);
            n.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            // Laid out again for the second picture's size: folded once all the same.
            n.setInput(noise({1, 4, 11, 30}));
            std::vector<cv::Mat> out{n.forward().clone()};
            n.setInput(noise({2, 4, 9, 20}));
            out.push_back(n.forward().clone());
            // Blocks of one colour, which the 1 × 1 convolution works out for one pixel.
            cv::Mat boxed = noise({1, 4, 16, 48});
            letterbox(boxed, rng);
            n.setInput(boxed);
            {
                const OneThreadScope one;
                out.push_back(n.forward().clone());
            }
            useOwnLayers(before);
            return out;
        };
        const auto theirs = net(false), ours = net(true);
        const auto plainOnes = test::atWidth(cpu::VectorWidth::scalar, [&] { return net(true); });
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ASSERT_EQ(ours[i].size, theirs[i].size) << c.name << " " << i;
            EXPECT_LT(worstGap(ours[i], theirs[i]), 1e-5) << c.name << " " << i;
            EXPECT_EQ(worstGap(ours[i], plainOnes[i]), 0.0) << c.name << " " << i;
        }
    }
}

// Our mean of each plane: OpenCV's global average to float rounding, at each width the plain
// code's to the bit; a global maximum and a windowed average stay OpenCV's.
TEST_P(VisionLayersAtEachWidth, OurPlaneMeanGivesWhatOpenCVsAverageGives) {
    const struct {
        const char* name;
        int batch, channels, height, width;
        const char* pool;
        bool global;
        const char* type;  // the layer that runs with ours in place
    } cases[] = {
        {"a large plane", 1, 3, 112, 112, "AVE", true, "PlaneMean"},
        {"fewer values than running sums", 1, 4, 5, 6, "AVE", true, "PlaneMean"},
        {"one value", 2, 5, 1, 1, "AVE", true, "PlaneMean"},
        {"sums and a few over, two pictures", 2, 3, 7, 5, "AVE", true, "PlaneMean"},
        {"a global maximum", 1, 3, 8, 8, "MAX", true, "Pooling"},
        {"a windowed average", 1, 3, 8, 8, "AVE", false, "Pooling"},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.name = "pool";
        p.type = "Pooling";
        p.set("pool", cv::String(c.pool));
        p.set("global_pooling", c.global);
        if (!c.global) {
            const int kernel[2] = {2, 2}, stride[2] = {2, 2};
            p.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
            p.set("stride", cv::dnn::DictValue::arrayInt(stride, 2));
        }
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-2, 6);
        const int dims[4] = {c.batch, c.channels, c.height, c.width};
        cv::Mat input(4, dims, CV_32F);
        for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = u(rng);
        const BothWays both = oneLayerBothWays(p, input);
        const BothWays plainOnes = test::atWidth(cpu::VectorWidth::scalar, [&] { return oneLayerBothWays(p, input); });
        EXPECT_EQ(both.type[0], "Pooling") << c.name;
        EXPECT_EQ(both.type[1], c.type) << c.name;
        ASSERT_EQ(both.out[0].size, both.out[1].size) << c.name;
        EXPECT_LT(worstGap(both.out[0], both.out[1]), 1e-5) << c.name;
        EXPECT_EQ(worstGap(both.out[1], plainOnes.out[1]), 0.0) << c.name;
    }
}

// Our hard swish, alone and folded into OpenCV's convolution: exactly OpenCV's values, on each
// side of its bends and between them, at each width.
TEST_P(VisionLayersAtEachWidth, OurHardSwishGivesExactlyOpenCVsValues) {
    const int dims[4] = {2, 3, 7, 13};
    cv::Mat input(4, dims, CV_32F);
    for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = float(i) * 0.047f - 6.1f;
    cv::dnn::LayerParams alone;
    alone.name = "swish";
    alone.type = "HardSwish";
    expectSameBothWays(alone, input, "PlaneHardSwish", "alone");
    const BothWays folded = [&] {
        BothWays both;
        for (int own = 0; own < 2; ++own) {
            const bool before = useOwnLayers(own == 1);
            installOwnLayers();
            cv::dnn::Net net;
            cv::dnn::LayerParams conv;
            conv.name = "conv";
            conv.type = "Convolution";
            // A 3 × 3 filter across three channels: OpenCV's own convolution either way.
            const int wdims[4] = {4, 3, 3, 3};
            cv::Mat weights(4, wdims, CV_32F);
            for (std::size_t i = 0; i < weights.total(); ++i) weights.ptr<float>()[i] = float(int(i % 7) - 3) * 0.5f;
            conv.blobs = {weights};
            const int kernel[2] = {3, 3}, pad[4] = {1, 1, 1, 1};
            conv.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
            conv.set("pad", cv::dnn::DictValue::arrayInt(pad, 4));
            conv.set("num_output", 4);
            conv.set("bias_term", false);
            net.addLayerToPrev(conv.name, conv.type, conv);
            cv::dnn::LayerParams swish = alone;
            net.addLayerToPrev(swish.name, swish.type, swish);
            net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            net.setInput(input.clone());
            both.out[own] = net.forward().clone();
            both.type[own] = net.getLayer(net.getLayerId("conv"))->type;
            useOwnLayers(before);
        }
        return both;
    }();
    EXPECT_EQ(folded.type[1], "Convolution");
    ASSERT_EQ(folded.out[0].size, folded.out[1].size);
    EXPECT_EQ(worstGap(folded.out[0], folded.out[1]), 0.0);
}

// Our padding copies: exactly OpenCV's values, and OpenCV's own layer where it pads otherwise.
TEST(VisionLayers, OurPaddingGivesExactlyOpenCVsValues) {
    const struct {
        const char* name;
        std::vector<int> paddings;  // before and after, each dimension
        float value;
        const char* type;
    } cases[] = {
        {"after only", {0, 0, 0, 0, 0, 1, 0, 1}, 0, "PlanePadding"},
        {"each side its own", {0, 0, 0, 0, 2, 1, 3, 0}, 0.5f, "PlanePadding"},
        {"none", {0, 0, 0, 0, 0, 0, 0, 0}, 0, "PlanePadding"},
        {"across channels", {0, 0, 1, 1, 1, 1, 1, 1}, 0, "Padding"},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.name = "pad";
        p.type = "Padding";
        p.set("paddings", cv::dnn::DictValue::arrayInt(c.paddings.data(), int(c.paddings.size())));
        p.set("value", c.value);
        const int dims[4] = {2, 3, 5, 7};
        cv::Mat input(4, dims, CV_32F);
        for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = float(i) * 0.25f - 3;
        expectSameBothWays(p, input, c.type, c.name);
    }
}

// A border and then a depthwise filter of stride 2, as OpenCV lays out a convolution padded more
// after than before: our filter takes the border as its own padding (no padded copy), to OpenCV's
// numbers within 1e-5 and to the unfolded layers' at each width to the bit.
TEST_P(VisionLayersAtEachWidth, AStride2FilterAfterABorderTakesItAsItsPadding) {
    const struct {
        const char* name;
        int channels, height, width, k, stride;
        std::vector<int> paddings;  // before and after, each dimension
        bool smallFilters;
        float value = 0;
        bool folds = true;
        int outputs = 0;  // a dense filter's, each of every channel; 0: depthwise
    } cases[] = {
        {"3 × 3, OpenCV's filter", 24, 40, 48, 3, 2, {0, 0, 0, 0, 0, 1, 0, 1}, false},
        {"5 × 5, ours, odd sides", 4, 15, 17, 5, 2, {0, 0, 0, 0, 1, 2, 1, 2}, false},
        {"3 × 3, ours (small filters)", 3, 12, 13, 3, 2, {0, 0, 0, 0, 0, 1, 0, 1}, true},
        {"stride 1 stays apart", 3, 12, 13, 5, 1, {0, 0, 0, 0, 2, 2, 2, 2}, false, 0, false},
        {"a border of another value stays apart", 3, 12, 13, 5, 2, {0, 0, 0, 0, 0, 1, 0, 1}, false, 0.5f, false},
        {"3 into 16, 3 × 3, ours (dense)", 3, 40, 48, 3, 2, {0, 0, 0, 0, 0, 1, 0, 1}, false, 0, true, 16},
        {"3 into 24, 5 × 5, ours (dense), odd sides", 3, 15, 17, 5, 2, {0, 0, 0, 0, 1, 2, 1, 2}, false, 0, true, 24},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1, 1);
        cv::dnn::LayerParams pad;
        pad.name = "pad";
        pad.type = "Padding";
        pad.set("paddings", cv::dnn::DictValue::arrayInt(c.paddings.data(), int(c.paddings.size())));
        pad.set("value", c.value);
        cv::dnn::LayerParams conv;
        conv.name = "conv";
        conv.type = "Convolution";
        const int outputs = c.outputs ? c.outputs : c.channels;
        const int wdims[4] = {outputs, c.outputs ? c.channels : 1, c.k, c.k};
        cv::Mat weights(4, wdims, CV_32F), bias(1, outputs, CV_32F);
        for (std::size_t i = 0; i < weights.total(); ++i) weights.ptr<float>()[i] = u(rng);
        for (int i = 0; i < outputs; ++i) bias.at<float>(i) = u(rng);
        conv.blobs = {weights, bias};
        const int kernel[2] = {c.k, c.k}, stride[2] = {c.stride, c.stride};
        conv.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
        conv.set("stride", cv::dnn::DictValue::arrayInt(stride, 2));
        conv.set("group", c.outputs ? 1 : c.channels);
        conv.set("num_output", outputs);
        conv.set("bias_term", true);
        // A 1 × 1 convolution first: the blob it makes is freed once the border is copied, and
        // OpenCV lays the filter's output on it.
        cv::dnn::LayerParams mix;
        mix.name = "mix";
        mix.type = "Convolution";
        const int mdims[4] = {c.channels, c.channels, 1, 1};
        cv::Mat mixWeights(4, mdims, CV_32F);
        for (std::size_t i = 0; i < mixWeights.total(); ++i) mixWeights.ptr<float>()[i] = u(rng);
        mix.blobs = {mixWeights};
        const int one[2] = {1, 1};
        mix.set("kernel_size", cv::dnn::DictValue::arrayInt(one, 2));
        mix.set("num_output", c.channels);
        mix.set("bias_term", false);
        const auto layOut = [&](cv::dnn::Net& net) {
            net.addLayerToPrev(mix.name, mix.type, mix);
            net.addLayerToPrev(pad.name, pad.type, pad);
            net.addLayerToPrev(conv.name, conv.type, conv);
            net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        };
        const int dims[4] = {1, c.channels, c.height, c.width};
        cv::Mat input(4, dims, CV_32F);
        for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = u(rng);
        // OpenCV's layers (0), ours (1), ours with nothing folded (2).
        cv::Mat out[3];
        std::string padType[3];
        for (int way = 0; way < 3; ++way) {
            const bool before = useOwnLayers(way > 0), smallBefore = takeSmallFilters(c.smallFilters);
            installOwnLayers();
            cv::dnn::Net net;
            layOut(net);
            net.enableFusion(way != 2);
            net.setInput(input.clone());
            out[way] = net.forward().clone();
            padType[way] = net.getLayer(net.getLayerId("pad"))->type;
            useOwnLayers(before);
            takeSmallFilters(smallBefore);
        }
        ASSERT_EQ(out[0].size, out[1].size) << c.name;
        ASSERT_EQ(out[0].size, out[2].size) << c.name;
        EXPECT_LT(worstGap(out[1], out[0]), 1e-5) << c.name;
        const cv::Mat plainOut = test::atWidth(cpu::VectorWidth::scalar, [&] {
            const bool before = useOwnLayers(true), smallBefore = takeSmallFilters(c.smallFilters);
            cv::dnn::Net net;
            layOut(net);
            net.setInput(input.clone());
            cv::Mat o = net.forward().clone();
            useOwnLayers(before);
            takeSmallFilters(smallBefore);
            return o;
        });
        EXPECT_EQ(worstGap(out[1], plainOut), 0.0) << c.name;
        // Folded into a filter of ours, the same numbers as without.
        if (!c.folds || c.smallFilters || c.k >= 5 || c.outputs) {
            EXPECT_EQ(worstGap(out[1], out[2]), 0.0) << c.name;
        }
        EXPECT_EQ(padType[1], c.folds ? "PaddedDepthwiseConvolution" : "PlanePadding") << c.name;
        EXPECT_EQ(padType[2], "PlanePadding") << c.name;
    }
}

// Our bilinear enlargement: exactly OpenCV's values, and OpenCV's own layer where it resizes otherwise.
TEST(VisionLayers, OurEnlargementGivesExactlyOpenCVsValues) {
    const struct {
        const char* name;
        int zoomY, zoomX;
        const char* mode;  // coordinate_transformation_mode
        const char* interpolation;
        int batch, height, width;
        const char* type;  // the layer that runs with ours in place
    } cases[] = {
        {"twice, odd sides", 2, 2, "asymmetric", "bilinear", 1, 5, 7, "PlaneEnlarge"},
        {"twice, two pictures", 2, 2, "asymmetric", "bilinear", 2, 6, 33, "PlaneEnlarge"},
        {"three times down, twice across", 3, 2, "asymmetric", "bilinear", 1, 4, 9, "PlaneEnlarge"},
        {"four times across, once down", 1, 4, "asymmetric", "bilinear", 1, 3, 5, "PlaneEnlarge"},
        {"one column", 2, 2, "asymmetric", "bilinear", 1, 4, 1, "PlaneEnlarge"},
        {"half-pixel centres", 2, 2, "half_pixel", "bilinear", 1, 5, 7, "Resize"},
        {"nearest", 2, 2, "asymmetric", "nearest", 1, 5, 7, "Resize"},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.name = "resize";
        p.type = "Resize";
        p.set("interpolation", c.interpolation);
        p.set("coordinate_transformation_mode", c.mode);
        p.set("align_corners", false);
        p.set("zoom_factor_y", c.zoomY);
        p.set("zoom_factor_x", c.zoomX);
        const int dims[4] = {c.batch, 3, c.height, c.width};
        cv::Mat input(4, dims, CV_32F);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-2, 2);
        for (std::size_t i = 0; i < input.total(); ++i) input.ptr<float>()[i] = u(rng);
        const BothWays both = expectSameBothWays(p, input, c.type, c.name);
        EXPECT_EQ(both.out[1].size[2], c.height * c.zoomY) << c.name;
        EXPECT_EQ(both.out[1].size[3], c.width * c.zoomX) << c.name;
    }
}

TEST(VisionLayers, OtherConvolutionsStayOpenCVs) {
    const Conv cases[] = {
        {"3 × 3 depthwise, not taken", 4, 10, 10, 3, 3, 1, {1, 1, 1, 1}},
        {"2 × 2 depthwise, small filters taken", 4, 10, 10, 2, 2, 1, {}, true, 0, 0, 1, 1, true},
        {"two filters a channel", 4, 10, 10, 5, 5, 1, {2, 2, 2, 2}, true, 4, 8},
        {"groups of two channels", 4, 10, 10, 5, 5, 1, {2, 2, 2, 2}, true, 2, 4},
        {"dilated", 4, 12, 12, 5, 5, 1, {4, 4, 4, 4}, true, 0, 0, 2},
        {"stride 3", 4, 12, 12, 5, 5, 3, {}},
        {"one channel", 1, 10, 10, 5, 5, 1, {2, 2, 2, 2}},
        {"1 × 1, stride 2", 4, 10, 10, 1, 1, 2, {}, true, 1, 6},
        {"1 × 1, padded", 4, 10, 10, 1, 1, 1, {1, 1, 1, 1}, true, 1, 6},
        {"1 × 1 in groups", 4, 10, 10, 1, 1, 1, {}, true, 2, 6},
    };
    for (const Conv& c : cases) EXPECT_EQ(run(c, true).type, "Convolution") << c.name;
}

// What `fn` gives with OpenCV's own layers: the networks loaded again, from a folder of links
// to the models (a folder of its own keeps networks of its own).
template <class F>
auto withOpenCVsLayers(F&& fn) {
    test::TempDir links;
    for (Model m : {Model::faceDetector, Model::faceMesh, Model::selfie, Model::objects, Model::faceRecognition, Model::faceEmbedding})
        if (modelAvailable(m))
            std::filesystem::create_symlink(modelFolder() / modelFileName(m), links.path() / modelFileName(m));
    const bool before = useOwnLayers(false);
    setenv("K58_MODELS", links.path().c_str(), 1);
    auto out = fn();
    unsetenv("K58_MODELS");
    useOwnLayers(before);
    return out;
}

TEST(VisionLayers, TheFixturesKeepTheirLabelsAndConfidences) {
    if (!modelAvailable(Model::objects)) GTEST_SKIP() << "no object detector in " << modelFolder().string();
    for (const char* file : {"astronaut.jpg", "chelsea.jpg", "coffee.jpg", "camera.jpg"}) {
        const Image photo = readImage(kFixtures / file);
        const auto ours = objectLabels(photo, 0.05f);
        const auto theirs = withOpenCVsLayers([&] { return objectLabels(photo, 0.05f); });
        ASSERT_TRUE(ours && theirs) << file;
        ASSERT_EQ(ours->size(), theirs->size()) << file;
        for (std::size_t i = 0; i < ours->size(); ++i) {
            EXPECT_EQ((*ours)[i].first, (*theirs)[i].first) << file << " " << i;
            EXPECT_NEAR((*ours)[i].second, (*theirs)[i].second, 1e-5) << file << " " << (*ours)[i].first;
        }
    }
}

// The same faces at the same places to 1e-5 of the photo, their mesh points to 1e-4 and their
// prints to a cosine distance of 1e-5 (face groups join prints under distances thousands of
// times larger).
TEST(VisionLayers, TheFixturesKeepTheirFacesAndPrints) {
    for (Model m : {Model::faceDetector, Model::faceMesh})
        if (!modelAvailable(m)) GTEST_SKIP() << "no " << modelFileName(m) << " in " << modelFolder().string();
    for (const char* file : {"astronaut.jpg", "camera.jpg", "chelsea.jpg"}) {
        const Image photo = readImage(kFixtures / file);
        const auto read = [&] {
            auto faces = findFaces(photo);
            std::vector<std::optional<std::vector<float>>> prints;
            if (faces)
                for (const Face& f : *faces) prints.push_back(facePrint(photo, f));
            return std::pair(faces, prints);
        };
        const auto [ours, ourPrints] = read();
        const auto [theirs, theirPrints] = withOpenCVsLayers(read);
        ASSERT_TRUE(ours && theirs) << file;
        ASSERT_EQ(ours->size(), theirs->size()) << file;
        for (std::size_t i = 0; i < ours->size(); ++i) {
            const Face &a = (*ours)[i], &b = (*theirs)[i];
            EXPECT_NEAR(a.box.x, b.box.x, 1e-5) << file;
            EXPECT_NEAR(a.box.y, b.box.y, 1e-5) << file;
            EXPECT_NEAR(a.box.width, b.box.width, 1e-5) << file;
            EXPECT_NEAR(a.box.height, b.box.height, 1e-5) << file;
            ASSERT_EQ(a.mesh.size(), b.mesh.size()) << file;
            for (std::size_t k = 0; k < a.mesh.size(); ++k) {
                EXPECT_NEAR(a.mesh[k].x, b.mesh[k].x, 1e-4) << file << " " << k;
                EXPECT_NEAR(a.mesh[k].y, b.mesh[k].y, 1e-4) << file << " " << k;
            }
            ASSERT_EQ(bool(ourPrints[i]), bool(theirPrints[i])) << file;
            if (!ourPrints[i]) continue;
            double dot = 0;
            for (std::size_t k = 0; k < ourPrints[i]->size(); ++k) dot += double((*ourPrints[i])[k]) * (*theirPrints[i])[k];
            EXPECT_LT(1 - dot, 1e-5) << file;
        }
    }
}

TEST(VisionLayers, ThePeopleMaskOfTheAstronautStaysTheSame) {
    for (Model m : {Model::faceDetector, Model::faceMesh, Model::selfie})
        if (!modelAvailable(m)) GTEST_SKIP() << "no " << modelFileName(m) << " in " << modelFolder().string();
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto ours = peopleMask(photo);
    const auto theirs = withOpenCVsLayers([&] { return peopleMask(photo); });
    ASSERT_TRUE(ours && theirs);
    ASSERT_EQ(ours->extent(), theirs->extent());
    float worst = 0;
    for (std::size_t i = 0; i < ours->extent().pixelCount() * 4; ++i)
        worst = std::max(worst, std::abs(ours->data()[i] - theirs->data()[i]));
    EXPECT_LT(worst, 1e-4f);
}

}  // namespace
}  // namespace vision_layers_test
}  // namespace k58::vision
