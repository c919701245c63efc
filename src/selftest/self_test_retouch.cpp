// The heal and clone tool in the self-test: dark specks painted on the open photo's preview,
// healed with sources found for them and measured; a clone that copies its source; spots in
// the recipe and its groups; the dust view; and the tool driven as Q, a click and ] do.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QImage>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "engine/render_ops.h"
#include "engine/spot_retouch.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_tab.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "platform/filters.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

using T = SelfTest;

constexpr double speckFraction = 0.011;  // of the long edge
// Also a fraction of the long edge, 1.3 times speckFraction. On a 1400 pixel picture the spot
// reaches 20 pixels from its centre while the painted speck has faded out by 13, so a heal covers
// the whole speck.
constexpr double spotRadius = 0.0143;

// A bake that throws hands back the image it was given, so the checks still run on it.
Image baked(const Image& image) {
    try {
        return Offscreen::bake(image);
    } catch (const std::exception&) {
        return image;
    }
}

// Up to four flat, not dark places at least 0.15 apart, flattest first; the middle when none.
std::vector<Point> speckSites(const Image& base) {
    // The luminance goes into all three colour channels, so reading channel 0 further down is
    // enough.
    const T::Readout grey = T::readPixels(base.applied([](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, p += 4) p[0] = p[1] = p[2] = 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
    }));
    const int w = grey.width, h = grey.height;
    // Half the side of the window tested for flatness, three speck radii: 46 pixels at a long edge
    // of 1400. Window centres start 2r from the edges, which keeps the windows inside the picture.
    const int r = int(speckFraction * std::max(w, h) * 3);
    struct Candidate {
        double x, y, variance;
    };
    std::vector<Candidate> candidates;
    // r is also the step of both loops, so a zero, which a long edge under 31 pixels gives, would
    // never let them end.
    if (r > 0)
        for (int cy = 2 * r; cy < h - 2 * r; cy += r)
            for (int cx = 2 * r; cx < w - 2 * r; cx += r) {
                double sum = 0, sum2 = 0;
                int n = 0;
                for (int y = cy - r; y < cy + r; y += 2)
                    for (int x = cx - r; x < cx + r; x += 2) {
                        // Logarithms make flatness relative to brightness, so a bright area isn't
                        // marked down for its larger absolute differences. The 0.01 keeps black
                        // finite.
                        const double t = std::log(std::max(double(grey.at(x, y, 0)), 0.0) + 0.01);
                        sum += t, sum2 += t * t, ++n;
                    }
                const double mean = sum / n;
                // The mean of the logs has to lie above that of 0.05, because darkening an almost
                // black place would leave little to measure. The variance is the mean of the
                // squares less the square of the mean.
                if (mean > std::log(0.05)) candidates.push_back({double(cx) / w, double(cy) / h, sum2 / n - mean * mean});
            }
    // Stable, so places of equal variance stay in scan order and the same picture gives the same
    // sites.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.variance < b.variance; });
    std::vector<Point> sites;
    for (const auto& c : candidates) {
        if (sites.size() == 4) break;
        // The distance is in fractions of each side, not in pixels: on a 1400 by 1000 picture 0.15
        // is 210 pixels across but 150 down.
        if (std::all_of(sites.begin(), sites.end(), [&](const Point& s) { return std::hypot(s.x - c.x, s.y - c.y) > 0.15; }))
            sites.push_back({c.x, c.y});
    }
    if (sites.empty()) sites.push_back({0.5, 0.5});
    return sites;
}

// The base darkened to 45 % inside 0.35 speck radii round each site, fading out by 0.85.
Image dusted(const Image& base, const std::vector<Point>& sites) {
    std::vector<float> px = base.readBack();
    const int W = base.width(), H = base.height();
    // At a long edge of 1400, u is 15.4 pixels, so the speck is fully dark up to 5.4 and gone at
    // 13.1.
    const double u = speckFraction * std::max(W, H), r0 = 0.35 * u, r1 = 0.85 * u;
    for (const Point& s : sites) {
        const double cx = s.x * W, cy = s.y * H;
        for (int j = std::max(0, int(cy - r1) - 1); j < std::min(H, int(cy + r1) + 2); ++j)
            for (int i = std::max(0, int(cx - r1) - 1); i < std::min(W, int(cx + r1) + 2); ++i) {
                // m is 1 inside r0 and falls in a straight line to 0 at r1. Halfway, m is 0.5 and
                // the colour is multiplied by 1 - 0.275 = 0.725. Alpha is left as it was.
                const double m = std::clamp((r1 - std::hypot(i + 0.5 - cx, j + 0.5 - cy)) / (r1 - r0), 0.0, 1.0);
                float* p = &px[(std::size_t(j) * std::size_t(W) + std::size_t(i)) * 4];
                for (int c = 0; c < 3; ++c) p[c] *= float(1 - 0.55 * m);
            }
    }
    return Image::fromPixels(base.extent(), std::move(px));
}

// Positions are fractions of width and height, the radius a fraction of the long edge. Feather and
// opacity are the same for every spot made here, so results differ only by place, source and size.
RetouchSpot spot(bool heal, Point at, Point from, double radius) {
    RetouchSpot s;
    s.heal = heal;
    s.x = at.x, s.y = at.y, s.sx = from.x, s.sy = from.y;
    s.radius = radius;
    s.feather = 0.5;
    s.opacity = 1;
    return s;
}

// The pictures left to right, 8 pixels apart, tops aligned, over transparent black.
Image strip(const std::vector<Image>& pictures) {
    int width = 0, height = 0;
    for (const Image& p : pictures) {
        // The gap is added only once something stands to the left. Three pictures 140 wide give
        // 140 + 148 + 148 = 436, and the copying below puts them at 0, 148 and 296.
        width += p.width() + (width ? 8 : 0);
        height = std::max(height, p.height());
    }
    std::vector<float> px(std::size_t(width) * std::size_t(height) * 4, 0.0f);
    int left = 0;
    for (const Image& p : pictures) {
        const std::vector<float> src = p.readBack();
        for (int y = 0; y < p.height(); ++y)
            std::copy_n(&src[std::size_t(y) * std::size_t(p.width()) * 4], std::size_t(p.width()) * 4,
                        &px[(std::size_t(y) * std::size_t(width) + std::size_t(left)) * 4]);
        left += p.width() + 8;
    }
    return Image::fromPixels({width, height}, std::move(px));
}

}  // namespace

// Needs a decoded photo. The measurements work on a reduced copy and leave the edit alone; only
// the part that drives the tool changes the open photo's settings, and it undoes that.
void SelfTest::retouchTests(ModelState& m) {
    if (!core_calls::proxy(m)) {
        check(false, "retouch: the photo is decoded");
        return;
    }
    const Image& proxy = *core_calls::proxy(m);
    const Image base = baked(resampleArea(proxy, fitLongEdge(proxy.extent(), 1400)));
    const int W = base.width(), H = base.height();
    const double L = std::max(W, H);
    const std::vector<Point> sites = speckSites(base);
    const Image dusty = baked(dusted(base, sites));

    std::vector<RetouchSpot> heals;
    bool outside = true;
    for (const Point& s : sites) {
        // Each search is given the heals already placed, so the list has to grow in the order in
        // which retouch later receives it.
        const Point from = findSourceAfter(dusty, heals, s.x, s.y, spotRadius);
        // The fractions are turned into pixels before the distance is taken, as x and y are scaled
        // by different sides. The limit of 0.022 is about one and a half spot radii.
        outside = outside && std::hypot((from.x - s.x) * W, (from.y - s.y) * H) / L >= 0.022;
        heals.push_back(spot(true, s, from, spotRadius));
    }
    check(outside, "heal: the source is found outside the spot");
    const Image healed = baked(retouch(dusty, heals));

    // Specks and their heals compared with the clean photo, all softly blurred so the measure
    // asks whether the speck is gone rather than whether the grain matches.
    const double sigma = 0.45 * speckFraction * L;
    const Readout blurBase = readPixels(gaussianBlur(base, sigma)), blurDusty = readPixels(gaussianBlur(dusty, sigma)),
                  blurHealed = readPixels(gaussianBlur(healed, sigma));
    const int w = blurBase.width, h = blurBase.height;
    // Mean absolute difference of the logs from the clean picture, over the speck discs, for one
    // site or, with nullopt, for all. A grey of 0.5 darkened to 0.225 counts as log(0.51 / 0.235),
    // about 0.78.
    const auto err = [&](const Readout& P, std::optional<std::size_t> only) {
        double sum = 0;
        int count = 0;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            if (only && *only != i) continue;
            const double cx = sites[i].x * w, cy = sites[i].y * h, rho = speckFraction * L;
            for (int j = int(cy - rho); j <= int(cy + rho); ++j)
                for (int k = int(cx - rho); k <= int(cx + rho); ++k) {
                    if (std::hypot(k - cx, j - cy) > rho || k < 0 || k >= w || j < 0 || j >= h) continue;
                    for (int c = 0; c < 3; ++c) {
                        sum += std::fabs(std::log(std::max(double(P.at(k, j, c)), 0.0) + 0.01) -
                                         std::log(std::max(double(blurBase.at(k, j, c)), 0.0) + 0.01));
                        ++count;
                    }
                }
        }
        return sum / std::max(count, 1);
    };
    const double before = err(blurDusty, std::nullopt), after = err(blurHealed, std::nullopt);
    std::string perSpeck = "heal per speck:";
    for (std::size_t i = 0; i < sites.size(); ++i)
        perSpeck += (i ? "  " : " ") + format("%.3f\u2192%.3f", err(blurDusty, i), err(blurHealed, i));
    print(perSpeck);
    // The limit is relative, because how much a speck shows depends on the photo: an error of
    // 0.200 before has to fall below 0.060.
    check(after < 0.3 * before, format("heal removes dust specks (error %.3f \u2192 %.3f)", before, after));

    // Every pixel beyond the spots' reach stays as it was (on a small photo a spot may lie
    // within the first rows, so the spots' own discs are what is left out).
    const Readout dustyPx = readPixels(dusty), healedPx = readPixels(healed);
    // The extra pixel leaves out the pixels that the rim of a spot only partly covers.
    const double reach = spotRadius * std::max(dustyPx.width, dustyPx.height) + 1;
    float worst = 0;
    for (int y = 0; y < dustyPx.height; ++y)
        for (int x = 0; x < dustyPx.width; ++x) {
            const bool near = std::any_of(sites.begin(), sites.end(), [&](const Point& s) {
                return std::hypot(x + 0.5 - s.x * dustyPx.width, y + 0.5 - s.y * dustyPx.height) <= reach;
            });
            if (!near) worst = std::max(worst, std::fabs(healedPx.at(x, y, 0) - dustyPx.at(x, y, 0)));
        }
    check(worst < 0.0001f, "heal leaves the rest of the photo alone");

    // Only the centre of the spot is compared, in red and green, where the feathered rim has no
    // part in the result.
    const Readout clean = readPixels(base), cloned = readPixels(retouch(base, {spot(false, {0.5, 0.5}, {0.3, 0.4}, 0.02)}));
    const int ch = clean.height, cw = clean.width;
    check(std::fabs(cloned.at(cw / 2, ch / 2, 0) - clean.at(int(0.3 * cw), int(0.4 * ch), 0)) < 0.002f &&
              std::fabs(cloned.at(cw / 2, ch / 2, 1) - clean.at(int(0.3 * cw), int(0.4 * ch), 1)) < 0.002f,
          "clone copies the source exactly");

    EditSettings withSpots;
    withSpots.spots = heals;
    const auto read = EditSettings::decode(withSpots.json(true));
    // The comparison is exact, so every position and radius has to come through the JSON text
    // unchanged.
    check(read && read->spots == heals, "spots are saved with the edit");
    const auto old = EditSettings::decode(R"({"exposure": 0.5})");
    check(old && old->spots.empty(), "edits from before retouching still load");
    const auto keys = k58::keys(EditGroup::retouch);
    // The list is compared whole and in order, so giving the group another key means changing it
    // here too.
    check(std::vector<std::string_view>(keys.begin(), keys.end()) == std::vector<std::string_view>{"spots", "removals"} &&
              !everythingButCrop().contains(EditGroup::retouch),
          "spots can be synced on their own, and aren't pasted by default");

    // The speck against the smooth patch it was put on: a whole photo's average says more of
    // its texture (fur, grain, foliage) than of whether the view shows a speck. The ring's
    // median, so an edge crossing part of it (a chart's next patch) does not count.
    const Readout dust = readPixels(dustView(dusty, 50));
    // Only the first site is looked at. It is the flattest one found, so its surroundings give the
    // quietest ring.
    const double sx = sites[0].x * dust.width, sy = sites[0].y * dust.height, u = speckFraction * L;
    std::vector<float> ring;
    for (int y = std::max(int(sy - 3 * u), 0); y <= std::min(int(sy + 3 * u), dust.height - 1); ++y)
        for (int x = std::max(int(sx - 3 * u), 0); x <= std::min(int(sx + 3 * u), dust.width - 1); ++x) {
            // The ring begins at 1.5 u, well past the 0.85 u where the speck has faded out, so
            // none of the speck gets into the median.
            const double d = std::hypot(x + 0.5 - sx, y + 0.5 - sy);
            if (d >= 1.5 * u && d <= 3 * u) ring.push_back(dust.at(x, y, 0));
        }
    std::nth_element(ring.begin(), ring.begin() + std::ptrdiff_t(ring.size() / 2), ring.end());
    const double average = ring.empty() ? 0.0 : ring[ring.size() / 2];
    const double speck = dust.at(std::min(int(sx), dust.width - 1), std::min(int(sy), dust.height - 1), 0);
    check(speck > 3 * average, format("Show dust makes specks stand out (%.2f vs %.2f average)", speck, average));

    masks_calls::toggleRetouch(m);
    check(masks_calls::retouchMode(m) && core_calls::tab(m) == PanelTab::edit, "Q starts retouching (in the Edit tab)");
    // Counted first, since the open photo may already have spots of its own.
    const std::size_t n = core_calls::settings(m).spots.size();
    masks_calls::addSpot(m, {0.5, 0.5});
    check(core_calls::settings(m).spots.size() == n + 1 && masks_calls::selectedSpot(m).has_value(), "a click adds a heal spot with its source found");
    const double radius = core_calls::settings(m).spots.empty() ? 0 : core_calls::settings(m).spots.back().radius;
    masks_calls::resizeSpot(m, 1.2);
    check(!core_calls::settings(m).spots.empty() && std::fabs(core_calls::settings(m).spots.back().radius - 1.2 * radius) < 1e-9,
          "] makes the selected spot larger");
    // One undo for the new size and one for the added spot, then the tool is switched off again,
    // so the photo is left as it was found.
    core_calls::editModel(m).undo();
    core_calls::editModel(m).undo();
    masks_calls::toggleRetouch(m);

    if (value("--out")) {
        const std::filesystem::path folder = outputFolder();
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const double side = 0.1 * L;
            const double cx = sites[i].x * W, cy = sites[i].y * H;
            // Rounding down on one side and up on the other makes the square hold the full tenth
            // of the long edge. The crops show the clean, the dusty and the healed picture in that
            // order.
            const int left = int(std::floor(cx - side / 2)), top = int(std::floor(cy - side / 2));
            const RectI square{left, top, int(std::ceil(cx + side / 2)) - left, int(std::ceil(cy + side / 2)) - top};
            const Image joined = strip({crop(base, square), crop(dusty, square), crop(healed, square)});
            if (auto shown = Offscreen::render(joined))
                shown->save(QString::fromStdString((folder / ("retouch-" + std::to_string(i) + ".png")).string()), "PNG");
        }
    }
}

}  // namespace k58
