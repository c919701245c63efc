/*
 * Pins the overlay drawn over a shoot: how its settings are stored and read back, which texts the
 * menu shows, and where each kind of overlay lands in a view. The settings tests go through a
 * defaults store in a temporary folder, so a save is checked both as raw bytes and as a fresh
 * load. The geometry tests call plain layout functions with round view sizes, so the expected
 * numbers can be worked out by hand.
 */
#include "camera/shoot_overlay.h"

#include "platform/defaults_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace k58 {
namespace {

void expectRect(const Rect& r, double x, double y, double w, double h, const char* what) {
    EXPECT_NEAR(r.origin.x, x, 0.01) << what;
    EXPECT_NEAR(r.origin.y, y, 0.01) << what;
    EXPECT_NEAR(r.size.width, w, 0.01) << what;
    EXPECT_NEAR(r.size.height, h, 0.01) << what;
}

TEST(ShootOverlay, StoredAsCompactJsonAndReadStrictly) {
    test::TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    EXPECT_EQ(ShootOverlay::load(defaults), ShootOverlay{});
    ShootOverlay ghost;
    ghost.kind = OverlayKind::ghost;
    ghost.opacity = 0.6;
    ghost.save(defaults);
    const auto data = defaults.data(overlayDefaultsKey);
    ASSERT_TRUE(data);
    // The keys come out in alphabetical order, and the unset retailer and customPath are left out
    // instead of being written as null.
    EXPECT_EQ(std::string(data->begin(), data->end()), R"({"difference":false,"kind":"ghost","opacity":0.6})");
    EXPECT_EQ(ShootOverlay::load(defaults), ghost);
    // Not finite: removed, so the default comes back.
    ghost.opacity = std::numeric_limits<double>::infinity();
    ghost.save(defaults);
    EXPECT_FALSE(defaults.object(overlayDefaultsKey));
    EXPECT_EQ(ShootOverlay::load(defaults), ShootOverlay{});

    struct Case {
        const char* json;
        bool reads;
    } cases[] = {
        {R"({"kind":"cover","opacity":0.25,"difference":true})", true},
        {R"({"kind":"retailer","opacity":0.45,"difference":false,"retailer":"6F1E0C1A-2B3C-4D5E-8F90-A1B2C3D4E5F6"})", true},
        {R"({"kind":"custom","opacity":0.45,"difference":false,"customPath":"/o.png","extra":[1]})", true},
        {R"({"kind":"cover","difference":true})", false},           // no opacity
        {R"({"kind":"sticker","opacity":0.45,"difference":false})", false},  // no such kind
        {R"({"kind":"cover","opacity":"0.45","difference":false})", false},
        {R"({"kind":"cover","opacity":0.45,"difference":false,"retailer":"not a uuid"})", false},
        {R"([1,2])", false},
        {"{", false},
    };
    // Reading is all or nothing: a missing field, an unknown kind, a number given as text or a bad
    // retailer id refuses the whole object. An unknown extra key does no harm.
    for (const Case& c : cases) EXPECT_EQ(ShootOverlay::fromJson(c.json).has_value(), c.reads) << c.json;
    // The rows are reused by index here and below, so the first two must keep their places in the
    // table.
    const auto withSpec = ShootOverlay::fromJson(cases[1].json);
    ASSERT_TRUE(withSpec && withSpec->retailer);
    EXPECT_EQ(withSpec->retailer->text(), "6F1E0C1A-2B3C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_FALSE(ShootOverlay::fromJson(cases[0].json)->customPath);
}

TEST(ShootOverlay, KindsInMenuOrder) {
    std::vector<std::string> raw, titles;
    for (OverlayKind k : overlayKinds) {
        raw.emplace_back(rawValue(k));
        titles.emplace_back(title(k));
        EXPECT_EQ(overlayKind(rawValue(k)), k);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"none", "retailer", "cover", "ghost", "custom"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Off", "Retailer crop", "Magazine cover", "Previous frame (ghost)",
                                                "My overlay (PNG)"}));
    EXPECT_FALSE(overlayKind("Cover"));
    EXPECT_EQ(menuTitle(OverlayKind::custom), "My Overlay (PNG)\u2026");
    EXPECT_EQ(strengthTitle(0.25) + strengthTitle(0.45) + strengthTitle(0.65), "25%45%65%");
    EXPECT_EQ(differenceTitle(false), "Ghost: Show Differences");
    EXPECT_EQ(differenceTitle(true), "Ghost: Show Normally");
}

TEST(ShootOverlayGeometry, RetailerCropAndCover) {
    // The largest square that fits 1000 by 500 has side 500 and is centred at x = (1000 - 500) / 2
    // = 250. The product box is 85% of that, 425, with (500 - 425) / 2 = 37.5 on each side.
    const RetailCropLayout square = retailCropLayout({1000, 500}, "Square 2000", 2000, 2000, 0.85, false);
    expectRect(square.frame, 250, 0, 500, 500, "square frame");
    expectRect(square.productBox, 287.5, 37.5, 425, 425, "square box");
    EXPECT_EQ(square.label.x, 258);
    EXPECT_EQ(square.label.y, 8);
    EXPECT_EQ(square.labelText, "Square 2000 \u00B7 product fills 85%");
    // With the last argument true the box sits low: it ends at 75 + 400 = 475, leaving 25 below
    // it, where centring would start it at 50.
    const RetailCropLayout bottom = retailCropLayout({1000, 500}, "Shop", 2000, 1500, 0.8, true);
    expectRect(bottom.frame, 166.67, 0, 666.67, 500, "bottom frame");
    expectRect(bottom.productBox, 233.33, 75, 533.33, 400, "bottom box");
    // The percentage is cut, not rounded: 0.29 * 100 is slightly under 29 in a double.
    EXPECT_EQ(retailCropLayout({100, 100}, "Shop", 100, 100, 0.29, false).labelText, "Shop \u00B7 product fills 28%");
    // 200 by 1 scaled to a width of 100 is 0.5 high, centred at (100 - 0.5) / 2.
    expectRect(retailCropLayout({100, 100}, "Flat", 200, 0, 0.5, false).frame, 0, 49.75, 100, 0.5, "height 0 counts as 1");

    const Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_EQ(overlaySpecIndex({a, b}, b), std::optional<std::size_t>(1));
    EXPECT_EQ(overlaySpecIndex({a, b}, Uuid::random()), std::optional<std::size_t>(0));  // deleted: the first
    EXPECT_EQ(overlaySpecIndex({a, b}, std::nullopt), std::optional<std::size_t>(0));
    EXPECT_FALSE(overlaySpecIndex({}, a));

    // The cover takes the full width of 600, and its height of 776.47 is centred: (1200 - 776.47)
    // / 2 = 211.76.
    const CoverLayout cover = coverLayout({600, 1200}, 0.65);
    expectRect(cover.cover, 0, 211.76, 600, 776.47, "cover");
    EXPECT_NEAR(cover.shade, 0.65, 1e-12);
    // Each part scales the strength by its own share: 0.65 * 0.55 here, then 0.65 * 0.3 and 0.65 *
    // 0.7.
    EXPECT_NEAR(cover.masthead.opacity, 0.3575, 1e-12);
    EXPECT_NEAR(cover.leftLines.opacity, 0.195, 1e-12);
    EXPECT_NEAR(cover.corner.opacity, 0.455, 1e-12);
    EXPECT_EQ(cover.safeOpacity, 0.6);
    expectRect(cover.masthead.rect, 30, 211.76 + 0.035 * 776.47, 540, 0.16 * 776.47, "masthead");
    expectRect(cover.rightLines.rect, 0.71 * 600, 211.76 + 0.27 * 776.47, 0.24 * 600, 0.5 * 776.47, "right lines");
}

TEST(ShootOverlayGeometry, GhostCustomAndTheirSources) {
    ShootOverlay o;
    o.kind = OverlayKind::ghost;
    o.opacity = 0.25;
    EXPECT_EQ(ghostDrawing(o).opacity, 0.25);
    o.difference = true;
    // Difference mode ignores the stored 0.25 and draws at full strength.
    EXPECT_EQ(ghostDrawing(o).opacity, 1);
    EXPECT_TRUE(ghostDrawing(o).differenceBlend);
    EXPECT_NEAR(customOverlayOpacity(0.25), 0.48, 1e-12);
    EXPECT_NEAR(customOverlayOpacity(0.45), 0.72, 1e-12);
    EXPECT_EQ(customOverlayOpacity(0.65), 1);
    EXPECT_EQ(ghostSourceIndex(o, 2, 5), std::optional<std::size_t>(1));  // the third open: the second
    // The first photo has no earlier one to show, and neither has a shoot with no photo open.
    EXPECT_FALSE(ghostSourceIndex(o, 0, 5));
    EXPECT_FALSE(ghostSourceIndex(o, std::nullopt, 5));
    o.kind = OverlayKind::custom;
    EXPECT_FALSE(ghostSourceIndex(o, 2, 5));
}

}  // namespace
}  // namespace k58
