// Merge checks: an HDR merge of a bracket made from the open photo and a panorama of three
// of its crops, compared with the scene they came from; and a focus stack of two frames of
// one noise texture, each sharp in one half.
#include "selftest/self_test.h"

#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/source_info.h"
#include "model/core_calls_photo_source.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "tools/focus_stack.h"
#include "tools/merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace k58 {

namespace fs = std::filesystem;

namespace {

QUrl urlOfMerge(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// The picture moved by (dx, dy) whole pixels, its edge pixels repeated into the gap.
Image movedClamped(const Image& image, double dx, double dy) {
    return warpAffine(image, Affine::translation(dx, dy), image.extent(), EdgeMode::clamp);
}

Image timesClamped(const Image& image, float gain) {
    return image.applied([gain](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) p[i * 4 + c] = std::clamp(p[i * 4 + c] * gain, 0.0f, 1.0f);
    });
}

// Gives one value per pixel in rows of f.w. Negative values count as black, and the 0.01 keeps the
// logarithm finite there: black gives about -4.6.
std::vector<float> logGreen(const Merge::Floats& f) {
    std::vector<float> out(std::size_t(f.w) * std::size_t(f.h));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::log(std::max(f.px[i * 4 + 1], 0.0f) + 0.01f);
    return out;
}

}  // namespace

// Does nothing without a proxy to start from. A failed HDR merge is counted and the panorama still
// runs, while a failed panorama ends the method, as there is no picture left to compare.
void SelfTest::mergeTests(ModelState& m) {
    const ImageRef proxy = core_calls::proxy(m);
    if (!proxy) return;
    const Image base = Decoding::scaled(*proxy, 1200).flattened();
    const int W = base.width(), H = base.height();
    const auto folder = workFolder("merge");
    const Image scene = base.applied([](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) p[i * 4 + c] *= 4;
    });

    // HDR: the scene at −2, 0 and +2 stops, each clipped at white, the bright one moved.
    struct Bracket {
        float gain;
        double dx, dy;
    };
    // With the factor 4 applied at writing, the files hold the base times 1, 4 and 16, while the
    // scene is the base times 4. A base value of 0.5 (scene 2.0) stays 0.5 in the first file and
    // clips to 1 in the other two, so that highlight can come from the first alone.
    const Bracket brackets[] = {{0.25f, 0, 0}, {1, 0, 0}, {4, 3, 2}};
    std::vector<QUrl> frames;
    for (int i = 0; i < 3; ++i) {
        const fs::path file = folder / ("bracket-" + std::to_string(i) + ".tif");
        try {
            Merge::writeLinearTIFF(timesClamped(movedClamped(base, brackets[i].dx, brackets[i].dy), 4 * brackets[i].gain),
                                   file);
        } catch (const std::exception&) {
            // The merge of a missing frame fails and says so.
        }
        frames.push_back(urlOfMerge(file));
    }
    const fs::path hdrFile = folder / "merged-HDR.tif";
    try {
        Merge::hdr(frames, true, hdrFile, {});
        const Image merged = Decoding::decode(urlOfMerge(hdrFile), std::nullopt, DecodeKey{});
        const Merge::Floats M = Merge::floats(merged), S = Merge::floats(scene);
        const std::size_t n = std::min(M.px.size(), S.px.size());
        int bright = 0;
        float largest = 0;
        std::vector<double> errors;
        for (std::size_t j = 0; j < n; j += 28) {
            const float s = S.px[j + 1], v = M.px[j + 1];
            if (s > 1) ++bright;
            largest = std::max(largest, v);
            // A difference of logarithms is a relative error: a merged value 5 % too high gives
            // about 0.05 in dark and bright parts alike. Scene values up to 0.02 are left out, as
            // the 0.001 offset and tiny absolute errors would weigh too much there.
            if (s > 0.02f) errors.push_back(std::abs(std::log(std::max(v, 0.0f) + 0.001) - std::log(s + 0.001)));
        }
        std::sort(errors.begin(), errors.end());
        // The median is not swayed by a minority of bad samples, such as those near the border
        // where the moved frame only repeats its edge. Having no samples gives 1, which fails the
        // check below.
        const double median = errors.empty() ? 1 : errors[errors.size() / 2];
        check(SourceInfo::read(urlOfMerge(hdrFile)).isHDR, "an HDR merge is a floating-point file that edits like a RAW");
        check(largest > 2 && bright > 100, format("HDR keeps highlights the middle frame lost (up to %.1f\u00d7 white)", largest));
        check(median < 0.05, format("HDR merge matches the scene (median error %.1f%%)", 100 * median));
    } catch (const std::exception& e) {
        print(std::string("FAIL  HDR merge: ") + e.what());
        ++failures;
    }

    // Panorama: three crops across the scene, each overlapping the next by a fifth of it.
    struct Piece {
        double left, bottom;
    };
    // With a width of 0.46 the crops span 0 to 0.46, 0.27 to 0.73 and 0.54 to 1. The differing
    // bottoms make the stitch find a vertical shift as well.
    const Piece pieces[] = {{0, 0.08}, {0.27, 0.10}, {0.54, 0.07}};
    std::vector<QUrl> crops;
    for (int i = 0; i < 3; ++i) {
        // Fractions from the lower-left corner, rounded outwards to whole pixels.
        const int x0 = int(std::floor(pieces[i].left * W)), x1 = int(std::ceil((pieces[i].left + 0.46) * W));
        // Image rows count from the top, so the bottom fraction is turned over. For the first crop
        // and H = 801, y0 = floor(80.1) = 80 and y1 = ceil(736.92) = 737.
        const int y0 = int(std::floor(H - (pieces[i].bottom + 0.82) * H)), y1 = int(std::ceil(H - pieces[i].bottom * H));
        const fs::path file = folder / ("pano-" + std::to_string(i) + ".tif");
        try {
            Merge::writeLinearTIFF(crop(base, {x0, y0, x1 - x0, y1 - y0}), file);
        } catch (const std::exception&) {
        }
        crops.push_back(urlOfMerge(file));
    }
    Image pano;
    try {
        const fs::path panoFile = folder / "merged-Pano.tif";
        Merge::panorama(crops, panoFile, {});
        pano = Decoding::decode(urlOfMerge(panoFile), std::nullopt, DecodeKey{});
    } catch (const std::exception& e) {
        print(std::string("FAIL  panorama: ") + e.what());
        ++failures;
        return;
    }
    const int pw = pano.width(), ph = pano.height();
    check(pw > 0.9 * W && ph > 0.7 * H, "the panorama is as wide as the scene (" + std::to_string(pw) + " \u00d7 " +
                                            std::to_string(ph) + " of " + std::to_string(W) + " \u00d7 " +
                                            std::to_string(H) + ")");
    // Both pictures get the same blur, so slight softness or a shift of part of a pixel from the
    // stitching weighs less in the score.
    const Merge::Floats P = Merge::floats(gaussianBlur(pano, 1.2)), B = Merge::floats(gaussianBlur(base, 1.2));
    const std::vector<float> lp = logGreen(P), lb = logGreen(B);
    // The mean log difference over a grid of points `step` apart, the panorama laid at (dx, dy).
    auto score = [&](int dx, int dy, int step) {
        double sum = 0;
        int count = 0;
        for (int y = 8; y < P.h - 8; y += step)
            for (int x = 8; x < P.w - 8; x += step) {
                // Only the far edges are tested, so dx and dy must not be negative. If no point
                // falls inside the scene the result is -1, which the search below passes over.
                if (x + dx >= B.w || y + dy >= B.h) continue;
                sum += std::abs(lp[std::size_t(y) * P.w + x] - lb[std::size_t(y + dy) * B.w + x + dx]);
                ++count;
            }
        return count ? sum / count : -1.0;
    };
    double best = 1e300;
    int bx = 0, by = 0;
    // Tries each whole-pixel offset that keeps the panorama inside the scene. For a scene of 1200
    // × 800 and a panorama of 1190 × 640 that is 11 × 161 = 1771 offsets, which is why the grid is
    // as coarse as 23 here and the winner is scored again at 3. A panorama larger than the scene
    // is still tried at 0.
    for (int dy = 0; dy <= std::max(B.h - P.h, 0); ++dy)
        for (int dx = 0; dx <= std::max(B.w - P.w, 0); ++dx) {
            const double s = score(dx, dy, 23);
            if (s >= 0 && s < best) best = s, bx = dx, by = dy;
        }
    const double fine = std::max(score(bx, by, 3), 0.0);
    check(fine < 0.06, format("the stitched panorama matches the scene (%.3f)", fine));
    if (const auto out = value("--out")) {
        WriteOptions o;
        o.format = ImageFormat::png;
        o.colourSpace = ColourSpace::displayP3;
        try {
            writeImage(Decoding::scaled(pano, 1400), fs::path(*out) / "pano.png", o);
        } catch (const std::exception&) {
        }
    }
}

void SelfTest::focusStackTests(const Engine&) {
    constexpr int w = 900, h = 600;
    std::vector<float> noise(std::size_t(w) * h * 4);
    std::uint64_t state = 3;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits divided by 2^24 give 0 to just under 1, which becomes 0.15 to 0.85 and
        // stays clear of black and white. The fixed start value makes the texture the same on each
        // run.
        const float g = float(state >> 40) * (1.0f / 16777216.0f) * 0.7f + 0.15f;
        noise[i * 4] = noise[i * 4 + 1] = noise[i * 4 + 2] = g;
        noise[i * 4 + 3] = 1;
    }
    const Image S = gaussianBlur(Image::fromPixels({w, h}, std::move(noise)), 0.6).flattened();
    const Image soft = gaussianBlur(S, 4, EdgeMode::clamp).flattened();
    // Starts from the pixels of the right image and overwrites the first 450 columns of each row
    // with the left one. left.data() is read as plain rows of w pixels, so pass flattened images
    // of exactly w × h.
    auto halves = [&](const Image& left, const Image& right) {
        std::vector<float> px = right.readBack();
        const float* l = left.data();
        for (int y = 0; y < h; ++y)
            std::copy_n(l + std::size_t(y) * w * 4, std::size_t(w / 2) * 4, px.data() + std::size_t(y) * w * 4);
        return Image::fromPixels({w, h}, std::move(px));
    };
    const Image A = halves(S, soft);
    // Frame B: enlarged by 1.5 % about the centre and moved 3 px right and 2 px down.
    // Resampled as the merges resample, so its own sharp half keeps its detail.
    const Affine grow = Affine::translation(453, 302).after(Affine::scale(1.015, 1.015)).after(Affine::translation(-450, -300));
    const Affine back = grow.inverted();
    Homography toSource;
    // The map runs from a point of the result back to its source, hence the inverse. The last row
    // 0, 0, 1 means no perspective.
    toSource.m = {back.a, back.b, back.tx, back.c, back.d, back.ty, 0, 0, 1};
    const Image B = Merge::resampled(halves(soft, S), toSource, {w, h}, true);
    Image stacked;
    try {
        stacked = FocusStack::stack({A, B}, 4, {}).render();
    } catch (const std::exception&) {
        print("FAIL  focus stack: merge");
        ++failures;
        return;
    }
    // The root-mean-square step between neighbours along rows, of red.
    auto detail = [](const Image& image, RectI r) {
        const Image part = crop(image, r).flattened();
        const int pw = part.width(), ph = part.height();
        double sum = 0;
        int count = 0;
        for (int y = 1; y < ph; ++y)
            for (int x = 1; x < pw; ++x) {
                const float d = part.data()[(std::size_t(y) * pw + x) * 4] - part.data()[(std::size_t(y) * pw + x - 1) * 4];
                sum += double(d) * d;
                ++count;
            }
        return float(std::sqrt(sum / std::max(count, 1)));
    };
    const float reference = detail(S, {200, 240, 120, 120});
    const int sw = stacked.width(), midY = stacked.height() / 2;
    // Placed by fractions, since the stack may come out at another size than its frames. At 900
    // wide the patches start at 135 and 630, well clear of the seam at 450.
    const float left = detail(stacked, {int(0.15 * sw), midY - 60, 120, 120});
    const float right = detail(stacked, {int(0.7 * sw), midY - 60, 120, 120});
    // This patch lies in the blurred half of A. Were it sharp already, a sharp right half in the
    // stack would prove nothing.
    const float single = detail(A, {630, 240, 120, 120});
    check(left / reference > 0.75f && right / reference > 0.75f && single / reference < 0.5f,
          format("focus stack: both halves sharp (%.0f%% and %.0f%% of the sharp frame's detail; a single frame had %.0f%%)",
                 left / reference * 100, right / reference * 100, single / reference * 100));
}

}  // namespace k58
