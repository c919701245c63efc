/*
 * Turns one still into a run of 16-bit video frames. makeTestClip decodes it to linear float
 * pixels, encodes those through the camera's gamut and curve, and scales the result once. Each
 * frame is then a window copied out of that one picture and handed to the writer in order, so a
 * pan needs no further resampling. invert3 supplies the matrix that leads from the decoded pixels'
 * colours back to the camera's.
 */
#include "video/test_clip.h"

#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/log_footage.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/video_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QString>
#include <QUrl>

namespace k58 {

namespace VideoClip {

// A, B and C are the cofactors of the first row, used both for the determinant and for the
// inverse's first column. The matrix must be invertible, as every entry is divided by det: for the
// diagonal 2, 4, 5, A is 20, det is 40 and the first entry 0.5.
std::array<double, 9> invert3(const std::array<double, 9>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

void makeTestClip(const std::filesystem::path& still, const std::filesystem::path& to, LogProfile log, double seconds,
                  bool pan) {
    constexpr int kWidth = 1920, kHeight = 1080, kRate = 24;
    const double count = std::floor(seconds * kRate);
    // The negated test refuses NaN as well as short clips (0.04 s gives 0.96, floored to 0), and
    // the cap below keeps a huge count within int.
    if (!(count >= 1)) throw QuillfernError("A test clip needs at least one frame.");
    const int frames = int(std::min(count, 1e6));

    DecodeKey key;
    key.noiseReduction = 0;
    key.lensCorrection = true;
    const Image decoded = Decoding::decode(urlOfPath(still), 2600, key, 0);
    const std::optional<Pixels> px = Offscreen::pixels(decoded, 2600, PixelSpace::linear);
    if (!px || px->width <= 0 || px->height <= 0) throw QuillfernError("decode failed");
    const int w = px->width, h = px->height;

    // The scene as the camera records it: in its gamut, through its log curve; or display sRGB.
    std::vector<float> codes(std::size_t(w) * std::size_t(h) * 4);
    const std::array<double, 9> inverse = invert3(logGamutMatrix(log));
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const float* s = px->rgba.data() + row * std::size_t(w) * 4;
        float* d = codes.data() + row * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            for (int k = 0; k < 3; ++k) {
                double v;
                if (log == LogProfile::none) {
                    v = std::clamp(double(s[k]), 0.0, 1.0);
                    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                } else {
                    const double camera = inverse[std::size_t(3 * k)] * s[0] + inverse[std::size_t(3 * k + 1)] * s[1] +
                                          inverse[std::size_t(3 * k + 2)] * s[2];
                    v = logEncode(camera, log);  // unclamped: highlights above 1 reach the curve
                }
                d[k] = float(v);
            }
            d[3] = 1;
        }
    });

    // Every frame is a window of one scaled picture.
    const double scale = double(kWidth) / w * (pan ? 1.25 : 1.0);
    // A 2600 × 1733 still becomes 1920 × 1280, or 2400 wide when panning, which leaves 480 pixels
    // to travel.
    const Extent scaledSize{std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale)))};
    Image picture = Image::fromPixels({w, h}, std::move(codes));
    if (scaledSize != picture.extent()) picture = resampleLanczos(picture, scaledSize);
    picture = picture.flattened();
    const float* src = picture.data();

    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores422HQ;
    options.size = {kWidth, kHeight};
    options.frameRate = {kRate, 1};
    VideoWriter writer(to, options);
    std::vector<std::uint16_t> frame(std::size_t(kWidth) * kHeight * 4);
    // NaN must go before the clamp, which would pass it on to lround; infinities become 0 too. A
    // value of 0.5 gives 32768.
    const auto code = [](float v) { return std::uint16_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 65535)); };
    // Negative when the picture is shorter than the frame: at 800 high, top is -140 and the
    // frame's first and last 140 rows are black.
    const int top = int(std::lround(0.5 * (scaledSize.height - kHeight)));
    for (int i = 0; i < frames; ++i) {
        // The divisor makes the last frame land exactly on the right edge, and it stays at least
        // 1, so a single frame sits at the left.
        const double travel = pan ? double(i) / double(std::max(frames, 2) - 1) * (scaledSize.width - kWidth) : 0;
        const int left = int(std::lround(travel));
        parallelFor(std::size_t(kHeight), [&](std::size_t row) {
            std::uint16_t* d = frame.data() + row * std::size_t(kWidth) * 4;
            const int y = int(row) + top;
            for (int x = 0; x < kWidth; ++x, d += 4) {
                const int sx = x + left;
                if (y < 0 || y >= scaledSize.height || sx < 0 || sx >= scaledSize.width) {
                    d[0] = d[1] = d[2] = 0;  // outside the still: black
                } else {
                    const float* p = src + (std::size_t(y) * std::size_t(scaledSize.width) + std::size_t(sx)) * 4;
                    d[0] = code(p[0]);
                    d[1] = code(p[1]);
                    d[2] = code(p[2]);
                }
                d[3] = 65535;
            }
        });
        try {
            writer.write(writer.prepare(frame.data(), std::size_t(kWidth) * 8, RgbLayout::rgba16), i);
        } catch (const QuillfernError&) {
            throw QuillfernError("writing failed");
        }
    }
    // Reached only once every frame is written; a throw above leaves without it.
    writer.finish();
}

}  // namespace VideoClip

}  // namespace k58
