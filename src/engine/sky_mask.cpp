#include "engine/render_ops.h"
#include "engine/sky_mask.h"

#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"
#include "platform/vision.h"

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

// The rows that may hold a strong seed: the upper 60 per cent.
int seedRowsOf(int H) { return 6 * H / 10; }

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

namespace {

// What the pixel analysis found on the read-back: each pixel's colour, luma, scores and
// whether the two flood fills reached it.
struct Analysis {
    int W = 0, H = 0;
    std::vector<float> rgba, luma, sky, blue, bright;
    std::vector<unsigned char> inSky;
};

std::optional<Analysis> analyse(const Image& image) {
    auto px = Offscreen::pixels(image, kReadBack, PixelSpace::sRGB);
    if (!px || px->width <= 4 || px->height <= 4) return std::nullopt;
    Analysis a;
    a.W = px->width;
    a.H = px->height;
    a.rgba = std::move(px->rgba);
    const int W = a.W, H = a.H;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    const float* rgba = a.rgba.data();

    std::vector<float>& luma = a.luma;
    luma.resize(n);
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
    std::vector<float> seed(n);
    a.sky.resize(n);
    a.blue.resize(n);
    a.bright.resize(n);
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
            a.sky[k] = S;
            a.blue[k] = blue;
            a.bright[k] = bright;
            seed[k] = rowWeight * S * smooth;
        }
    }

    // Seeds in the top row, or anywhere in the upper 60 % with a strong score; then two
    // flood fills over the four neighbours (left, right, up, down), last in first out.
    std::vector<unsigned char>& inSky = a.inSky;
    inSky.assign(n, 0);
    std::vector<std::size_t> stack;
    const int seedRows = seedRowsOf(H);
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
    const auto& sky = a.sky;
    fill([&](std::size_t from, std::size_t j) { return sky[j] > 0.25f && std::fabs(luma[j] - luma[from]) < 0.035f; });
    return a;
}

// The 4-connected regions of the pixels `member` marks: one list of pixel indices each.
std::vector<std::vector<std::size_t>> regions(const std::vector<unsigned char>& member, int W, int H) {
    std::vector<std::vector<std::size_t>> out;
    std::vector<unsigned char> seen(member.size(), 0);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < member.size(); ++start) {
        if (!member[start] || seen[start]) continue;
        std::vector<std::size_t> region;
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t k = stack.back();
            stack.pop_back();
            region.push_back(k);
            const int x = int(k % std::size_t(W)), y = int(k / std::size_t(W));
            const std::array<std::array<int, 2>, 4> next{{{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
            for (const auto& p : next) {
                if (p[0] < 0 || p[0] >= W || p[1] < 0 || p[1] >= H) continue;
                const std::size_t j = std::size_t(p[1]) * std::size_t(W) + std::size_t(p[0]);
                if (!member[j] || seen[j]) continue;
                seen[j] = 1;
                stack.push_back(j);
            }
        }
        out.push_back(std::move(region));
    }
    return out;
}

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The least-squares slopes of the luma over a region, per frame height (dy, down) and per
// frame width (dx, right).
std::pair<double, double> lumaSlopes(const Analysis& a, const std::vector<std::size_t>& region) {
    // Normal equations of luma = c + dy·v + dx·u, u and v the fractions across and down.
    double s[3][3] = {}, r[3] = {};
    for (std::size_t k : region) {
        const double f[3] = {1, double(k / std::size_t(a.W)) / a.H, double(k % std::size_t(a.W)) / a.W};
        for (int i = 0; i < 3; ++i) {
            r[i] += f[i] * a.luma[k];
            for (int j = 0; j < 3; ++j) s[i][j] += f[i] * f[j];
        }
    }
    // Cramer's rule on the 3 × 3 system.
    const auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(s);
    if (!(std::fabs(d) > 1e-12)) return {0, 0};
    double slope[3];
    for (int c = 1; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == c ? r[i] : s[i][j];
        slope[c] = det(m) / d;
    }
    return {slope[1], slope[2]};
}

// Without a scene classifier the pixel analysis takes a white wall, the pale panels of a
// building and a studio backdrop for sky. Each region it found is kept only when it looks
// like sky: clear blue that reaches the top of the frame (and blue below it once there is
// such sky), bright neutral patches mostly surrounded by that blue (clouds), and bright
// neutral expanses that span the top of the frame, are not warm and brighten or darken
// towards the zenith more than across (an overcast sky). Returns how many pixels stay.
std::size_t keepSkyLike(Analysis& a, bool debug) {
    const int W = a.W, H = a.H;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    const int topRows = int(std::floor(0.02 * H)) + 1;
    std::vector<float> sat(n), maxChannel(n), warmth(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float R = a.rgba[4 * k], G = a.rgba[4 * k + 1], B = a.rgba[4 * k + 2];
        const float E = std::max({R, G, B}), e = std::min({R, G, B});
        maxChannel[k] = E;
        sat[k] = E > 0 ? (E - e) / E : 0;
        warmth[k] = (B - R) / std::max(E, 0.001f);
    }
    std::vector<unsigned char> isBlue(n, 0), isNeutral(n, 0), kept(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!a.inSky[k]) continue;
        if (a.blue[k] > 0 && a.blue[k] >= a.bright[k] && sat[k] >= 0.22f)
            isBlue[k] = 1;
        else
            isNeutral[k] = 1;
    }
    const auto values = [](const std::vector<float>& v, const std::vector<std::size_t>& region) {
        std::vector<float> out;
        out.reserve(region.size());
        for (std::size_t k : region) out.push_back(v[k]);
        return out;
    };
    const auto topRow = [&](const std::vector<std::size_t>& region) {
        std::size_t first = n;
        for (std::size_t k : region) first = std::min(first, k);
        return int(first / std::size_t(W));
    };
    const auto mark = [&](const std::vector<std::size_t>& region) {
        for (std::size_t k : region) kept[k] = 1;
    };

    bool clearSky = false;
    std::vector<const std::vector<std::size_t>*> below;
    const auto blueRegions = regions(isBlue, W, H);
    for (const auto& region : blueRegions) {
        if (region.size() < n / 400) continue;
        // Clear sky is a clear blue, not a navy jumper or a dark window.
        if (median(values(sat, region)) < 0.25f || median(values(maxChannel, region)) < 0.25f) continue;
        const int top = topRow(region);
        if (top < topRows) {
            mark(region);
            clearSky = true;
        } else if (top < seedRowsOf(H)) {
            below.push_back(&region);
        }
    }
    if (clearSky)
        for (const auto* region : below) mark(*region);
    const std::vector<unsigned char> blueSky = kept;

    for (const auto& region : regions(isNeutral, W, H)) {
        // Clouds: looking out of the region in the four directions, most of the sky met
        // within a few pixels is kept blue sky (a crisp cloud's rim may be left out).
        std::size_t ring = 0, blueRing = 0;
        for (std::size_t k : region) {
            const int x = int(k % std::size_t(W)), y = int(k / std::size_t(W));
            constexpr std::array<std::array<int, 2>, 4> directions{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
            for (const auto& d : directions) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || nx >= W || ny < 0 || ny >= H) continue;
                if (isNeutral[std::size_t(ny) * std::size_t(W) + std::size_t(nx)]) continue;  // inside the region
                ++ring;
                for (int step = 1; step <= 4; ++step) {
                    const int px = x + step * d[0], py = y + step * d[1];
                    if (px < 0 || px >= W || py < 0 || py >= H) break;
                    const std::size_t j = std::size_t(py) * std::size_t(W) + std::size_t(px);
                    if (blueSky[j]) {
                        ++blueRing;
                        break;
                    }
                    if (a.inSky[j]) break;
                }
            }
        }
        const float warm = median(values(warmth, region));
        if (ring > 0 && 2 * blueRing >= ring && warm >= -0.05f) {
            mark(region);
            continue;
        }
        if (region.size() < n / 150 || topRow(region) >= topRows) continue;
        std::vector<unsigned char> columns(std::size_t(W), 0);
        for (std::size_t k : region)
            if (int(k / std::size_t(W)) < topRows) columns[k % std::size_t(W)] = 1;
        const double span = double(std::count(columns.begin(), columns.end(), 1)) / W;
        const auto [dy, dx] = lumaSlopes(a, region);
        const bool overcast = span >= 0.25 && warm >= -0.03f && std::fabs(dy) >= 0.08 && std::fabs(dy) >= 1.5 * std::fabs(dx);
        if (debug)
            std::printf("sky region: %zu pixels, top span %.2f, warmth %+.3f, slopes down %+.2f across %+.2f: %s\n",
                        region.size(), span, double(warm), dy, dx, overcast ? "overcast sky" : "not sky");
        if (overcast) mark(region);
    }
    a.inSky = std::move(kept);
    return std::size_t(std::count(a.inSky.begin(), a.inSky.end(), 1));
}

// The mean luma step between horizontal neighbours that both lie in the region.
double texture(const Analysis& a, const std::vector<unsigned char>& member, const std::vector<std::size_t>& region) {
    double sum = 0;
    std::size_t pairs = 0;
    for (std::size_t k : region) {
        if (int(k % std::size_t(a.W)) + 1 >= a.W || !member[k + 1]) continue;
        sum += std::fabs(a.luma[k + 1] - a.luma[k]);
        ++pairs;
    }
    return pairs ? sum / double(pairs) : 0;
}

// What lies under the region's lower edge (its pixels whose neighbour below is outside it):
// the share of those pixels standing on a person's outline, and how much of the frame's width
// the rest spans (a horizon or a skyline).
struct LowerEdge {
    double onPerson = 0;
    double freeSpan = 0;
};
LowerEdge lowerEdge(const Analysis& a, const std::vector<unsigned char>& member, const std::vector<std::size_t>& region,
                    const std::vector<unsigned char>& person) {
    const int W = a.W, H = a.H;
    std::size_t edge = 0, onPerson = 0;
    std::vector<unsigned char> free(std::size_t(W), 0);
    for (std::size_t k : region) {
        const int x = int(k % std::size_t(W)), y = int(k / std::size_t(W));
        if (y + 1 >= H || member[k + std::size_t(W)]) continue;
        ++edge;
        // A person's outline is met within a few rows below the edge (the mask's own edge is soft).
        bool met = false;
        for (int d = 1; d <= 3 && y + d < H && !met; ++d) met = person[std::size_t(y + d) * std::size_t(W) + std::size_t(x)] != 0;
        if (met) ++onPerson;
        else free[std::size_t(x)] = 1;
    }
    if (edge == 0) return {};
    return {double(onPerson) / double(edge), double(std::count(free.begin(), free.end(), 1)) / W};
}

// The kept regions that are not sky after all. Cloth, foliage and other patterned blue are
// rough at this size where sky is smooth. A studio backdrop is smooth too, but it stands
// behind a person: its lower edge is mostly that person's outline and meets no horizon or
// skyline beside them, where sky seen behind a person still meets the ground or the
// buildings somewhere across the frame. People are looked for only when a region is left
// that needs them. Returns how many pixels stay.
std::size_t dropBackdrops(Analysis& a, const Image& photo, const PeopleFinder& people, bool debug) {
    const int W = a.W, H = a.H;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    std::optional<std::vector<unsigned char>> person;
    const auto personAt = [&]() -> const std::vector<unsigned char>& {
        if (person) return *person;
        person.emplace(n, 0);
        std::optional<Image> found;
        if (people) {
            try {
                found = people(photo);
            } catch (const std::exception&) {
                // Without the people finder the backdrop test has nothing to go on.
            }
        }
        if (found && !found->empty()) {
            const Image m = found->extent() == Extent{W, H} ? found->flattened() : resampleArea(*found, {W, H}).flattened();
            const float* px = m.data();
            for (std::size_t k = 0; k < n; ++k) (*person)[k] = px[4 * k] > 0.5f ? 1 : 0;
        }
        return *person;
    };
    std::vector<unsigned char> keep(n, 0);
    for (const auto& region : regions(a.inSky, W, H)) {
        const double rough = texture(a, a.inSky, region);
        bool sky = rough < 0.011;
        LowerEdge edge;
        if (sky) {
            edge = lowerEdge(a, a.inSky, region, personAt());
            sky = !(edge.onPerson >= 0.5 && edge.freeSpan < 0.25);
        }
        if (debug)
            std::printf("sky region: %zu pixels, texture %.4f, lower edge %.0f%% on a person, free across %.2f: %s\n",
                        region.size(), rough, 100 * edge.onPerson, edge.freeSpan, sky ? "sky" : "not sky");
        if (sky)
            for (std::size_t k : region) keep[k] = 1;
    }
    a.inSky = std::move(keep);
    return std::size_t(std::count(a.inSky.begin(), a.inSky.end(), 1));
}

std::optional<Image> finish(const Analysis& a, std::size_t kept, const Image* subjects) {
    const int W = a.W, H = a.H;
    const std::size_t n = std::size_t(W) * std::size_t(H);
    if (std::getenv("QUILLFERN_DEBUG")) std::printf("sky: %dx%d, kept %zu\n", W, H, kept);
    if (kept <= n / 150) return std::nullopt;

    std::vector<unsigned char> bytes(n, 0);
    for (std::size_t k = 0; k < n; ++k)
        if (a.inSky[k]) bytes[k] = (unsigned char)(std::floor(255 * std::min(a.sky[k] + 0.45f, 1.0f)));
    Image mask = gaussianBlur(greyOfBytes(bytes, W, H), 0.7, EdgeMode::clamp);
    if (subjects && !subjects->empty()) mask = withoutSubjects(mask, *subjects);
    writeDebugMask(mask);
    return mask;
}

}  // namespace

std::optional<Image> peopleForSky(const Image& photo) {
    if (photo.empty()) return std::nullopt;
    const Image small = std::max(photo.width(), photo.height()) > 512
                            ? resampleArea(photo, fitLongEdge(photo.extent(), 512))
                            : photo;
    const auto faces = vision::findFaces(small, vision::FaceDetail::boxes);
    if (!faces || faces->empty()) return std::nullopt;
    return vision::peopleMask(small, &*faces);
}

std::optional<Image> skyMask(const Image& image, const Image* subjects) { return skyMask(image, subjects, peopleForSky); }

std::optional<Image> skyMask(const Image& image, const Image* subjects, const PeopleFinder& people) {
    if (!hasSky(image)) return std::nullopt;
    auto a = analyse(image);
    if (!a) return std::nullopt;
    const bool debug = std::getenv("QUILLFERN_DEBUG") != nullptr;
    if (keepSkyLike(*a, debug) == 0) return finish(*a, 0, subjects);
    return finish(*a, dropBackdrops(*a, image, people, debug), subjects);
}

std::optional<Image> findSky(const Image& image, const Image* subjects) {
    const auto a = analyse(image);
    if (!a) return std::nullopt;
    return finish(*a, std::size_t(std::count(a->inSky.begin(), a->inSky.end(), 1)), subjects);
}

}  // namespace k58
