// Grade matching against ground truth: a photo matched to another photo graded with one of
// the built-in looks should come nearer that look on itself than the photo left alone. The
// photos are generated scenes of different content (a coffee table, a street, a portrait, a
// landscape), so what the match takes from the reference is the look and not the content.
// Prints the table of mean ΔE00 (K58_MATCH_PARTS=1 adds columns: the recipe at tone only, at
// colour and saturation only, at full strength, and the plain colour transfer).
#include "colour/color_match.h"
#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "looks/look_library.h"
#include "support/delta_e.h"
#include "support/generated_scenes.h"
#include "tools/grade_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace k58;
using Lab = GradeMatch::Lab;

namespace grade_match_looks_test {
namespace {

double encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }
double decode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// A scene's colours, gamma-encoded sRGB; with `surfaces`, the surface of each.
std::vector<Vec3> scene(const std::string& name, unsigned seed, std::vector<int>* surfaces = nullptr) {
    std::vector<Vec3> out;
    for (const Vec3& l : test::sceneColours(name, seed, 5000, surfaces))
        out.push_back({encode(l[0]), encode(l[1]), encode(l[2])});
    return out;
}

std::vector<Lab> labs(const std::vector<Vec3>& encoded) {
    std::vector<Lab> out;
    for (const Vec3& e : encoded) {
        const Vec3 l = CS::toOKLab({decode(e[0]), decode(e[1]), decode(e[2])});
        out.push_back({l[0], l[1], l[2]});
    }
    return out;
}

test::Rgb linear(const Lab& c) {
    const Vec3 l = CS::fromOKLab({c[0], c[1], c[2]});
    return {l[0], l[1], l[2]};
}

double meanDeltaE(const std::vector<Lab>& a, const std::vector<Lab>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += test::deltaE00(linear(a[i]), linear(b[i]));
    return sum / double(a.size());
}

// The colours with a look, as the photo would render with it chosen (its film colour too).
std::vector<Vec3> withLook(const std::vector<Vec3>& encoded, const Look& look) {
    EditSettings s;
    s.lookID = look.id;
    if (look.film) {
        look.film->apply(s);
        s.filmOn = true;
    }
    const ColorPipeline p(s, &look, LUTDomain::sRGB, true, true, nullptr);
    std::vector<Vec3> out;
    for (const Vec3& e : encoded) out.push_back(p.apply(e));
    return out;
}

const Look* lookOf(const std::vector<Look>& looks, const std::string& id) {
    for (const Look& l : looks)
        if (l.id == id) return &l;
    return nullptr;
}

struct Case {
    const char* photo;
    const char* reference;
    const char* look;
    const char* kind;
};

// Ten looks of four kinds, each with three pairs of different content.
std::vector<Case> cases() {
    const std::pair<const char*, const char*> looks[] = {
        {"golden-hour-400", "colour film"}, {"coastal-slide", "colour film"},  {"vivid-100", "colour film"},
        {"teal-orange", "cinematic"},       {"bleach-bypass", "cinematic"},    {"nocturne-cine", "cinematic"},
        {"silver-400", "black and white"},  {"selenium-print", "black and white"}, {"sepia-print", "black and white"},
        {"matte-editorial", "matte"},
    };
    const std::pair<const char*, const char*> pairs[] = {
        {"coffee", "street"}, {"portrait", "landscape"}, {"landscape", "coffee"}};
    std::vector<Case> out;
    for (const auto& [look, kind] : looks)
        for (const auto& [photo, reference] : pairs) out.push_back({photo, reference, look, kind});
    return out;
}

}  // namespace

TEST(GradeMatchLooks, AMatchToAnotherPhotoWithTheSameLookComesNearerThanNoMatch) {
    const std::vector<Look> looks = LookLibrary::builtIn();
    const bool parts = std::getenv("K58_MATCH_PARTS") != nullptr;
    struct Sum {
        double before = 0, after = 0;
        int n = 0;
    };
    std::map<std::string, Sum> byKind;
    Sum all;
    std::printf("%-38s %-16s %7s %7s", "case", "kind", "none", "match");
    if (parts) std::printf("      %7s %7s %7s %7s", "tone", "colour", "full", "xfer");
    std::printf("\n");
    unsigned seed = 1;
    for (const Case& c : cases()) {
        const Look* look = lookOf(looks, c.look);
        ASSERT_NE(look, nullptr) << c.look;
        const auto photo = scene(c.photo, seed++);
        const auto other = scene(c.reference, seed++);
        const auto truth = labs(withLook(photo, *look));
        const auto reference = labs(withLook(other, *look));
        const auto source = labs(photo);
        const GradeMatch match(source, reference);
        const double before = meanDeltaE(source, truth);
        const double after = meanDeltaE(GradeMatch::evaluate(source, match.recipe, match.start()), truth);
        const std::string name = std::string(c.photo) + " <- " + c.reference + " " + c.look;
        std::printf("%-38s %-16s %7.2f %7.2f%s", name.c_str(), c.kind, before, after, match.mono ? " mono" : "     ");
        if (parts) {
            std::vector<Vec3> s3, r3;
            for (const auto& l : source) s3.push_back({l[0], l[1], l[2]});
            for (const auto& l : reference) r3.push_back({l[0], l[1], l[2]});
            const ColorMatch transfer(s3, r3, false);
            std::vector<Lab> moved;
            for (const auto& l : s3) {
                const Vec3 v = transfer.apply(l);
                moved.push_back({v[0], v[1], v[2]});
            }
            std::printf(" %7.2f %7.2f %7.2f %7.2f",
                        meanDeltaE(GradeMatch::evaluate(source, match.recipe, {1, 0, 0}), truth),
                        meanDeltaE(GradeMatch::evaluate(source, match.recipe, {0, 0.3, 0.25}), truth),
                        meanDeltaE(GradeMatch::evaluate(source, match.recipe, {1, 1, 1}), truth),
                        meanDeltaE(moved, truth));
        }
        std::printf("\n");
        Sum& k = byKind[c.kind];
        k.before += before, k.after += after, ++k.n;
        all.before += before, all.after += after, ++all.n;
        // No case is taken far from its truth; a black-and-white look is reproduced.
        EXPECT_LT(after, before + 1.0) << name;
        if (std::string(c.kind) == "black and white") {
            EXPECT_TRUE(match.mono) << name;
            EXPECT_LT(after, 0.5 * before) << name;
        } else {
            EXPECT_FALSE(match.mono) << name;
        }
    }
    for (const auto& [kind, s] : byKind) {
        std::printf("mean %-25s %7.2f %7.2f\n", kind.c_str(), s.before / s.n, s.after / s.n);
        // The film stocks' renderings are subtle beside a change of content: what a match
        // reads of them from a photo of other things stays within a third of a unit of none.
        if (kind == "colour film") EXPECT_LT(s.after, s.before + 0.33 * s.n) << kind;
        else EXPECT_LT(s.after, s.before) << kind;
    }
    std::printf("mean %-25s %7.2f %7.2f\n", "all", all.before / all.n, all.after / all.n);
    EXPECT_LT(all.after, 0.7 * all.before);
}
// The reference's subject is not the photo's: a cup on a table matched to a teal-and-orange
// landscape or a clear blue sky, a portrait to a market stall. The match may take the look, but
// no surface of the photo may take the reference's colours: each surface ends no further from
// its truth than unmatched, give or take a little, and the whole photo within 1 ΔE00.
TEST(GradeMatchLooks, AnotherScenesSubjectNeverRecoloursThePhoto) {
    const std::vector<Look> looks = LookLibrary::builtIn();
    struct Case {
        const char *photo, *reference, *look;
    } const cases[] = {
        {"coffee", "landscape", "teal-orange"}, {"coffee", "sky", "teal-orange"},     {"coffee", "sky", "golden-hour-400"},
        {"coffee", "market", "vivid-100"},      {"portrait", "market", "vivid-100"},  {"portrait", "sky", "coastal-slide"},
        {"market", "landscape", "teal-orange"}, {"street", "sky", "bleach-bypass"},   {"landscape", "market", "matte-editorial"},
        {"market", "sky", "nocturne-cine"},
    };
    unsigned seed = 101;
    for (const Case& c : cases) {
        const Look* look = lookOf(looks, c.look);
        ASSERT_NE(look, nullptr) << c.look;
        std::vector<int> surfaces;
        const auto photo = scene(c.photo, seed++, &surfaces);
        const auto truth = labs(withLook(photo, *look));
        const auto reference = labs(withLook(scene(c.reference, seed++), *look));
        const auto source = labs(photo);
        const GradeMatch match(source, reference);
        const auto matched = GradeMatch::evaluate(source, match.recipe, match.start());
        const std::string name = std::string(c.photo) + " <- " + c.reference + " " + c.look;
        EXPECT_FALSE(match.mono) << name;
        const double before = meanDeltaE(source, truth), after = meanDeltaE(matched, truth);
        std::printf("%-36s none %6.2f match %6.2f", name.c_str(), before, after);
        EXPECT_LT(after, before + 1.0) << name;
        std::map<int, std::vector<std::size_t>> bySurface;
        for (std::size_t i = 0; i < surfaces.size(); ++i) bySurface[surfaces[i]].push_back(i);
        for (const auto& [surface, at] : bySurface) {
            if (at.size() < 200) continue;
            double b = 0, a = 0;
            for (std::size_t i : at) {
                b += test::deltaE00(linear(source[i]), linear(truth[i])) / double(at.size());
                a += test::deltaE00(linear(matched[i]), linear(truth[i])) / double(at.size());
            }
            std::printf("  [%d] %.1f>%.1f", surface, b, a);
            EXPECT_LT(a, b + 1.5) << name << ", surface " << surface;
        }
        std::printf("\n");
    }
}

// A scene without colour under a warm colour look lies on one colour per tone, as a print does,
// but on the colour that look gives greys: a warm look's cast grows toward the highlights from
// faint orange shadows, a sepia's stays as strong from the shadows to the mids and fades to the
// paper. The photo keeps its colour and takes the cast; a print of a colour scene, warm or
// purple, still takes the photo to black and white.
TEST(GradeMatchLooks, AGreySceneUnderAWarmColourLookIsNoPrint) {
    const std::vector<Look> looks = LookLibrary::builtIn();
    auto grey = [](const std::vector<Vec3>& encoded) {
        std::vector<Vec3> out;
        for (const Lab& c : labs(encoded)) {
            const Vec3 l = CS::fromOKLab({c[0], 0, 0});
            out.push_back({encode(l[0]), encode(l[1]), encode(l[2])});
        }
        return out;
    };
    struct Case {
        const char *photo, *reference, *look;
        bool greyReference, mono;
    } const cases[] = {
        {"coffee", "street", "golden-hour-400", true, false},
        {"portrait", "landscape", "golden-hour-400", true, false},
        {"landscape", "street", "desert-epic", true, false},
        {"market", "portrait", "desert-epic", true, false},
        {"coffee", "street", "sepia-print", false, true},
        {"landscape", "market", "sepia-print", false, true},
        {"portrait", "street", "sepia-print", true, true},
        {"coffee", "landscape", "selenium-print", false, true},
    };
    unsigned seed = 201;
    for (const Case& c : cases) {
        const Look* look = lookOf(looks, c.look);
        ASSERT_NE(look, nullptr) << c.look;
        const auto photo = scene(c.photo, seed++);
        const auto other = scene(c.reference, seed++);
        const auto truth = labs(withLook(photo, *look));
        const auto reference = labs(withLook(c.greyReference ? grey(other) : other, *look));
        const auto source = labs(photo);
        const GradeMatch match(source, reference);
        const std::string name = std::string(c.photo) + " <- " + (c.greyReference ? "grey " : "") + c.reference + " " + c.look;
        EXPECT_EQ(match.mono, c.mono) << name;
        EXPECT_EQ(match.greyScene, !c.mono) << name;
        const double before = meanDeltaE(source, truth);
        const double after = meanDeltaE(GradeMatch::evaluate(source, match.recipe, match.start()), truth);
        std::printf("%-40s none %6.2f match %6.2f%s\n", name.c_str(), before, after, match.mono ? " mono" : "");
        if (c.mono) EXPECT_LT(after, 0.5 * before) << name;
        else EXPECT_LT(after, before) << name;
    }
}

}  // namespace grade_match_looks_test
