/*
 * Checks the choice types of a recipe: how many cases they have, the names they are stored under,
 * the texts shown for them, and the aspect that a crop ratio yields. Stored names and shown labels
 * are separate sets, so the tests make sure that reading accepts only the stored ones. Names are
 * read in two ways: decodeJson throws on a bad value, while fromRawValue returns nothing. The crop
 * ratios are checked with a table that varies the image's aspect, the flip and the custom value.
 */
#include "edit/enums.h"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/json_read.h"

using namespace k58;
using nlohmann::json;
using k58::jsonread::JsonDecodeError;

TEST(Enums, CaseCountsAndFirstCases) {
    EXPECT_EQ(caseCount<LogProfile>(), 8u);
    EXPECT_EQ(caseCount<CropRatio>(), 13u);
    EXPECT_EQ(allCases<CropRatio>().back(), CropRatio::custom);
    EXPECT_EQ(title(LogProfile::none), "Rec.709 (normal)");
    EXPECT_EQ(title(CropRatio::xpan), "65:24 (XPan)");
    EXPECT_EQ(label(FilmFormat::f45), "4\u00D75");
    // The neutral case has an empty caption, so callers get a text in either case.
    EXPECT_EQ(caption(Toning::none), "");
    EXPECT_EQ(caption(Toning::gold), "Gold: a cool blue-black in the greys.");
    EXPECT_EQ(cropRatioCommon.size(), 6u);
}

TEST(Enums, FilmFormatIsStoredUnderItsOwnNames) {
    EXPECT_EQ(toJson(FilmFormat::f45), json("4x5"));
    EXPECT_EQ(decodeJson<FilmFormat>(json("4x5")), FilmFormat::f45);
    EXPECT_EQ(decodeJson<FilmFormat>(json("35mm")), FilmFormat::f35);
    // Rejects the shown label with its multiplication sign, the code's own names, and a stored
    // name with a space before or after it. Nothing is trimmed or matched loosely.
    for (const char* bad : {"4\u00D75", "f45", "F35", " 120", "120 "}) {
        EXPECT_THROW(decodeJson<FilmFormat>(json(bad)), JsonDecodeError) << bad;
        EXPECT_FALSE(fromRawValue<FilmFormat>(bad)) << bad;
    }
    // The number 120 is refused although "120" is a stored name, because the JSON type must be a
    // string.
    EXPECT_THROW(decodeJson<FilmFormat>(json(120)), JsonDecodeError);
    EXPECT_DOUBLE_EQ(grainScale(FilmFormat::f120), 0.58);
}

TEST(Enums, EveryStoredNameReadsBack) {
    // The generic lambda takes the list of any of the enums and gets the enum type from its
    // elements, so adding a type needs one more call below.
    auto roundTrip = [](auto cases) {
        for (auto c : cases) {
            using E = decltype(c);
            EXPECT_EQ(decodeJson<E>(toJson(c)), c) << rawValue(c);
            EXPECT_EQ(fromRawValue<E>(rawValue(c)), c);
        }
    };
    roundTrip(allCases<LookTarget>());
    roundTrip(allCases<LogProfile>());
    roundTrip(allCases<FilmFormat>());
    roundTrip(allCases<GrainType>());
    roundTrip(allCases<DyeResponse>());
    roundTrip(allCases<Paper>());
    roundTrip(allCases<Toning>());
    roundTrip(allCases<CrossProcess>());
    roundTrip(allCases<Scanner>());
    roundTrip(allCases<CropRatio>());
    // A stored name must match in case from its first letter.
    EXPECT_FALSE(fromRawValue<CrossProcess>("SlideAsNegative"));
}

TEST(Enums, CurveChannelRawValues) {
    // Channels are stored as numbers, with green at 2 and blue at 3. The numbers just outside, 4
    // and -1, give no channel instead of a cast to an invalid one.
    EXPECT_EQ(curveChannelFromRaw(3), CurveChannel::blue);
    EXPECT_FALSE(curveChannelFromRaw(4));
    EXPECT_FALSE(curveChannelFromRaw(-1));
    EXPECT_EQ(rawValue(CurveChannel::green), 2);
    EXPECT_EQ(label(CurveChannel::master), "RGB");
}

TEST(CropRatioAspect, TableOfCases) {
    struct Case {
        CropRatio ratio;
        double image;
        bool flipped;
        double custom;
        // No value means that the crop has no fixed shape, as with the free ratio, whether flipped
        // or not.
        std::optional<double> expected;
    };
    // Any comparison with NaN is false, so an image of unknown shape is not found to be narrower
    // than 1 and gets the landscape form, 1.5 for three to two.
    const double nan = std::nan("");
    // Some ratios turn with the image: three to two gives 1.5 at an aspect of 1.0 but 2/3 at 0.99,
    // and sixteen to nine gives 9/16 = 0.5625 at 0.7. Others keep their form: four to five stays
    // 0.8 on a landscape image, and xpan stays 65/24 on a portrait one. A flip then inverts the
    // result, so 0.8 becomes 1.25, but it leaves original as it is.
    const Case cases[] = {
        {CropRatio::threeTwo, 1.0, false, 1, 1.5},  // a square image counts as landscape
        {CropRatio::threeTwo, 0.99, false, 1, 2.0 / 3.0},
        {CropRatio::threeTwo, nan, false, 1, 1.5},
        {CropRatio::fourFive, 1.5, false, 1, 0.8},
        {CropRatio::fourFive, 1.5, true, 1, 1.25},
        {CropRatio::free, 1.5, false, 1, std::nullopt},
        {CropRatio::free, 1.5, true, 1, std::nullopt},
        {CropRatio::original, 1.7, false, 1, 1.7},
        {CropRatio::original, 1.7, true, 1, 1.7},
        {CropRatio::square, 0.5, true, 1, 1.0},
        {CropRatio::custom, 1.0, false, 1.5, 1.5},
        {CropRatio::custom, 1.0, true, 1.5, 1 / 1.5},
        {CropRatio::xpan, 0.5, false, 1, 65.0 / 24.0},
        {CropRatio::xpan, 1.5, true, 1, 24.0 / 65.0},
        {CropRatio::scope, 1.5, true, 1, 1 / 2.39},
        {CropRatio::sixteenNine, 0.7, false, 1, 0.5625},
        {CropRatio::sixteenNine, 0.7, true, 1, 1 / 0.5625},
        {CropRatio::fiveSeven, 1.2, false, 1, 1.4},
        {CropRatio::twoOne, 0.8, false, 1, 0.5},
        {CropRatio::fourThree, 2.0, false, 1, 4.0 / 3.0},
        {CropRatio::flat, 2.0, false, 1, 1.85},
    };
    for (const auto& c : cases) {
        auto got = aspect(c.ratio, c.image, c.flipped, c.custom);
        // Compares presence first, so the values are looked at only when both sides have one.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << rawValue(c.ratio);
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << rawValue(c.ratio) << " flipped " << c.flipped;
        }
    }
}
