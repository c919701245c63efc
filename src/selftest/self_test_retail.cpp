// The retail, lint, garment and cut-out checks of the self-test.
#include "selftest/retail_checks.h"

#include "colour/color_space.h"
#include "engine/spot_retouch.h"
#include "platform/image.h"
#include "retail/colourway.h"
#include "retail/ghost.h"
#include "retail/lint.h"
#include "retail/retail_files.h"
#include "retail/retail_render.h"
#include "selftest/self_test.h"
#include "edit/edit_store.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/photos_model.h"
#include "model/retail_model.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace k58::retailcheck {

namespace {

using C = SelfTest;

// The pictures' noise: one draw a pixel, in row order.
struct Draws {
    std::uint64_t state;
    float next() {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. The top 24 bits
        // become a fraction in [0, 1) that a float holds exactly.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(double(state >> 40) * std::ldexp(1.0, -24));
    }
};

// Calls paint for each pixel in row order, taking one draw even where paint ignores it, so the
// noise at a pixel depends only on the seed, the width and its position. The buffer starts at 1,
// so a painter that writes nothing leaves opaque white, and one that writes three values leaves
// alpha at 1.
Image drawn(int w, int h, std::uint64_t seed, const std::function<void(int x, int y, float u, float* rgb)>& paint) {
    std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
    Draws d{seed};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) paint(x, y, d.next(), &px[(std::size_t(y) * w + x) * 4]);
    return Image::fromPixels({w, h}, std::move(px));
}

// Encodes a linear value with the sRGB curve and rounds it to 8 bits, so the checks can speak of
// RGB values: 0.62 gives 206, and from about 0.9956 upwards the answer is 255.
int eightBit(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    return int(std::lround((v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055) * 255));
}

// Each rectangle is first row, last row, first column, last column, all inclusive. A later one
// paints over an earlier one, and colours needs an entry for each rectangle since both share the
// index.
Image boxes(int w, int h, const std::vector<std::array<int, 4>>& rects, const std::vector<std::array<float, 3>>& colours,
            std::array<float, 3> ground) {
    return drawn(w, h, 1, [&](int x, int y, float, float* p) {
        p[0] = ground[0], p[1] = ground[1], p[2] = ground[2];
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (y >= rects[i][0] && y <= rects[i][1] && x >= rects[i][2] && x <= rects[i][3])
                p[0] = colours[i][0], p[1] = colours[i][1], p[2] = colours[i][2];
    });
}

// Draws one product, prepares it once and renders it under two specs, so the runs with and without
// shadow differ only in keepShadow. The measurements chain: the box found in the first render
// gives the row where the floor is read in both.
void retail() {
    // A navy product on grey paper that darkens into a soft shadow under it.
    const Image picture = drawn(1600, 1200, 7, [](int x, int y, float u, float* p) {
        if (x >= 450 && x <= 949 && y >= 200 && y <= 899) {
            p[0] = 0.04f, p[1] = 0.05f, p[2] = 0.12f;
            return;
        }
        const float dx = float(x - 700), dy = float(y - 930) / 38;
        // Darkest at (700, 930), 31 rows below the product, where the factor 0.86 takes 0.62 to
        // about 0.53; it fades over 38 rows and 330 columns.
        const float v = (0.62f + 0.01f * (u - 0.5f)) * (1 - 0.14f * std::exp(-(dy * dy + (dx / 330) * (dx / 330))));
        p[0] = p[1] = p[2] = v;
    });
    const RetailerSpec& spec = RetailerSpec::builtIns()[0];
    Retail::Prepared prepared;
    Image out;
    try {
        prepared = Retail::prepare(picture);
        out = Retail::render(prepared, spec).flattened();
    } catch (...) {
        C::check(false, "retail: render");
        return;
    }
    const int w = out.width(), h = out.height();
    if (w <= 0 || h <= 0) {
        C::check(false, "retail: render");
        return;
    }
    bool white = w == 2000 && h == 2000;
    for (auto [x, y] : {std::pair{8, 8}, {w - 9, 8}, {8, h - 9}, {w - 9, h - 9}})
        for (int c = 0; c < 3; ++c) white = white && eightBit(out.pixel(x, y)[std::size_t(c)]) == 255;
    C::check(white, "retail: " + spec.name + " is 2000 \u00D7 2000 with a pure white background (RGB 255)");
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const auto p = out.pixel(x, y);
            // The product's drawn colour encodes to 56, 63 and 97, a sum of 216, while the
            // shadow's darkest grey sums to about 579, so 269 tells product from shadow. With no
            // product pixel at all, bottom stays -1, and the checks below test for that.
            if (eightBit(p[0]) + eightBit(p[1]) + eightBit(p[2]) > 269) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // Measured on height alone: top 150 and bottom 1850 give 0.85.
    const double fill = (bottom - top) / 2000.0, cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    C::check(bottom >= 0 && std::abs(fill - spec.fill) < 0.03 && std::abs(cy - 1000) < 20 && std::abs(cx - 1000) < 20,
             C::format("retail: the product fills %.0f%% of the frame (asked %.0f%%), centred (%.0f, %.0f)",
                       (bottom - top) / 20.0, spec.fill * 100, cx, cy));
    const int sy = std::min(bottom + 14, h - 1);
    // Read 14 rows below the product, where it must be darker than white yet far lighter than the
    // product. -1 falls outside the range, so a render with no product fails.
    const int shadow = bottom >= 0 ? eightBit(out.pixel(int(cx), sy)[0]) : -1;
    C::check(shadow >= 151 && shadow <= 251, "retail: the shadow under the product is kept (" + std::to_string(shadow) + ")");
    RetailerSpec plain = spec;
    plain.keepShadow = false;
    const Image floor = Retail::render(prepared, plain).flattened();
    C::check(bottom >= 0 && floor.pixel(1000, sy)[0] > 0.995f, "retail: without the shadow the floor is white too");
    RetailerSpec named = newRetailerSpec();
    named.naming = "{sku}_{colourway}_{angle}";
    // The template has no counter and the expected name has no extension, so neither DSC1 nor the
    // 1 passed last may show up.
    const std::string name = Retail::fileName(named, "/shoot/DSC1.ARW", ShotNames{"AB1", "Navy", "front"}, 1);
    C::check(name == "AB1_Navy_front", "retail: file names from the shot list (" + name + ")");
}

void lint() {
    const int centres[4][2] = {{300, 300}, {900, 200}, {1200, 800}, {500, 900}};
    const Image fabric = drawn(1600, 1200, 11, [&](int x, int y, float u, float* p) {
        const float s = 1 + 0.08f * (u - 0.5f);
        p[0] = 0.30f * s, p[1] = 0.26f * s, p[2] = 0.22f * s;
        // A squared distance of at most 6 makes each speck 21 pixels, 5 across at its widest.
        for (const auto& c : centres)
            if ((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) <= 6) p[0] = p[1] = p[2] = 0.85f;
        if (x >= 1000 && x <= 1002 && y >= 400 && y <= 415) p[0] = p[1] = p[2] = 0.02f;
    });
    const auto found = Lint::find(fabric, std::nullopt, Lint::maxCandidates);
    int specks = 0;
    // Counts the centres that have a candidate nearby, not the candidates, so two hits on one
    // speck count once. The tolerance of 0.01 is 16 pixels across and 12 down.
    for (const auto& c : centres)
        specks += std::any_of(found.begin(), found.end(), [&](const LintCandidate& k) {
            return std::abs(k.x - c[0] / 1600.0) < 0.01 && std::abs(k.y - c[1] / 1200.0) < 0.01;
        });
    const bool hair = std::any_of(found.begin(), found.end(), [](const LintCandidate& k) {
        // The hair's middle as fractions: columns 1000 to 1002 centre on 1001.5 / 1600 =
        // 0.6259375, and rows 400 to 415 on 408 / 1200 = 0.34.
        return std::abs(k.x - 0.6259375) < 0.012 && std::abs(k.y - 0.34) < 0.015;
    });
    // Five marks are real, so the limit of 10 leaves room for five other finds.
    C::check(hair && specks == 4 && found.size() <= 10,
             "lint: " + std::to_string(specks) + " of 4 specks and " + (hair ? "the" : "no") + " hair found, " +
                 std::to_string(found.size()) + " in all");
}

// A soften spot over a dark crease in noisy grey cloth: the crease should all but go and the
// cloth's grain stay.
void soften() {
    const Image crease = drawn(800, 800, 5, [](int, int y, float u, float* p) {
        const float t = float(y - 400) / 12;
        p[0] = p[1] = p[2] = (1 - 0.3f * std::exp(-t * t)) * 0.4f * (1 + 0.1f * (u - 0.5f));
    });
    RetouchSpot spot;
    spot.heal = true;
    spot.x = spot.y = spot.sx = spot.sy = 0.5;
    spot.radius = 0.15;
    spot.feather = 0.7;
    spot.opacity = 1;
    spot.soften = true;
    const Image result = retouch(crease, {spot});
    const auto rowMean = [](const Image& image, int row) {
        double sum = 0;
        for (int x = 340; x < 460; ++x) sum += image.pixel(x, row)[0];
        return sum / 120;
    };
    // The grain: the root mean square of red between horizontal neighbours across the crease.
    const auto texture = [](const Image& image) {
        double sum = 0;
        int pairs = 0;
        for (int y = 395; y < 405; ++y)
            for (int x = 360; x < 439; ++x, ++pairs) {
                // The crease runs along the rows, so differences between horizontal neighbours
                // pick up the grain and not the crease's slope.
                const double d = image.pixel(x + 1, y)[0] - image.pixel(x, y)[0];
                sum += d * d;
            }
        return std::sqrt(sum / std::max(pairs, 1));
    };
    // Row 470 is nearly six falloffs from the crease, so it stands for plain cloth; the untouched
    // picture comes out at about 0.3. After softening, less than 40% of that may remain, about 12%
    // darker.
    const auto darkness = [&](const Image& image) { return 1 - rowMean(image, 400) / rowMean(image, 470); };
    const double before = darkness(crease), after = darkness(result);
    const double kept = texture(result) / std::max(texture(crease), 0.000001);
    C::check(kept > 0.65 && after < before * 0.4,
             C::format("soften: a crease goes from %.0f%% to %.0f%% darker, keeping %.0f%% of the texture", before * 100,
                       after * 100, kept * 100));
}

void garments() {
    const Image front = boxes(1000, 1000, {{250, 899, 300, 699}, {150, 329, 440, 559}}, {{0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}},
                              {1, 1, 1});
    const Image frontMask = boxes(1000, 1000, {{250, 899, 300, 699}, {150, 329, 440, 559}}, {{1, 1, 1}, {1, 1, 1}}, {0, 0, 0});
    const Image inside = boxes(1000, 1000, {{200, 799, 350, 649}}, {{0.8f, 0.3f, 0.3f}}, {1, 1, 1});
    const Image insideMask = boxes(1000, 1000, {{200, 799, 350, 649}}, {{1, 1, 1}}, {0, 0, 0});
    const Ghost::Prepared shots{front, frontMask, inside, insideMask, Retail::productBox(inside, &insideMask, {1, 1, 1})};
    const Image ghost = Ghost::composite(shots, {0.5, 0.28, 0.07, 0.07, 0, 0, 1, 0}).flattened();
    // Row 285 lies in the dark neck box, where the front is 0.2 grey, so a strong red there has to
    // come from the inside picture. The inside also covers (500, 700), so 0.5 at that point shows
    // that the front still hides it.
    const auto neck = ghost.pixel(500, 285);
    C::check(neck[0] > 0.6f && neck[1] < 0.45f && std::abs(ghost.pixel(500, 700)[0] - 0.5f) < 0.02f &&
                 ghost.pixel(80, 80)[0] > 0.99f,
             C::format("ghost mannequin: the inside shows through the neck (%.2f %.2f %.2f), the shirt and white kept", neck[0],
                       neck[1], neck[2]));

    // Red fabric shaded in stripes, recoloured to blue.
    const Image fabric = drawn(600, 600, 1, [](int x, int y, float, float* p) {
        if (y < 150 || y > 449 || x < 150 || x > 449) return;
        // One factor, from 0.55 to 1, scales all three channels, so the stripes vary in shade but
        // not in hue.
        const float s = 0.55f + 0.45f * (0.5f + 0.5f * std::sin(float(x) / 18));
        p[0] = 0.55f * s, p[1] = 0.06f * s, p[2] = 0.05f * s;
    });
    const Image mask = boxes(600, 600, {{150, 449, 150, 449}}, {{1, 1, 1}}, {0, 0, 0});
    const OkLab target = *Colourway{Uuid::random(), "Blue", "#2040C0"}.oklab();
    const Image blue = Recolour::apply(fabric, mask, Recolour::sourceColour(fabric, mask), target, 0.15, 0.8).flattened();
    // The hue comes from the summed a and b, not from averaged angles, which would go wrong where
    // 0 and 360 meet. The spread is the lightness's deviation over its mean, so the red and the
    // blue can be compared though their lightness differs. The area stops about 10 pixels short of
    // the mask's edge.
    auto stats = [](const Image& image) {
        double sa = 0, sb = 0, sl = 0, sll = 0;
        int n = 0;
        for (int y = 159; y < 439; ++y)
            for (int x = 160; x < 440; ++x) {
                const auto p = image.pixel(x, y);
                const Vec3 lab = CS::toOKLab({p[0], p[1], p[2]});
                sa += lab[1], sb += lab[2], sl += lab[0], sll += lab[0] * lab[0];
                ++n;
            }
        double hue = std::atan2(sb, sa) * 180 / M_PI;
        if (hue < 0) hue += 360;
        const double mean = sl / n;
        return std::pair{hue, std::sqrt(std::max(sll / n - mean * mean, 0.0)) / std::max(mean, 1e-6)};
    };
    double targetHue = std::atan2(target[2], target[1]) * 180 / M_PI;
    if (targetHue < 0) targetHue += 360;
    const auto [hue, spread] = stats(blue);
    const double before = stats(fabric).second;
    C::check(std::abs(hue - targetHue) < 20 && spread > 0.6 * before && blue.pixel(20, 20)[0] > 0.99f,
             C::format("colourway: red became blue (hue %.0f\u00B0, target %.0f\u00B0), shading kept (%.0f%%), background "
                       "untouched",
                       hue, targetHue, spread / std::max(before, 1e-9) * 100));
}

}  // namespace

void retailLintAndGarments() {
    retail();
    lint();
    soften();
    garments();
}

void cutouts(const std::filesystem::path& folder) {
    const Image picture = drawn(1600, 1200, 1, [](int x, int y, float, float* p) {
        if (y >= 200 && y <= 899 && x >= 450 && x <= 949) {
            p[0] = 0.05f, p[1] = 0.06f, p[2] = 0.14f;
            return;
        }
        const float a = float(y - 930) / 38, b = float(x - 700) / 330;
        p[0] = p[1] = p[2] = 0.62f * (1 - 0.3f * std::exp(-(a * a + b * b)));
    });
    auto first = firstCutoutSpec(RetailerSpec::builtIns());
    if (!first) {
        C::check(false, "cutout: the background is transparent, the product solid");
        return;
    }
    RetailerSpec spec = *first;
    const auto prepared = Retail::prepare(picture);
    const Image cut = Retail::render(prepared, spec).flattened();
    // The fallback values fail the check: a render too narrow to sample reads as a solid
    // background and a transparent product.
    const float a1 = cut.width() > 10 ? cut.pixel(10, 10)[3] : 1, a2 = cut.width() > 1000 ? cut.pixel(1000, 1000)[3] : 0;
    C::check(a1 < 0.01f && a2 > 0.99f, "cutout: the background is transparent, the product solid");
    spec.keepShadow = true;
    const Image shadowCut = Retail::render(prepared, spec).flattened();
    int bottom = 1000;
    // Walks down column 1000 in steps of 4 to the last solid row, stopping while 16 rows still
    // remain below, because the shadow is then sampled there.
    for (int y = 1000; y + 16 < shadowCut.height(); y += 4)
        if (shadowCut.pixel(1000, y)[3] > 0.99f) bottom = y;
    const float s = bottom + 16 < shadowCut.height() ? shadowCut.pixel(1000, bottom + 16)[3] : 0;
    C::check(s > 0.05f && s < 0.7f, C::format("cutout: the shadow kept as see-through grey (alpha %.2f)", s));
    bool png = false;
    // The first transparent preset may write TIFF; this check is of the PNG form.
    spec.format = ExportFormat::png;
    try {
        const auto file = folder / "cutout.png";
        Retail::write(cut, spec, file);
        QImageReader reader(QString::fromStdString(file.string()));
        // The reader names the format it found only before it reads.
        const QByteArray format = reader.format();
        const QImage back = reader.read();
        png = format == "png" && !back.isNull() && back.hasAlphaChannel();
    } catch (...) {
        png = false;
    }
    C::check(png, "cutout: written as a PNG with transparency");
}

// The edits must be on disk before the folder opens, and each piece of background work is awaited
// before its results are read. m and folder are references kept across the waits, so they must
// outlive the task.
Task consistency(ModelState& m, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const auto reference = C::value("--reference");
    if (!reference) co_return;
    const C::Shown before = C::shown(m);
    const fs::path set = folder / "set";
    std::error_code ec;
    fs::create_directories(set, ec);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::copy_file(fs::absolute(*reference, ec), set / name, ec);
    auto urlOf = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((set / name).string())); };
    // The three pictures are copies of the same file, so only b's exposure and temperature can set
    // it apart.
    EditSettings plain;
    plain.sharpening = 0, plain.grain = 0, plain.halation = 0, plain.bloom = 0, plain.vignette = 0;
    EditSettings odd = plain;
    odd.exposure = 0.6, odd.temp = 35;
    EditStore::save(odd, urlOf("b.jpg"));
    EditStore::save(plain, urlOf("a.jpg"));
    EditStore::save(plain, urlOf("c.jpg"));
    core_calls::photosModel(m).open({QUrl::fromLocalFile(QString::fromStdString(set.string()))});
    co_await C::waitFor(30, [&m] { return core_calls::photos(m).size() == 3 && core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    // Makes a.jpg, one of the plain pair, the current photo before the comparison starts,
    // whichever one the model opened with.
    for (std::size_t i = 0; i < core_calls::photos(m).size(); ++i)
        if (core_calls::photos(m)[i].url.fileName() == "a.jpg") {
            core_calls::photosModel(m).select(int(i));
            break;
        }
    co_await C::waitFor(30, [&m] { return !core_calls::isLoading(m); });
    RetailModel& retail = retailModel(m);
    retail.checkConsistency();
    // Both conditions count: the flag alone could still be false before the work has begun.
    co_await C::waitFor(60, [&] { return !studio_calls::consistencyRunning(m) && retail.consistency().size() == 3; });
    // Looks in the retail model's live list at each call and returns a copy, so the same lambda
    // serves before and after the fix, and inside the waiting condition.
    auto resultOf = [&](const char* name) -> std::optional<ConsistencyResult> {
        for (const auto& r : retail.consistency())
            if (r.url.fileName() == name) return r;
        return std::nullopt;
    };
    std::string line = "info  consistency: [";
    for (std::size_t i = 0; i < core_calls::photos(m).size(); ++i)
        line += (i ? ", \"" : "\"") + core_calls::photos(m)[i].url.fileName().toStdString() + "\"";
    line += "] \u2192 ";
    for (std::size_t i = 0; i < retail.consistency().size(); ++i) {
        const auto& r = retail.consistency()[i];
        // The temporary string behind c_str() lives until the full expression ends, so the pointer
        // is good for the whole format call.
        line += (i ? "; " : "") + C::format("%s %+.2f EV bg %.1f product %.1f", r.url.fileName().toStdString().c_str(),
                                            r.exposure, r.background, r.product);
    }
    C::print(line);
    const auto oddResult = resultOf("b.jpg"), matching = resultOf("c.jpg");
    C::check(oddResult && oddResult->flagged() && oddResult->exposure > 0.35 && oddResult->background > 1.8 && matching &&
                 !matching->flagged(),
             C::format("consistency: the odd photo is flagged (%+.2f EV, background cast %.1f); the matching one isn't",
                       oddResult ? oddResult->exposure : 0, oddResult ? oddResult->background : 0));
    retail.fixConsistency({urlOf("b.jpg")});
    co_await C::waitFor(90, [&] {
        // Being idle isn't enough: b's result must also have dropped its flag. If it never does,
        // the wait runs out and the check below reports it.
        const auto r = resultOf("b.jpg");
        return !studio_calls::consistencyRunning(m) && r && !r->flagged();
    });
    const auto after = resultOf("b.jpg");
    C::check(after && !after->flagged() && std::abs(after->exposure) < 0.15,
             C::format("consistency: matching brings it in line (%+.2f EV, background cast %.1f)", after ? after->exposure : 9,
                       after ? after->background : 9));
    sheets_calls::setFlag(m, "showingConsistency", false);
    co_await C::reopen(m, before);
}

}  // namespace k58::retailcheck
