/*
 * Checks how a film preset is read from and written to JSON, how it is applied to edit settings,
 * and how looks compare. Decoding fills absent or null keys from the defaults but rejects the
 * whole object on a wrong kind or an unknown name. Round trips through JSON and through an edit
 * show that the preset's 48 fields are carried over and that nothing else in the edit moves. Looks
 * are equal by id alone.
 */
#include "colour/look.h"

#include "edit/edit_settings.h"
#include "platform/json_read.h"

#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using k58::FilmPreset;
using k58::Look;
using nlohmann::json;

namespace look_test {
namespace {

FilmPreset decode(const json& j) { return k58::decodeJson<FilmPreset>(j); }

Look makeLook(std::string id, std::string name) {
    Look look;
    look.id = std::move(id);
    look.name = std::move(name);
    look.group = "Portrait";
    look.cube = k58::ColourCube(2, std::vector<float>(32, 0.5f));
    return look;
}

}  // namespace

TEST(FilmPreset, EmptyObjectGivesTheDefaults) {
    FilmPreset p = decode(json::object());
    // This comparison only shows that decoder and struct agree; the literals below also catch a
    // default changed in both.
    EXPECT_EQ(p, FilmPreset{});
    EXPECT_EQ(p.grain, 18);
    EXPECT_EQ(p.grainSize, 35);
    EXPECT_EQ(p.halation, 12);
    EXPECT_EQ(p.vignette, 20);
    EXPECT_EQ(p.grainTone, 70);
    EXPECT_EQ(p.grainSoftness, 15);
    EXPECT_EQ(p.halationSize, 40);
    EXPECT_EQ(p.halationHue, 30);
    EXPECT_EQ(p.crossAmount, 70);
    EXPECT_EQ(p.shadowGrade, 2);
    EXPECT_EQ(p.highlightGrade, 2);
    EXPECT_EQ(p.toningAmount, 60);
    EXPECT_EQ(p.toneShadowHue, 230);
    EXPECT_EQ(p.toneHighlightHue, 55);
    EXPECT_EQ(p.halationRange, 50);
    EXPECT_EQ(p.halationFalloff, 50);
    EXPECT_EQ(p.stockAmount, 60);
    EXPECT_TRUE(p.dustLight);
    EXPECT_FALSE(p.halationProtect);
    EXPECT_EQ(p.format, k58::FilmFormat::f35);
    EXPECT_EQ(p.stock, k58::FilmStock::none);
    EXPECT_EQ(p.printerBlue, 0);
}

TEST(FilmPreset, MissingOrNullKeysTakeTheirDefault) {
    EXPECT_FALSE(decode({{"dustLight", false}}).dustLight);
    EXPECT_TRUE(decode(json::object()).dustLight);
    EXPECT_TRUE(decode({{"dustLight", nullptr}}).dustLight);
    EXPECT_EQ(decode({{"grain", nullptr}, {"push", 1.5}}).grain, 18);
    EXPECT_EQ(decode({{"grain", nullptr}, {"push", 1.5}}).push, 1.5);
    EXPECT_EQ(decode({{"unknownKey", "anything"}}), FilmPreset{});
}

TEST(FilmPreset, EncodesAllKeysAndRoundTrips) {
    json encoded = k58::toJson(decode(json::object()));
    // Defaults are written out too: a preset holding nothing but defaults still encodes to 48
    // keys.
    EXPECT_EQ(encoded.size(), 48u);
    EXPECT_EQ(decode(encoded), FilmPreset{});
    EXPECT_EQ(encoded["format"], "35mm");
    EXPECT_EQ(encoded["dustLight"], true);

    FilmPreset p;
    p.format = k58::FilmFormat::f45;
    p.grainType = k58::GrainType::coarse;
    p.dye = k58::DyeResponse::slide;
    p.paper = k58::Paper::glossy;
    p.crossProcess = k58::CrossProcess::negativeAsSlide;
    p.scanner = k58::Scanner::noritsu;
    p.toning = k58::Toning::split;
    p.stock = k58::FilmStock::cine500T;
    p.halationNoBacking = true;
    p.dustLight = false;
    p.filmExposure = -1.25;
    p.printerGreen = -7;
    json j = k58::toJson(p);
    EXPECT_EQ(j["stock"], "cine500T");
    EXPECT_EQ(decode(j), p);
    // Going through text as well shows that numbers such as -1.25 and the enum names survive
    // printing and parsing.
    EXPECT_EQ(decode(json::parse(j.dump())), p);
}

TEST(FilmPreset, WrongKindsAndUnknownNamesFailTheWholeRead) {
    const json cases[] = {
        {{"grain", "18"}},          {{"dustLight", 1}},          {{"halationProtect", "true"}},
        {{"stock", "Cine500T"}},    {{"stock", "cine500t"}},     {{"format", "35"}},
        {{"dye", 1}},               {{"printerRed", {1, 2}}},    {{"toning", ""}},
    };
    for (const auto& c : cases) {
        // The JSON library turns a brace list into an object only if each element is a pair
        // starting with a string, and into an array otherwise. An array would throw for another
        // reason and hide a decoder that accepts the bad value.
        ASSERT_TRUE(c.is_object()) << c.dump();
        EXPECT_THROW(decode(c), k58::jsonread::JsonDecodeError) << c.dump();
    }
    EXPECT_THROW(decode(json::array()), k58::jsonread::JsonDecodeError);
    EXPECT_EQ(decode({{"stock", "cine500T"}}).stock, k58::FilmStock::cine500T);
}

TEST(Look, IdentityIsTheId) {
    Look a = makeLook("soft-portrait", "Soft portrait");
    Look b = makeLook("soft-portrait", "Another name");
    b.isMine = true;
    b.film = FilmPreset{};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, makeLook("warm-portrait", "Soft portrait"));
    // Three looks with two ids leave two entries, which needs a hash that agrees with equality:
    // hashing the name as well could keep both a and b.
    std::unordered_set<Look> set{a, b, makeLook("warm-portrait", "Warm")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Look, DefaultsOfTheUserFields) {
    Look look = makeLook("x", "X");
    EXPECT_EQ(look.version, "1.0");
    EXPECT_EQ(look.shelf, "");
    EXPECT_FALSE(look.favourite);
    EXPECT_EQ(look.order, 0);
    EXPECT_FALSE(look.film);
    // Copies share the one cube.
    Look copy = look;
    EXPECT_EQ(copy.cube.values.get(), look.cube.values.get());
}

TEST(FilmPreset, ApplyingWritesTheFilmFieldsAndLeavesFilmOffAndTheRest) {
    FilmPreset p;
    p.grain = 44;
    p.dustLight = false;
    p.stock = k58::FilmStock::mono400;
    p.stockAmount = 85;
    p.printerRed = 3;
    p.dye = k58::DyeResponse::negative;
    p.format = k58::FilmFormat::f120;

    k58::EditSettings edit;
    // These fields lie outside the preset, so a stray write to them by `apply` would show in the
    // comparison with `before`.
    edit.exposure = 0.7;
    edit.lookID = "velvet";
    edit.filmOn = false;
    k58::EditSettings before = edit;
    p.apply(edit);
    EXPECT_FALSE(edit.filmOn) << "film stays off";
    EXPECT_EQ(edit.grain, 44);
    EXPECT_FALSE(edit.dustLight);
    EXPECT_EQ(edit.stock, k58::FilmStock::mono400);
    EXPECT_EQ(edit.stockAmount, 85);
    EXPECT_EQ(edit.printerRed, 3);
    EXPECT_EQ(edit.dye, k58::DyeResponse::negative);
    EXPECT_EQ(edit.format, k58::FilmFormat::f120);

    // Writing the before-values of the 48 fields back restores the whole recipe: nothing
    // outside them moved.
    FilmPreset old;
// The field list expands this once per field, and only the name is needed here. A field added to
// the list is therefore copied back without touching the test.
#define K58_COPY_BACK(type, name, fallback) old.name = before.name;
    K58_FILM_PRESET_FIELDS(K58_COPY_BACK)
#undef K58_COPY_BACK
    old.apply(edit);
    EXPECT_EQ(edit, before);

    // Applied again with film on, since the first pass could not tell "left alone" from "switched
    // off".
    edit.filmOn = true;
    p.apply(edit);
    EXPECT_TRUE(edit.filmOn) << "film stays on";
}
}  // namespace look_test
