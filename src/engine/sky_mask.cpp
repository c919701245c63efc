#include "engine/render_ops.h"
#include "engine/sky_mask.h"

#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace k58 {

namespace {

constexpr int kReadBack = 320;

// The neighbours whose luma differences measure how smooth a pixel's surroundings are.
constexpr std::array<std::array<int, 2>, 8> kTextureOffsets{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}}};

// A grey mask image of the bytes (0…255), alpha 1.
Image greyOfBytes(const std::vector<unsigned char>& bytes, int w, int h) {
    Image out = Image::uninitialised({w, h});
    float* px = out.mutableData();
    for (std::size_t i = 0; i < bytes.size(); ++i, px += 4) {
        px[0] = px[1] = px[2] = float(bytes[i]) / 255.0f;
        px[3] = 1;
    }
    return out;
}

// The mask multiplied by (1 − subject), the subjects widened by a pixel first.
Image withoutSubjects(const Image& mask, const Image& subjects) {
    Image s = subjects.extent() == mask.extent() ? subjects : resampleArea(subjects, mask.extent());
    s = morphologyMaximum(s, 1);
    return mask.combined(s, [](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float keep = 1 - std::clamp(m[0], 0.0f, 1.0f);
            px[0] *= keep;
            px[1] *= keep;
            px[2] *= keep;
        }
    }).flattened();
}

void writeDebugMask(const Image& mask) {
    const char* dir = std::getenv("QUILLFERN_DEBUG_DIR");
    if (!dir || !*dir) return;
    try {
        WriteOptions options;
        options.format = ImageFormat::png;
        // The mask's values are written as they are: undo the encoding the writer applies.
        writeImage(sRGBToLinearCurve(mask), std::filesystem::path(dir) / "sky-mask.png", options);
    } catch (...) {
        // A debug picture that cannot be written is no failure of the analysis.
    }
}

}  // namespace

bool hasSky(const Image& image) {
    const auto px = Offscreen::pixels(image, 512, PixelSpace::sRGB);
    if (!px) return true;  // nothing to judge by: the pixel analysis decides
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    if (n < 2) return true;
    std::vector<float> channel(n);
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < n; ++i) channel[i] = px->rgba[4 * i + std::size_t(k)];
        const auto low = channel.begin() + std::ptrdiff_t(n / 100);
        const auto high = channel.begin() + std::ptrdiff_t(n - 1 - n / 100);
        std::nth_element(channel.begin(), low, channel.end());
        const float lo = *low;
        std::nth_element(channel.begin(), high, channel.end());
        if (*high - lo >= 0.01f) return true;
    }
    return false;
}

std::optional<Image> skyMask(const Image& image, const Image* subjects) {
    if (!hasSky(image)) return std::nullopt;
    return findSky(image, subjects);
}

std::optional<Image> findSky(const Image& image, const Image* subjects) {
    const auto px = Offscreen::pixels(image, kReadBack, PixelSpace::sRGB);
    if (!px || px->width <= 4 || px->height <= 4) return std::nullopt;
    const int W = px->width, H = px->height;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    const float* rgba = px->rgba.data();

    std::vector<float> luma(n);
    for (std::size_t i = 0; i < n; ++i)
        luma[i] = k58::luma(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    float threshold;
    {
        std::vector<float> sorted = luma;
        const auto at = sorted.begin() + std::ptrdiff_t(std::size_t(std::floor(0.93 * double(n))));
        std::nth_element(sorted.begin(), at, sorted.end());
        threshold = std::clamp(0.88f * *at, 0.42f, 0.62f);
    }

    // The sky score S of each pixel and its seed score h (S weighed by smoothness and by
    // the row's height in the frame).
    std::vector<float> sky(n), seed(n);
    for (int t = 0; t < H; ++t) {
        float rowWeight = 1.6f * (1 - float(t) / float(H));
        rowWeight = rowWeight < 1 ? 0.7f * rowWeight + 0.3f : 1.0f;
        for (int i = 0; i < W; ++i) {
            const std::size_t k = std::size_t(t) * std::size_t(W) + std::size_t(i);
            const float R = rgba[4 * k], G = rgba[4 * k + 1], B = rgba[4 * k + 2];
            const float E = std::max({R, G, B}), e = std::min({R, G, B});
            float blue = 0, bright = 0;
            if (B > 1.05f * R && B >= 0.92f * G)
                blue = std::min(E / 0.16f, 1.0f) * std::min(3 * (B - R) / std::max(B, 0.01f) + 0.3f, 1.0f);
            if (E > threshold && (E - e) / E < 0.18f) bright = std::min((E - threshold) / 0.12f + 0.3f, 1.0f);
            const float S = std::max(blue, bright);
            float D = 0;
            for (const auto& o : kTextureOffsets) {
                const int x = std::clamp(i + o[0], 0, W - 1), y = std::clamp(t + o[1], 0, H - 1);
                D += std::fabs(luma[std::size_t(y) * std::size_t(W) + std::size_t(x)] - luma[k]);
            }
            const float smooth = std::max(1 - D * 0.125f / 0.03f, 0.0f);
            sky[k] = S;
            seed[k] = rowWeight * S * smooth;
        }
    }

    // Seeds in the top row, or anywhere in the upper 60 % with a strong score; then two
    // flood fills over the four neighbours (left, right, up, down), last in first out.
    std::vector<unsigned char> inSky(n, 0);
    std::vector<std::size_t> stack;
    const int seedRows = 6 * H / 10;
    for (std::size_t k = 0; k < n; ++k) {
        const int t = int(k / std::size_t(W));
        if ((t == 0 && seed[k] > 0.3f) || (t < seedRows && seed[k] > 0.6f)) {
            inSky[k] = 1;
            stack.push_back(k);
        }
    }
    const auto fill = [&](auto admits) {
        while (!stack.empty()) {
            const std::size_t k = stack.back();
            stack.pop_back();
            const int x = int(k % std::size_t(W)), y = int(k / std::size_t(W));
            const std::array<std::array<int, 2>, 4> next{{{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
            for (const auto& p : next) {
                if (p[0] < 0 || p[0] >= W || p[1] < 0 || p[1] >= H) continue;
                const std::size_t j = std::size_t(p[1]) * std::size_t(W) + std::size_t(p[0]);
                if (inSky[j] || !admits(k, j)) continue;
                inSky[j] = 1;
                stack.push_back(j);
            }
        }
    };
    fill([&](std::size_t, std::size_t j) { return seed[j] > 0.2f; });
    for (std::size_t k = 0; k < n; ++k)
        if (inSky[k]) stack.push_back(k);
    fill([&](std::size_t from, std::size_t j) { return sky[j] > 0.25f && std::fabs(luma[j] - luma[from]) < 0.035f; });

    std::size_t kept = 0;
    for (unsigned char v : inSky) kept += v;
    if (std::getenv("QUILLFERN_DEBUG")) std::printf("sky: %dx%d, kept %zu\n", W, H, kept);
    if (kept <= n / 150) return std::nullopt;

    std::vector<unsigned char> bytes(n, 0);
    for (std::size_t k = 0; k < n; ++k)
        if (inSky[k]) bytes[k] = (unsigned char)(std::floor(255 * std::min(sky[k] + 0.45f, 1.0f)));
    Image mask = gaussianBlur(greyOfBytes(bytes, W, H), 0.7, EdgeMode::clamp);
    if (subjects && !subjects->empty()) mask = withoutSubjects(mask, *subjects);
    writeDebugMask(mask);
    return mask;
}

}  // namespace k58
