/*
 * Holds the film stock table to fixed expectations: what profile and note return for a FilmStock,
 * and how the filmStockColour and filmStockMono lists divide the stocks. The first test checks
 * that each stock but none has a profile, and the later ones lean on that when they dereference
 * the result without a check. The profile numbers are written out again here, so a change to a
 * checked value needs the same change in its row.
 */
#include "colour/film_stock_profile.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

using k58::FilmStock;
using k58::FilmStockProfile;

TEST(FilmStockProfile, NoStockHasNoProfileAndNoNote) {
    EXPECT_FALSE(k58::profile(FilmStock::none));
    EXPECT_EQ(k58::note(FilmStock::none), "");
    for (auto stock : k58::allCases<FilmStock>()) {
        if (stock == FilmStock::none) continue;
        EXPECT_TRUE(k58::profile(stock)) << k58::rawValue(stock);
        EXPECT_FALSE(k58::note(stock).empty()) << k58::rawValue(stock);
    }
}

TEST(FilmStockProfile, GroupsListEveryStockButNoneOnceInCaseOrder) {
    // The colour group followed by the mono group must equal the enum without its first case,
    // none. A stock added to the enum but to neither group fails here, and so does one listed
    // twice or out of order.
    std::vector<FilmStock> listed(k58::filmStockColour.begin(), k58::filmStockColour.end());
    listed.insert(listed.end(), k58::filmStockMono.begin(), k58::filmStockMono.end());
    auto all = k58::allCases<FilmStock>();
    EXPECT_EQ(listed, std::vector<FilmStock>(all.begin() + 1, all.end()));
    for (auto stock : k58::filmStockColour) EXPECT_FALSE(k58::profile(stock)->mono) << k58::rawValue(stock);
    for (auto stock : k58::filmStockMono) EXPECT_TRUE(k58::profile(stock)->mono) << k58::rawValue(stock);
}

TEST(FilmStockProfile, BlackAndWhiteStocksWeighChannelsIntoGreyOnly) {
    for (auto stock : k58::filmStockMono) {
        auto p = *k58::profile(stock);
        const auto& w = *p.mono;
        // Weights that add up to 1 leave a neutral grey at its own level: 0.25 + 0.47 + 0.28 = 1
        // for mono400. The tolerance is there because such decimals have no exact binary form.
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12) << k58::rawValue(stock);
        EXPECT_EQ(p.saturation, 1);
        EXPECT_EQ(p.shadowTint, (FilmStockProfile::Tint{0, 0}));
        EXPECT_EQ(p.highlightTint, (FilmStockProfile::Tint{0, 0}));
        for (const auto& band : p.bands) EXPECT_EQ(band, (k58::Vec3{0, 0, 0}));
    }
    EXPECT_EQ((*k58::profile(FilmStock::ortho80)->mono)[0], 0) << "orthochromatic film is blind to red";
}

TEST(FilmStockProfile, ProfilesHoldTheirCharacter) {
    struct Case {
        FilmStock stock;
        double saturation, contrast, lift;
        FilmStockProfile::Tint shadow, highlight;
        // Index of the one band this row checks, 0 to 7 in the order below, so 3 is green. The
        // stock's other bands are not compared.
        int band;
        k58::Vec3 shift;
    };
    // Bands in mixer order: red, orange, yellow, green, aqua, blue, purple, magenta.
    const Case cases[] = {
        {FilmStock::portrait160, 0.9, -0.1, 0.012, {205, 0.012}, {62, 0.018}, 3, {-0.28, -0.32, -0.04}},
        {FilmStock::portrait400, 0.96, -0.02, 0.008, {200, 0.01}, {58, 0.025}, 1, {-0.03, 0, 0.03}},
        {FilmStock::pastel400, 0.88, -0.14, 0.02, {190, 0.028}, {150, 0.01}, 3, {0.22, -0.18, 0.05}},
        {FilmStock::vivid100, 1.12, 0.12, 0, {250, 0.008}, {60, 0.01}, 5, {0.04, 0.2, -0.06}},
        {FilmStock::everyday200, 1.02, 0.04, 0.006, {40, 0.008}, {78, 0.035}, 2, {-0.06, 0.06, 0.02}},
        {FilmStock::snapshot400, 1.04, 0.04, 0.006, {150, 0.03}, {95, 0.012}, 7, {-0.06, 0, 0}},
        {FilmStock::cine500T, 0.95, -0.06, 0.01, {200, 0.032}, {55, 0.022}, 4, {0.04, -0.06, 0}},
        {FilmStock::chrome50, 1.18, 0.16, 0, {255, 0.014}, {0, 0}, 6, {0.04, 0.12, -0.04}},
        {FilmStock::mono100, 1, 0.06, 0, {0, 0}, {0, 0}, 0, {0, 0, 0}},
        {FilmStock::mono400, 1, 0.04, 0.004, {0, 0}, {0, 0}, 0, {0, 0, 0}},
        {FilmStock::mono3200, 1, -0.1, 0.02, {0, 0}, {0, 0}, 0, {0, 0, 0}},
        {FilmStock::ortho80, 1, 0.1, 0, {0, 0}, {0, 0}, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto p = *k58::profile(c.stock);
        std::string name(k58::rawValue(c.stock));
        // Doubles are compared exactly, so the profile must hold the very value written in the
        // row, not one that rounding has moved.
        EXPECT_EQ(p.saturation, c.saturation) << name;
        EXPECT_EQ(p.contrast, c.contrast) << name;
        EXPECT_EQ(p.lift, c.lift) << name;
        EXPECT_EQ(p.shadowTint, c.shadow) << name;
        EXPECT_EQ(p.highlightTint, c.highlight) << name;
        EXPECT_EQ(p.bands[c.band], c.shift) << name;
    }
    EXPECT_EQ(k58::profile(FilmStock::mono400)->mono, (k58::Vec3{0.25, 0.47, 0.28}));
}

TEST(FilmStockProfile, EachStockHasItsOwnNote) {
    std::set<std::string_view> notes;
    // The set compares text, so two stocks sharing a note would leave it smaller than the list of
    // cases. The empty note of none counts as one entry.
    for (auto stock : k58::allCases<FilmStock>()) notes.insert(k58::note(stock));
    EXPECT_EQ(notes.size(), k58::allCases<FilmStock>().size());
    EXPECT_EQ(k58::note(FilmStock::ortho80),
              "Orthochromatic: blind to red, so lips and reds go dark and skies go bright.");
}
