// The object-removal checks of the batch-one group: a red disc painted out of noisy grey
// stripes must vanish into stripes that continue those round it, the same removal again must
// come from the cache, and removals must belong to the edit's Retouch group.
#include <chrono>
#include <cmath>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/remove_objects.h"
#include "selftest/measure.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

// SplitMix64's first output from the state, as a fraction in [0, 1).
double stripeNoise(int x, int y) {
    // The value depends on the coordinates alone, so two pictures drawn with it agree pixel for
    // pixel wherever they paint the same stripe. The shift by 11 leaves 53 bits, which a double
    // holds exactly, and 2^-53 scales them below 1.
    std::uint64_t z = 7919ull * std::uint64_t(y) + 104729ull * std::uint64_t(x) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
}

// Runs from about 0.19 to 0.51 with a period of 10π, some 31 pixels. The sine's own deviation,
// 0.15 / √2 = 0.106, is the figure the spread check quotes.
std::array<float, 3> stripe(int x, int y) {
    const float v = float(0.35 + 0.15 * std::sin(x / 5.0) + 0.02 * (stripeNoise(x, y) - 0.5));
    return {v, v, v};
}

double redness(float r, float g, float b) { return r - (g + b) / 2; }

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

SourceInfo stripeSource() {
    SourceInfo info;
    info.url = QUrl::fromLocalFile("/batch1.tif");
    info.isRAW = false;
    info.asShotKelvin = 5500;
    info.asShotTint = 0;
    info.pixelSize = {600, 400};
    return info;
}

}  // namespace

void SelfTest::removeToolTests(const Engine& engine) {
    const Image stripes = picture(600, 400, stripe);
    const Image disc = picture(600, 400, [](int x, int y) {
        return std::hypot(x - 300, y - 200) < 30 ? std::array<float, 3>{0.8f, 0.1f, 0.1f} : stripe(x, y);
    });
    RemoveRegion region;
    // The stroke reaches 38 pixels of a width of 600, 8 beyond the disc's radius of 30, so no red
    // rim is left outside it.
    region.strokes.push_back({{{0.5, 0.5}}, 38.0 / 600, false});

    auto t0 = std::chrono::steady_clock::now();
    const Readout px1 = readPixels(removeObjects(disc, {region}));
    const double t1 = secondsSince(t0);
    const Readout clean = readPixels(stripes);
    double red = 0, greenDiff = 0;
    std::vector<double> greens;
    for (int y = 172; y <= 227; ++y)
        for (int x = 272; x <= 327; ++x) {
            // Stays 2 pixels inside the disc's edge, so the figures cover only pixels that were
            // red.
            if (!(std::hypot(x - 300, y - 200) < 28)) continue;
            red += redness(px1.at(x, y, 0), px1.at(x, y, 1), px1.at(x, y, 2));
            greens.push_back(px1.at(x, y, 1));
            greenDiff += std::abs(px1.at(x, y, 1) - clean.at(x, y, 1));
        }
    const double c = double(greens.size());
    double meanG = 0;
    for (double g : greens) meanG += g;
    meanG /= std::max(c, 1.0);
    double var = 0;
    for (double g : greens) var += (g - meanG) * (g - meanG);
    const double spreadG = std::sqrt(var / std::max(c, 1.0));
    const double rednessMean = red / c, error = greenDiff / c;
    check(rednessMean < 0.03, format("Remove takes the red disc away (redness %.3f, was 0.7; %.2f s)", rednessMean, t1));
    // The two limits work together: a flat fill at the stripes' mean has almost no spread and errs
    // by about 0.095, while stripes out of step with those around would pass on spread and fail on
    // error.
    check(spreadG > 0.06 && error < 0.05,
          format("and fills it with the stripes around it, not a blur (spread %.3f of 0.106; error %.3f)", spreadG, error));

    t0 = std::chrono::steady_clock::now();
    const Readout px2 = readPixels(removeObjects(disc, {region}));
    const double t2 = secondsSince(t0);
    // The 0.05 floor keeps a quick first run from setting too tight a limit: t1 = 0.09 would
    // otherwise ask for less than 0.03, read-back included.
    check(px2.pixels == px1.pixels && t2 < std::max(t1 / 3, 0.05),
          format("the same removal again comes from the cache (%.3f s)", t2));

    {
        EditSettings r;
        r.sharpening = 0;
        r.removals = {region};
        ProcessOptions options;
        options.stage.raw = RenderStage::all;
        const auto out = engine.process(disc, r, Cubes{}, stripeSource(), std::nullopt, options);
        // Rows 190 to 209 and columns 290 to 309 sit at the disc's centre. A failed render yields
        // {1, 0, 0}, whose redness of 1 fails the check.
        const auto m = out ? measure::meanColour(readPixels(*out), 190, 209, 290, 309) : std::array<double, 3>{1, 0, 0};
        const auto k = keys(EditGroup::retouch);
        check(redness(float(m[0]), float(m[1]), float(m[2])) < 0.05 && r.isChanged("retouch") &&
                  std::find(k.begin(), k.end(), std::string_view("removals")) != k.end() &&
                  !everythingButCrop().contains(EditGroup::retouch),
              "a removal is part of the edit (Retouch), and isn't copied to other photos");
    }
    {
        const auto s = EditSettings::decode(R"({"exposure":0.3})");
        check(s && s->postVignette == 0 && s->removals.empty() && !s->removeCA,
              "edits saved before these tools open unchanged");
    }
}

}  // namespace k58
