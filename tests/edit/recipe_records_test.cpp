// The smaller records an edit holds: film stock, negative, portrait, retouch spots, removals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "edit/film_stock.h"
#include "edit/negative_settings.h"
#include "edit/portrait_settings.h"
#include "edit/retouch.h"
#include "platform/json_read.h"

using namespace k58;
using nlohmann::json;
using k58::jsonread::JsonDecodeError;

TEST(FilmStock, StoredUnderCaseNames) {
    EXPECT_EQ(caseCount<FilmStock>(), 13u);
    EXPECT_EQ(allCases<FilmStock>().front(), FilmStock::none);
    EXPECT_EQ(toJson(FilmStock::cine500T), json("cine500T"));
    for (auto s : allCases<FilmStock>()) EXPECT_EQ(decodeJson<FilmStock>(toJson(s)), s);
    EXPECT_THROW(decodeJson<FilmStock>(json("cine500t")), JsonDecodeError);
    EXPECT_THROW(decodeJson<FilmStock>(json(1)), JsonDecodeError);
}

TEST(NegativeSettings, DefaultsAndReadingKeyByKey) {
    NegativeSettings n;
    EXPECT_FALSE(n.enabled);
    EXPECT_EQ(n.base, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(n.dmax, (std::array<double, 3>{6, 6, 6}));
    EXPECT_EQ(n.contrast, 6.5);

    n.enabled = true;
    n.base = {0.8, 0.5, 0.3};
    EXPECT_EQ(decodeJson<NegativeSettings>(json::parse(toJson(n).dump())), n);

    // A missing, null or mistyped key takes its default; the others are still read.
    auto partial = decodeJson<NegativeSettings>(
        json::parse(R"({"enabled": true, "mono": "yes", "base": null, "dmax": [1, "1", 1], "odd": 2})"));
    NegativeSettings expected;
    expected.enabled = true;
    EXPECT_EQ(partial, expected);
    // The conversion reads three channels: a shorter list takes the default's missing
    // channels and a longer one loses its extras.
    struct Case { const char* stored; std::array<double, 3> read; };
    for (const Case& c : {Case{"[]", {6, 6, 6}}, Case{"[2, 3]", {2, 3, 6}}, Case{"[1, 2, 3, 4]", {1, 2, 3}},
                          Case{"{}", {6, 6, 6}}, Case{"7", {6, 6, 6}}}) {
        auto stored = toJson(n);
        stored["dmax"] = json::parse(c.stored);
        EXPECT_EQ(decodeJson<NegativeSettings>(stored).dmax, c.read) << c.stored;
    }
    for (const char* bad : {"[]", "3", "null"}) EXPECT_THROW(decodeJson<NegativeSettings>(json::parse(bad)), JsonDecodeError) << bad;
}

TEST(PortraitSettings, EachKeyReadOnItsOwn) {
    PortraitSettings p;
    EXPECT_EQ(p.texture, 70);
    p.smoothing = 40;
    p.teeth = 10;
    EXPECT_EQ(decodeJson<PortraitSettings>(toJson(p)), p);
    auto partial = decodeJson<PortraitSettings>(json::parse(R"({"eyes": 12, "texture": "x", "teeth": null, "odd": 1})"));
    EXPECT_EQ(partial.eyes, 12);
    EXPECT_EQ(partial.texture, 70);
    EXPECT_EQ(partial.teeth, 0);
    EXPECT_THROW(decodeJson<PortraitSettings>(json::array()), JsonDecodeError);
}

TEST(FaceShape, EqualityByOutlines) {
    FaceShape a;
    a.box = {{0.1, 0.2}, {0.3, 0.4}};
    a.nose = {{0.2, 0.3}};
    FaceShape b = a;
    EXPECT_EQ(a, b);
    b.nose.push_back({0.2, 0.31});
    EXPECT_NE(a, b);
}

TEST(RetouchSpot, WritesEveryKeyAndReadsTolerantly) {
    RetouchSpot s;
    s.heal = false;
    s.x = 1.2;  // dragged past the edge: kept as it is
    s.radius = 0.03;
    auto j = toJson(s);
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j["id"], s.id.text());
    EXPECT_EQ(decodeJson<RetouchSpot>(j), s);

    auto partial = decodeJson<RetouchSpot>(json::parse(R"({"x": 0.25, "heal": 3, "opacity": null})"));
    EXPECT_EQ(partial.x, 0.25);
    EXPECT_TRUE(partial.heal);
    EXPECT_EQ(partial.opacity, 1.0);
    EXPECT_EQ(partial.radius, 0.015);
    auto again = decodeJson<RetouchSpot>(json::parse(R"({"x": 0.25, "heal": 3, "opacity": null})"));
    EXPECT_NE(partial.id, again.id);  // a missing id is a fresh one at each read
    EXPECT_THROW(decodeJson<RetouchSpot>(json("spot")), JsonDecodeError);
}

TEST(RemoveRegion, DamagedMembersReadAsFreshIdAndNoStrokes) {
    RemoveRegion r;
    r.strokes.push_back({{{0.4, 0.5}, {0.45, 0.52}}, 0.015, false});
    EXPECT_EQ(decodeJson<RemoveRegion>(json::parse(toJson(r).dump())), r);

    auto damaged = decodeJson<RemoveRegion>(json::parse(R"({"id": "not-a-uuid", "strokes": [{"points": 1}]})"));
    EXPECT_NE(damaged.id, r.id);
    EXPECT_TRUE(damaged.strokes.empty());
    EXPECT_THROW(decodeJson<RemoveRegion>(json(nullptr)), JsonDecodeError);
}
