#include "engine/decode.h"
#include "engine/film_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "colour/color_space.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

namespace k58::FilmCalibration {

namespace {

// Pixels read back sRGB-encoded (premultiplied), as the rest of this file samples them.
std::vector<float> renderSRGB(const Image& image) { return Offscreen::inSpace(image, PixelSpace::sRGB).readBack(); }

// One premultiplied working pixel sRGB-encoded, premultiplied again (as renderSRGB gives it).
Vec3 srgbOf(const float* px) {
    const float a = px[3];
    if (!(a > 0)) return {0, 0, 0};
    const Vec3 e = CS::toEncodedFast(Vec3{px[0] / a, px[1] / a, px[2] / a});
    return {e[0] * a, e[1] * a, e[2] * a};
}

// Mean and population standard deviation, for z-scores; a flat set (sd below 0.000001)
// is only centred.
struct Moments {
    double mean = 0;
    double sd = 1;
    double z(double v) const { return (v - mean) / sd; }
};

template <class F>
Moments momentsOf(std::size_t count, const F& value) {
    Moments m;
    if (count == 0) return m;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += value(i);
    m.mean = sum / double(count);
    double var = 0;
    for (std::size_t i = 0; i < count; ++i) var += (value(i) - m.mean) * (value(i) - m.mean);
    m.sd = std::sqrt(var / double(count));
    if (m.sd < 0.000001) m.sd = 1;
    return m;
}

// The scales of a search, from `from` in steps of `step` up to `to` (a hair's tolerance, so
// the last one is not lost to rounding).
std::vector<double> scaleSteps(double from, double to, double step) {
    std::vector<double> out;
    for (int i = 0;; ++i) {
        const double s = from + step * i;
        if (s > to + 1e-9) break;
        out.push_back(s);
    }
    return out;
}

struct Candidate {
    Placement at;
    double scale = 0;
    bool placed = false;
};

// The strictly best of candidates in their order: ties keep the earlier.
Candidate bestOf(const std::vector<Candidate>& candidates, Candidate best) {
    for (const Candidate& c : candidates)
        if (c.placed && c.at.score > best.at.score) best = c;
    return best;
}

bool debugging() { return std::getenv("QUILLFERN_DEBUG") != nullptr; }

std::string text(const Rect& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return buf;
}

// ---- registration ----

using Mat33 = cv::Matx33d;

Mat33 shift(double d) { return Mat33(1, 0, d, 0, 1, d, 0, 0, 1); }
Mat33 scaling(double s) { return Mat33(s, 0, 0, 0, s, 0, 0, 0, 1); }

// The grey picture registration works on: luma, blurred, sRGB-encoded, one float a pixel.
cv::Mat greyOf(const Image& image) {
    const Image blurred = gaussianBlur(image, 1.2, EdgeMode::clamp).flattened();
    cv::Mat grey(image.height(), image.width(), CV_32F);
    const float* px = blurred.data();
    for (int y = 0; y < image.height(); ++y) {
        float* row = grey.ptr<float>(y);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            const double l = CS::lumaSRGB[0] * px[0] + CS::lumaSRGB[1] * px[1] + CS::lumaSRGB[2] * px[2];
            row[x] = float(CS::toEncoded(std::clamp(l, 0.0, 1.0)));
        }
    }
    return grey;
}

cv::Mat reduced(const cv::Mat& grey, double s) {
    if (s >= 1) return grey;
    cv::Mat out;
    const cv::Size size(std::max(1, int(std::lround(grey.cols * s))), std::max(1, int(std::lround(grey.rows * s))));
    cv::resize(grey, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace

EdgeMap edgeMap(const Image& image, int width, std::optional<int> height) {
    EdgeMap map;
    if (image.empty() || width <= 0) return map;
    const double sx = double(width) / image.width();
    const int h = height ? *height : std::max(int(std::lround(sx * image.height())), 4);
    if (h <= 0) return map;
    const double sy = double(h) / image.height();
    const Image blurred = gaussianBlur(image, 0.7 / std::min(sx, sy), EdgeMode::clamp);
    const Image scaled = warpAffine(blurred, Affine::scale(sx, sy), Extent{width, h}, EdgeMode::clamp).flattened();

    // The luma of the sRGB-encoded pixels, read straight from the scaled picture.
    const int w = width;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<float> lum(count);
    const float* px = scaled.data();
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        const Vec3 encoded = srgbOf(px);
        lum[i] = float(std::max(0.0, luma(encoded[0], encoded[1], encoded[2])));
    }
    // The gradient (0 on the border) goes straight into the map, then both parts are
    // z-scored and mixed, and the mix z-scored again.
    map.values.assign(count, 0.0f);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float gx = lum[i + 1] - lum[i - 1], gy = lum[i + w] - lum[i - w];
            map.values[i] = std::sqrt(gx * gx + gy * gy);
        }
    const Moments grad = momentsOf(count, [&](std::size_t i) { return double(map.values[i]); });
    const Moments root = momentsOf(count, [&](std::size_t i) { return std::sqrt(double(lum[i])); });
    for (std::size_t i = 0; i < count; ++i)
        map.values[i] = float(0.6 * grad.z(map.values[i]) + 0.4 * root.z(std::sqrt(double(lum[i]))));
    const Moments mix = momentsOf(count, [&](std::size_t i) { return double(map.values[i]); });
    for (float& v : map.values) v = float(mix.z(v));
    map.width = w;
    map.height = h;
    return map;
}

namespace {

// Summed-area tables of a map and of its squares: each window's mean and variance at once.
struct WindowTables {
    std::size_t stride = 0;
    std::vector<double> sum, sum2;

    explicit WindowTables(const EdgeMap& map) : stride(std::size_t(map.width) + 1) {
        sum.assign(stride * (std::size_t(map.height) + 1), 0.0);
        sum2.assign(sum.size(), 0.0);
        for (int y = 0; y < map.height; ++y) {
            double row = 0, row2 = 0;
            for (int x = 0; x < map.width; ++x) {
                const double v = map.values[std::size_t(y) * map.width + x];
                row += v;
                row2 += v * v;
                sum[(y + 1) * stride + x + 1] = sum[y * stride + x + 1] + row;
                sum2[(y + 1) * stride + x + 1] = sum2[y * stride + x + 1] + row2;
            }
        }
    }
    double window(const std::vector<double>& t, int x, int y, int w, int h) const {
        return t[(y + h) * stride + x + w] - t[y * stride + x + w] - t[(y + h) * stride + x] + t[y * stride + x];
    }
};

bool wellFormed(const EdgeMap& m) {
    return m.width > 0 && m.height > 0 && m.values.size() == std::size_t(m.width) * std::size_t(m.height);
}

// place() with the big map's tables made once for every template tried against it.
Placement placeWith(const EdgeMap& small, const EdgeMap& big, const WindowTables& tables,
                    std::optional<Around> around) {
    Placement best;
    const int w = small.width, h = small.height, bw = big.width, bh = big.height;
    if (!wellFormed(small) || !wellFormed(big) || w > bw || h > bh) return best;
    int x0 = 0, x1 = bw - w, y0 = 0, y1 = bh - h;
    if (around) {
        x0 = std::max(around->x - around->radius, 0);
        x1 = std::min(around->x + around->radius, bw - w);
        y0 = std::max(around->y - around->radius, 0);
        y1 = std::min(around->y + around->radius, bh - h);
    }
    if (x0 > x1 || y0 > y1) return best;

    // The correlation sums of every position at once, by one template match (in float).
    const cv::Mat bigMat(bh, bw, CV_32F, const_cast<float*>(big.values.data()));
    const cv::Mat smallMat(h, w, CV_32F, const_cast<float*>(small.values.data()));
    cv::Mat sums;
    cv::matchTemplate(bigMat(cv::Rect(x0, y0, x1 - x0 + w, y1 - y0 + h)), smallMat, sums, cv::TM_CCORR);

    const double n = double(w) * h;
    for (int y = y0; y <= y1; ++y) {
        const float* row = sums.ptr<float>(y - y0);
        for (int x = x0; x <= x1; ++x) {
            const double mean = tables.window(tables.sum, x, y, w, h) / n;
            const double var = tables.window(tables.sum2, x, y, w, h) / n - mean * mean;
            const float score = float(double(row[x - x0]) / (std::sqrt(std::max(var, 1e-9)) * n));
            if (score > best.score) best = {x, y, score};  // ties keep the first in scan order
        }
    }
    return best;
}

}  // namespace

Placement place(const EdgeMap& small, const EdgeMap& big, std::optional<Around> around) {
    if (!wellFormed(small) || !wellFormed(big) || small.width > big.width || small.height > big.height) return {};
    return placeWith(small, big, WindowTables(big), around);
}

Match coarseMatch(const Image& big, const Image& small) {
    Match result;
    if (big.empty() || small.empty()) return result;
    const double aspect = double(small.height()) / small.width();

    // Coarse: every position, 28 scales of the big image's width.
    const EdgeMap coarse = edgeMap(big, 160);
    const WindowTables coarseTables(coarse);
    const std::vector<double> scales = scaleSteps(0.45, 1.0001, 0.02);
    std::vector<Candidate> found(scales.size());
    parallelFor(scales.size(), [&](std::size_t i) {
        const int w = int(std::lround(160 * scales[i]));
        const int h = int(std::lround(aspect * w));
        if (w < 16 || h < 10 || w > coarse.width || h > coarse.height) return;
        found[i] = {placeWith(edgeMap(small, w, h), coarse, coarseTables, std::nullopt), scales[i], true};
    });
    const Candidate first = bestOf(found, Candidate{});
    if (!first.placed) return result;

    // Fine: 400 columns, within 8 of the coarse position and 0.03 of its scale.
    const EdgeMap fine = edgeMap(big, 400);
    const WindowTables fineTables(fine);
    const int cx = int(first.at.x * 2.5), cy = int(first.at.y * 2.5);
    const std::vector<double> near = scaleSteps(first.scale - 0.03, first.scale + 0.03, 0.006);
    std::vector<Candidate> refined(near.size());
    parallelFor(near.size(), [&](std::size_t i) {
        const int w = int(std::lround(400 * near[i]));
        const int h = int(std::lround(aspect * w));
        if (w < 16 || w > fine.width || h > fine.height) return;
        refined[i] = {placeWith(edgeMap(small, w, h), fine, fineTables, Around{cx, cy, 8}), near[i], true};
    });
    const Candidate best = bestOf(refined, Candidate{{cx, cy, -1}, first.scale, false});
    const double t = best.scale;
    result.rect = {{double(best.at.x) / fine.width, double(best.at.y) / fine.height},
                   {400 * t / fine.width, aspect * 400 * t / fine.height}};
    result.score = best.placed ? best.at.score : -1;
    return result;
}

Image cropResize(const Image& image, const Rect& rect, Extent size) {
    if (size.empty()) return Image();
    const double w = image.width(), h = image.height();
    // Whole pixels: the registration that follows takes up the fraction left over.
    const int x0 = std::clamp(int(std::lround(rect.origin.x * w)), 0, image.width());
    const int y0 = std::clamp(int(std::lround(rect.origin.y * h)), 0, image.height());
    const int x1 = std::clamp(int(std::lround((rect.origin.x + rect.size.width) * w)), 0, image.width());
    const int y1 = std::clamp(int(std::lround((rect.origin.y + rect.size.height) * h)), 0, image.height());
    const Image part = crop(image, RectI{x0, y0, x1 - x0, y1 - y0});
    if (part.empty()) return Image::blank(size);
    return resampleLanczos(part, size);
}

std::optional<Image> homographic(const Image& film, const Image& digital) {
    if (film.empty() || digital.empty()) return std::nullopt;
    const cv::Mat filmGrey = greyOf(film), digitalGrey = greyOf(digital);

    // Coarse to fine, so the search starts near and each level costs little. `warp` maps
    // photo positions to film positions, in our pixel coordinates (centres on halves).
    Mat33 warp = Mat33::eye();
    const double longEdge = std::max(digital.width(), digital.height());
    // Two small levels are enough: ECC places to a tenth of a pixel, so a warp found at
    // 256 pixels is within half a pixel at 1024, well inside the sampling's 2.5-pixel blur.
    for (double level : {128.0, 256.0}) {
        const double s = std::min(1.0, level / longEdge);
        const cv::Mat d = reduced(digitalGrey, s), f = reduced(filmGrey, s);
        if (d.cols < 16 || d.rows < 16 || f.cols < 16 || f.rows < 16) continue;
        const Mat33 atLevel = scaling(s) * warp * scaling(1 / s);
        cv::Mat cvWarp(shift(-0.5) * atLevel * shift(0.5));
        cvWarp.convertTo(cvWarp, CV_32F);
        cv::findTransformECC(d, f, cvWarp, cv::MOTION_HOMOGRAPHY,
                             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 40, 1e-5), cv::noArray(),
                             5);
        cv::Mat back;
        cvWarp.convertTo(back, CV_64F);
        warp = scaling(1 / s) * (shift(0.5) * Mat33(back.ptr<double>()) * shift(-0.5)) * scaling(s);
        if (s >= 1) break;
    }
    const Mat33 toPhoto = warp.inv();
    Homography map;
    for (int i = 0; i < 9; ++i) {
        map.m[std::size_t(i)] = toPhoto.val[i] / toPhoto.val[8];
        if (!std::isfinite(map.m[std::size_t(i)])) return std::nullopt;
    }
    return warpPerspective(film, map, digital.extent(), EdgeMode::transparent);
}

float agreement(const Image& digital, const Image& film) {
    const EdgeMap a = edgeMap(digital, 256);
    const float grey = float(CS::toLinear(0.5));
    const Image over = sourceOver(film, Image::constant(digital.extent(), grey, grey, grey, 1));
    const EdgeMap b = edgeMap(over, 256, a.height);
    if (a.values.empty()) return 0;
    double sum = 0;
    const std::size_t n = std::min(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < n; ++i) sum += double(a.values[i]) * b.values[i];
    return float(sum / double(a.values.size()));
}

std::vector<ColourPair> samplePairs(const Image& digital, const Image& film) {
    const int w = digital.width(), h = digital.height();
    if (w < 9 || h < 9) return {};
    const std::vector<float> d = renderSRGB(gaussianBlur(digital, 2.5, EdgeMode::clamp));
    // Laid over transparency of the photo's size, so places the film misses have alpha 0.
    const std::vector<float> f = renderSRGB(gaussianBlur(sourceOver(film, Image::blank(digital.extent())), 2.5));

    auto at = [&](const std::vector<float>& px, int x, int y) { return &px[(std::size_t(y) * w + x) * 4]; };
    auto distance = [](const float* p, const float* q) {
        const double r = p[0] - q[0], g = p[1] - q[1], b = p[2] - q[2];
        return std::sqrt(r * r + g * g + b * b);
    };
    struct Sample {
        double texture;
        ColourPair pair;
    };
    std::vector<Sample> samples;
    for (int y = 4; y < h - 4; y += 3)
        for (int x = 4; x < w - 4; x += 3) {
            const float* fp = at(f, x, y);
            const float alpha = fp[3];
            if (!(alpha > 0.995f)) continue;
            const float* dp = at(d, x, y);
            if (!(std::max({dp[0], dp[1], dp[2]}) < 0.985f && std::min({dp[0], dp[1], dp[2]}) > 0.01f)) continue;
            const Vec3 fc{fp[0] / alpha, fp[1] / alpha, fp[2] / alpha};
            if (!(std::max({fc[0], fc[1], fc[2]}) < 0.985 && std::min({fc[0], fc[1], fc[2]}) > 0.005)) continue;
            const double texture =
                distance(at(d, x + 3, y), at(d, x - 3, y)) + distance(at(d, x, y + 3), at(d, x, y - 3));
            samples.push_back({texture, {{dp[0], dp[1], dp[2]}, fc}});
        }
    if (samples.empty()) return {};

    // The flattest 65 % (with ties), in grid order.
    std::vector<double> textures;
    textures.reserve(samples.size());
    for (const Sample& s : samples) textures.push_back(s.texture);
    std::sort(textures.begin(), textures.end());
    const double threshold = textures[std::min(textures.size() - 1, std::size_t(0.65 * double(textures.size())))];

    // Spread over the colour space: at most 30 pairs in each cell of a 12³ grid.
    std::vector<int> bucket(12 * 12 * 12, 0);
    std::vector<ColourPair> out;
    for (const Sample& s : samples) {
        if (s.texture > threshold) continue;
        const Vec3& c = s.pair.digital;
        const int cell = int(11.99 * c[0]) * 144 + int(11.99 * c[1]) * 12 + int(11.99 * c[2]);
        if (bucket[std::size_t(cell)] >= 30) continue;
        ++bucket[std::size_t(cell)];
        out.push_back(s.pair);
    }
    return out;
}

AlignedPair alignPair(const Image& digitalIn, const Image& filmIn) {
    Image digital = digitalIn, film = filmIn;
    const Match filmInDigital = coarseMatch(digital, film);  // the scan shows part of the photo
    const Match digitalInFilm = coarseMatch(film, digital);  // the photo shows part of the scan
    float score;
    if (digitalInFilm.score > filmInDigital.score) {
        film = cropResize(film, digitalInFilm.rect, digital.extent());
        score = digitalInFilm.score;
    } else {
        digital = cropResize(digital, filmInDigital.rect, film.extent());
        score = filmInDigital.score;
    }
    if (debugging()) {
        std::printf("film in digital: %s score %g; digital in film: %s score %g\n", text(filmInDigital.rect).c_str(),
                    double(filmInDigital.score), text(digitalInFilm.rect).c_str(), double(digitalInFilm.score));
        std::fflush(stdout);
    }
    film = crop(film, RectI{0, 0, digital.width(), digital.height()});

    // Registration is only an improvement: a warp that makes the structure agree less
    // (or a registration that fails) leaves the film as the search placed it.
    try {
        if (auto warped = homographic(film, digital)) {
            if (agreement(digital, *warped) > agreement(digital, film)) film = std::move(*warped);
        }
    } catch (const std::exception&) {
    }
    return {digital, film, score > 0.2f};
}

std::vector<ColourPair> alignedPairs(const Image& digital, const Image& film) {
    const AlignedPair aligned = alignPair(Decoding::scaled(digital, work), Decoding::scaled(film, work));
    if (const char* dir = std::getenv("QUILLFERN_DEBUG_DIR"); dir && *dir) {
        // Debug pictures only: a folder that cannot be written is no reason to stop.
        const WriteOptions png{ImageFormat::png, ColourSpace::sRGB, 1.0, {}};
        try {
            writeImage(aligned.digital, std::filesystem::path(dir) / "digital.png", png);
            const Image black = Image::constant(aligned.digital.extent(), 0, 0, 0, 1);
            writeImage(sourceOver(aligned.film, black), std::filesystem::path(dir) / "film-aligned.png", png);
        } catch (const std::exception&) {
        }
    }
    if (!aligned.trusted) return {};
    return samplePairs(aligned.digital, aligned.film);
}

}  // namespace k58::FilmCalibration
