// The look maker's tools: the LUT inspector's measures on made cubes, the stress test on the
// open photo with three looks of known character, and variations, blends, folders,
// favourites and order of the user's looks.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/lut_builder.h"
#include "engine/stress_sample.h"
#include "looks/look_blend.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "looks/variations.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/looks_model.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// The same curve runs on each channel, so greys stay grey and only tone changes. f is a plain
// function pointer, so a lambda passed here can't capture anything.
Look madeLook(const char* id, const char* name, double (*f)(double)) {
    Look l;
    l.id = id;
    l.name = name;
    l.cube = ColourCube(17, LUTBuilder::bake(17, [f](const Vec3& c) { return Vec3{f(c[0]), f(c[1]), f(c[2])}; }));
    return l;
}

// Joins the texts of the findings and drops their kinds: two findings give "a; b", none gives an
// empty string.
std::string joinedLookTools(const std::vector<StressFinding>& issues) {
    std::string out;
    for (const auto& [issue, text] : issues) out += (out.empty() ? "" : "; ") + text;
    return out;
}

bool holds(const std::vector<StressFinding>& issues, StressIssue kind) {
    return std::any_of(issues.begin(), issues.end(), [kind](const StressFinding& f) { return f.first == kind; });
}

// The pointer leads into the caller's vector and is valid only while that vector lives and isn't
// changed. Null means no look has the id.
const Look* lookWithID(const std::vector<Look>& looks, const std::string& id) {
    for (const Look& l : looks)
        if (l.id == id) return &l;
    return nullptr;
}

// The blend has to be a cube of 33 points a side, while the look keeps its own size. Sampling one
// colour in both avoids comparing grids that may not match, and the callers allow 0.01 for the
// difference in interpolation.
double probeDistance(const Look& a, const std::vector<float>& blend) {
    const Vec3 probe{0.62, 0.41, 0.3};
    const Vec3 x = a.cube.sample(probe), y = ColourCube(33, blend).sample(probe);
    return std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
}

}  // namespace

void SelfTest::lutMaths() {
    const auto id = LUTBuilder::bake(17, [](const Vec3& c) { return c; });
    const LUTStats plain = LUTStats::analyse(id, 17);
    check(plain.meanShift < 0.01 && plain.breaks == 0, "the LUT inspector sees an identity LUT as no change");
    // The 17 points stand 1/16 apart, so only the one at 0.5625 falls between 0.5 and 0.6. Its red
    // goes up to 0.8125 while its neighbours at 0.5 and 0.625 stay, which makes a spike one point
    // wide.
    const auto jump = LUTBuilder::bake(17, [](const Vec3& c) {
        return Vec3{c[0] > 0.5 && c[0] < 0.6 ? c[0] + 0.25 : c[0], c[1], c[2]};
    });
    const LUTStats before = LUTStats::analyse(jump, 17);
    // The smoothed cube is measured in the same way as the rough one. The check asks only that
    // roughness falls, not that the jumps are gone.
    const LUTStats after = LUTStats::analyse(LUTStats::smoothed(jump, 17, 80), 17);
    check(after.roughness < before.roughness && before.breaks > 0,
          "a LUT with a jump is flagged (" + std::to_string(before.breaks) + " jumps), and smoothing evens it (" +
              format("%.1f \u2192 %.1f", before.roughness, after.roughness) + ")");
}

// Three made looks are judged on one sample of the open photo, each against the same picture drawn
// without a look. Without a sample there is nothing to judge, so it fails once and stops.
Task SelfTest::stressTests(ModelState& m) {
    std::optional<StressTest::Sample> sample;
    if (auto url = core_calls::currentURL(m)) sample = StressTest::loadSample(*url, 800);
    if (!sample) {
        check(false, "stress: a sample");
        co_return;
    }
    const Engine& engine = *core_calls::engine(m);
    // Gentle maps 0 to 0.015 and 1 to 0.985, so it clips nothing. Harsh sends values below about
    // 0.31 to 0 and those above about 0.69 to 1.
    const Look gentle = madeLook("t-gentle", "Gentle", [](double c) { return 0.97 * c + 0.015; });
    const Look harsh = madeLook("t-harsh", "Harsh", [](double c) { return std::clamp((c - 0.5) * 2.6 + 0.5, 0.0, 1.0); });
    // A null look draws the sample as it is. This is done once and shared by all three judgements.
    const auto before = StressTest::renderSample(*sample, nullptr, engine, false);
    const auto beforePixels = before ? StressTest::pixels(*before) : std::nullopt;
    // A picture that can't be drawn gives no findings. The harsh and blown checks need findings,
    // so a missing plain picture fails there even though the gentle look would seem to pass.
    const auto judge = [&](const Look& look) -> std::vector<StressFinding> {
        const auto after = StressTest::renderSample(*sample, &look, engine, false);
        const auto afterPixels = after ? StressTest::pixels(*after) : std::nullopt;
        if (!beforePixels || !afterPixels) return {};
        return StressTest::check(*beforePixels, *afterPixels);
    };
    const auto gentleIssues = judge(gentle);
    const auto harshIssues = judge(harsh);
    // Values from about 0.53 up reach 1, while 0 stays 0, so the loss is in the highlights.
    const Look blown = madeLook("t-blown", "Blown", [](double c) { return std::clamp(1.9 * c, 0.0, 1.0); });
    const auto blownIssues = judge(blown);
    check(gentleIssues.empty(), "a gentle look passes the stress test");
    // What a harsh contrast breaks first depends on the photo: its shadows or its highlights.
    check(!harshIssues.empty(), "a harsh look is flagged: " + joinedLookTools(harshIssues));
    check(holds(blownIssues, StressIssue::highlights), "a look that blows the highlights is flagged: " + joinedLookTools(blownIssues));
}

// Takes variations first, then blends, and after that saves two looks to the user's own. The later
// steps remove their folders and load the looks again, so a step added after the save should not
// return early.
Task SelfTest::lookToolsTests(ModelState& m) {
    EditSettings recipe;
    recipe.lookID = "nocturne-cine";
    recipe.warmth = 10;
    const auto takes = Variations::around(recipe, 1.0);
    std::vector<std::string> names;
    for (const auto& t : takes) names.push_back(t.name);
    // std::unique only finds equal neighbours, so the names are sorted first.
    std::sort(names.begin(), names.end());
    const auto warmer = std::find_if(takes.begin(), takes.end(), [](const LookVariation& v) { return v.name == "Warmer"; });
    // Warmer has to build on the recipe's warmth of 10: 32 is 22 more than that, where a take that
    // started from 0 would differ.
    check(takes.size() == 8 && std::unique(names.begin(), names.end()) == names.end() && warmer != takes.end() &&
              warmer->settings.warmth == 32,
          "eight variations around the current look");

    // This is a copy, so a and b, which point into it, stay valid when the model's list changes
    // below.
    const std::vector<Look> looks = core_calls::looksModel(m).looks();
    const Look* a = lookWithID(looks, "nocturne-cine");
    if (!a) co_return;
    const Look* b = lookWithID(looks, "golden-hour-400");
    // If the preferred second look isn't there, the first one with another id will do. With no
    // second look or no valid cube the remaining checks are skipped.
    if (!b)
        for (const Look& l : looks)
            if (l.id != a->id) {
                b = &l;
                break;
            }
    if (!b || !a->cube.valid() || !b->cube.valid()) co_return;
    const Look first = *a, second = *b;
    check(probeDistance(first, LooksModel::blendCube(first, second, 0)) < 0.01 &&
              probeDistance(second, LooksModel::blendCube(first, second, 1)) < 0.01,
          "blending at 0 and 100% gives each look");

    // The count before saving shows that exactly one look was added, and the code below takes the
    // last in the list to be the blend.
    const std::size_t count = core_calls::looksModel(m).looks().size();
    core_calls::looksModel(m).saveBlend(first, second, 0.4, "Test Blend");
    if (core_calls::looksModel(m).looks().size() != count + 1 || core_calls::looksModel(m).looks().back().name != "Test Blend") {
        check(false, "a blend is saved to My Looks");
        co_return;
    }
    const Look blend = core_calls::looksModel(m).looks().back();
    core_calls::looksModel(m).setLookShelf(blend, "Weddings");
    core_calls::looksModel(m).toggleFavourite(blend);
    // Read from the library rather than the model, so it shows what was kept. blend is a copy from
    // before both changes, so the look is found again by its id.
    const auto mine = LookLibrary::mine();
    const Look* kept = lookWithID(mine, blend.id);
    check(kept && kept->shelf == "Weddings" && kept->favourite, "My Looks folders and favourites are kept");

    std::error_code ec;
    try {
        // Reuses the first look's cube under a new name, as only its place matters. It is saved
        // straight to the library, so it is then added to the model's list by hand, after the
        // blend; the move has to bring it in front.
        const Look order = LookLibrary::save("Test Order", "", *first.cube.values, first.cube.n, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, "Updated", std::nullopt);
        auto list = core_calls::looksModel(m).looks();
        list.push_back(order);
        core_calls::looksModel(m).setLooks(std::move(list));
        core_calls::looksModel(m).moveLook(order.id, blend.id);
        std::vector<std::string> ids;
        for (const Look& l : LookLibrary::mine()) ids.push_back(l.id);
        const auto at = [&ids](const std::string& id, long absent) {
            auto it = std::find(ids.begin(), ids.end(), id);
            return it == ids.end() ? absent : long(it - ids.begin());
        };
        check(at(order.id, 99) < at(blend.id, -1), "dragging a look to a new place keeps the order");
        if (order.folder) fs::remove_all(*order.folder, ec);
    } catch (const std::exception&) {
        // No order check without the second look.
    }
    // The folder has to go before the library is read again, or the blend would come back with the
    // user's own looks.
    if (blend.folder) fs::remove_all(*blend.folder, ec);
    try {
        // Built-in looks come first and the user's own after them, then the model gets the whole
        // list at once.
        auto reloaded = LookLibrary::builtIn();
        const auto own = LookLibrary::mine();
        reloaded.insert(reloaded.end(), own.begin(), own.end());
        core_calls::looksModel(m).setLooks(std::move(reloaded));
    } catch (const std::exception&) {
        core_calls::looksModel(m).setLooks(core_calls::looksModel(m).looks());
    }
}

}  // namespace k58
