#include "looks/pack_options.h"
#include "looks/pack_readme.h"

#include "colour/camera_match.h"
#include "colour/look.h"
#include "looks/look_library.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;

namespace {

PackOptions stored(const std::string& json) { return PackOptions::fromJson(json); }

Look builtInLook(const std::string& name, const std::string& note = "") {
    Look l;
    l.id = name;
    l.name = name;
    l.note = note;
    return l;
}

std::string fixedDate(LookDate d) { return isoDate(d).substr(0, 10); }

}  // namespace

TEST(PackOptions, StoredOptionsReadKeyByKey) {
    PackOptions onlyName;
    onlyName.name = "Autumn";
    PackOptions badLicence;
    badLicence.author = "Ann";
    PackOptions wrongKind;
    wrongKind.version = "3";
    wrongKind.zip = false;
    const std::pair<std::string, PackOptions> cases[] = {
        {R"({"name":"Autumn"})", onlyName},
        {R"({"licence":"everyone","author":"Ann"})", badLicence},
        {R"({"dctl":"yes","version":"3","zip":false,"name":7,"extra":1})", wrongKind},
        {R"([1,2])", PackOptions{}},
        {"not json", PackOptions{}},
        {"", PackOptions{}},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(stored(json), expected) << json;
    PackOptions d;
    EXPECT_TRUE(d.lightroom && d.cube && d.captureOne && d.previews && d.promo && d.zip && d.cameraMatched);
    EXPECT_FALSE(d.dctl || d.videoLog || d.sliderVideo);
    EXPECT_EQ(d.version, "1.0");
}

TEST(PackOptions, SavedOptionsComeBack) {
    test::TempDir dir;
    DefaultsStore store(dir / "defaults.json");
    EXPECT_EQ(PackOptions::load(store), PackOptions{});
    PackOptions o;
    o.name = "Golden Hour";
    o.licence = PackOptions::Licence::custom;
    o.customLicence = "Mine.";
    o.sliderVideo = true;
    o.cameraMatched = false;
    o.save(store);
    DefaultsStore again(dir / "defaults.json");
    EXPECT_EQ(PackOptions::load(again), o);
    EXPECT_TRUE(again.data("pack.options").has_value());
}

TEST(PackOptions, LicenceTexts) {
    PackOptions personal;
    EXPECT_EQ(personal.licenceText("", 2025),
              "LICENCE \u2014 Personal use\n\n"
              "These looks are licensed to you, the buyer, for your own photos and videos. You may use them on as many\n"
              "images as you like, including ones you share online. You may not share, resell, give away or include the\n"
              "look files (presets, profiles, LUTs, styles) in another product, or claim them as your own.\n\n"
              "\u00a9 2025 the author. All rights reserved.");
    PackOptions commercial;
    commercial.licence = PackOptions::Licence::commercial;
    const std::string c = commercial.licenceText("Ann Lee", 2026);
    EXPECT_EQ(c.substr(0, c.find('\n')), "LICENCE \u2014 Personal and client work");
    EXPECT_EQ(c.substr(c.rfind('\n') + 1), "\u00a9 2026 Ann Lee. All rights reserved.");
    PackOptions custom;
    custom.licence = PackOptions::Licence::custom;
    EXPECT_EQ(custom.licenceText("Ann", 2025), "");
    custom.customLicence = "Do as you like.";
    EXPECT_EQ(custom.licenceText("Ann", 2025), "Do as you like.");
    EXPECT_EQ(title(PackOptions::Licence::commercial), "Personal and client work");
}

TEST(PackNames, SafeNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"My / Pack: 1 ", "My - Pack- 1"},
        {" Dusk/Dawn ", "Dusk-Dawn"},
        {"\tWarm\u00a0", "Warm"},
        {"\u3000Film \u2013 Cam A\u2002", "Film \u2013 Cam A"},
        {"line\n", "line\n"},
        {"..", "Untitled"},
        {" . ", "Untitled"},
        {"", "Untitled"},
        {"a..b", "a..b"},
        {"\u00c9t\u00e9", "\u00c9t\u00e9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LookPack::safeName(in), out) << "\"" << in << "\"";
}

TEST(PackReadme, PlainPackWithoutSellerOrExtras) {
    PackOptions o;
    o.name = "Dusk";
    o.captureOne = o.previews = o.promo = false;
    const std::string text =
        LookPack::readme({builtInLook("Warm", "Soft warmth"), builtInLook("Cold", "Your look, saved")}, o, {}, {});
    EXPECT_EQ(text,
              "Dusk \u2014 version 1.0\n\nTHE LOOKS\n\n"
              "\u2022 Warm\n  Soft warmth\n"
              "\u2022 Cold\n"
              "\nWHAT'S INSIDE AND HOW TO INSTALL\n\n"
              "Lightroom Classic, Lightroom and Camera Raw (folder \u201cLightroom and Camera Raw\u201d)\n"
              "  Lightroom Classic: Develop \u203a Presets panel \u203a + \u203a Import Presets\u2026, then choose every .xmp file in\n"
              "  \u201cProfiles\u201d and \u201cPresets\u201d. Lightroom (cloud): File \u203a Import Profiles & Presets\u2026. Photoshop: Camera Raw\n"
              "  Filter \u203a Presets \u203a Import Profiles & Presets\u2026. Each look is a profile (the colour, with an Amount slider)\n"
              "  and a preset that picks the profile and adds the grain and vignette.\n"
              "LUTs (folder \u201cLUTs (.cube)\u201d), for photos and Rec.709 video\n"
              "  Photoshop: Layer \u203a New Adjustment Layer \u203a Color Lookup \u203a 3DLUT File \u203a Load 3D LUT\u2026\n"
              "  Premiere Pro: Lumetri Color \u203a Creative \u203a Look \u203a Browse\u2026   Final Cut Pro: Effects \u203a Custom LUT\n"
              "  DaVinci Resolve: Project Settings \u203a Color Management \u203a Open LUT Folder, copy them in, then Update Lists.\n"
              "LICENCE\n\nSee Licence.txt.\n");
}

TEST(PackReadme, SellerCamerasCaptureOneAndVideo) {
    PackOptions o;
    o.name = "Pack";
    o.version = "2";
    o.author = "Ann";
    o.website = "https://example.org";
    o.lightroom = true;
    o.cube = false;
    o.captureOne = false;  // the paragraph follows the errors passed, not the switch
    o.videoLog = o.dctl = true;
    CameraMatch a, b;
    a.camera = "Cam A";
    b.camera = "Cam B";
    CaptureOneStyle::Fit warm, silver;
    warm.error = 2.04;
    silver.mono = true;
    silver.error = 17.5;  // not shown: a black-and-white style is told by its tone and toning
    silver.tone = 1.26;
    silver.toning = 0.31;
    const std::string text = LookPack::readme({builtInLook("Warm")}, o, {{"Warm", warm}, {"Silver", silver}}, {a, b});
    EXPECT_EQ(text.substr(0, text.find("\n\nTHE LOOKS")), "Pack \u2014 version 2\nby Ann\nhttps://example.org");
    EXPECT_NE(text.find("  Camera matched: if you shoot Cam A, Cam B, use the versions in \u201cCamera matched\u201d\n"
                        "  for the closest match to the previews.\n\nVideo LUTs for log footage"),
              std::string::npos);
    EXPECT_NE(text.find("then add the DCTL effect to a node and pick the look.\nCapture One (folder"), std::string::npos);
    // Each style on its own, never averaged with the others.
    EXPECT_NE(text.find("  presets in the other folders are exact. How close each style comes to its look:\n"
                        "  \u2022 Silver (black and white): tone within 1.3 \u0394E, toning within 0.3 \u0394E\n"
                        "  \u2022 Warm: within 2.0 \u0394E\nLICENCE"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("average"), std::string::npos);
}

class PackReadmeChanges : public ::testing::Test {};

TEST_F(PackReadmeChanges, OwnLooksWithSeveralVersionsNewestFirst) {
    auto save = [](const std::string& name, const std::optional<Look>& over, const std::string& change) {
        std::vector<float> cube{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1,
                                0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
        return LookLibrary::save(name, "Your look from IMG_1", cube, 2, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, over, change, std::nullopt);
    };
    Look single = save("Single", std::nullopt, "");
    Look many = save("Many", std::nullopt, "");
    many = save("Many", many, "Softer");
    many = save("Many", many, "Greener");
    many = save("Many", many, "Warmer");
    PackOptions o;
    o.lightroom = o.cube = false;
    const std::string text = LookPack::readme({single, many}, o, {}, {}, fixedDate);
    EXPECT_NE(text.find("\u2022 Single (v1.0)\n\u2022 Many (v1.3)\n"), std::string::npos);
    const std::string today = fixedDate(lookDateNow());
    const std::string tail = "WHAT'S CHANGED\n\nMany\n  v1.3 (" + today + "): Warmer\n  v1.2 (" + today +
                             "): Greener\n  v1.1 (" + today + "): Softer\n  v1.0 (" + today +
                             "): First version\n\nLICENCE\n\nSee Licence.txt.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("Single\n"), std::string::npos);
}

TEST(PackReadme, DatesInTheAbbreviatedStyle) {
    // 2025-03-01 12:00 UTC is the 1st of March everywhere but past UTC+12.
    const LookDate d = *parseIsoDate("2025-03-01T12:00:00Z");
    const std::string text = LookPack::abbreviatedDate(d);
    EXPECT_NE(text.find("2025"), std::string::npos) << text;
    EXPECT_EQ(text.find("12:00"), std::string::npos) << text;
}

TEST_F(PackReadmeChanges, ALookWhoseRecordIsDamagedHasNoChanges) {
    std::vector<float> cube{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    Look look = LookLibrary::save("Hurt", "", cube, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, "", std::nullopt);
    look = LookLibrary::save("Hurt", "", cube, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, look, "Two",
                             std::nullopt);
    writeFileAtomically(*look.folder / "look.json", "{ damaged");
    PackOptions o;
    const std::string text = LookPack::readme({look}, o, {}, {}, fixedDate);
    EXPECT_NE(text.find("\u2022 Hurt (v1.1)\n"), std::string::npos);
    EXPECT_EQ(text.find("WHAT'S CHANGED"), std::string::npos);
}
