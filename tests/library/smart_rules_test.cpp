/*
 * Runs one table of cases through SmartRules::matches, the test that decides whether a photo
 * belongs to a smart collection. Each case starts from default rules, lets a small function change
 * them, and pairs them with a photo's facts, its marks and whether it is edited. Facts may be
 * absent altogether, while marks are always given, if only as defaults. A new rule needs a passing
 * and a failing row here, and a row for a photo that lacks the value it reads.
 */
#include "library/known_photo.h"
#include "library/smart_rules.h"

#include "edit/photo_meta.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace k58;

namespace smart_rules_test {
namespace {

// Only the facts that the rules read can be chosen; the lens is the same for every photo, and the
// lens case below relies on its "F1.4". The parameters take raw before video while the fields take
// video before raw. Both are bool, so a swap would compile and quietly turn raw files into videos.
KnownPhoto facts(std::string camera, std::int64_t iso, std::optional<double> taken = std::nullopt, bool raw = false,
                 bool video = false) {
    KnownPhoto k{Date{0}, std::nullopt, std::move(camera), "FE 35mm F1.4 GM", iso, video, raw, 1};
    if (taken) k.taken = Date{*taken};
    return k;
}

// A flag of -1 is a reject, 0 no flag and 1 a pick. The empty text between keywords and label
// fills a field that no case here uses.
PhotoMeta marks(int rating, int flag = 0, std::vector<std::string> keywords = {}, std::string label = {}) {
    return PhotoMeta{rating, flag, std::move(keywords), "", std::move(label)};
}

}  // namespace

TEST(SmartRules, EachRulePassesAndFailsAsItSays) {
    struct Case {
        const char* what;
        std::function<void(SmartRules&)> rule;
        // Left empty for a photo the catalogue has no facts about, which matches() receives as a
        // null pointer.
        std::optional<KnownPhoto> known;
        PhotoMeta meta;
        bool edited;
        bool passes;
    };
    auto set = [](auto f) { return std::function<void(SmartRules&)>(f); };
    // Limits include their own value: rating 3 passes a minimum of 3, and 10.5 passes as either
    // date bound. A missing value fails a rule that asks for it, so ISO 0 fails a maximum of 800
    // although 0 is below it. Text rules ignore case and accept a part, as "beach" in "Beach
    // party". An unknown flag text such as "Picks" filters nothing. With ISO 400 to 200, a photo
    // at 300 fails, as the bounds are not swapped.
    const std::vector<Case> cases{
        {"defaults pass a photo without facts or marks", set([](SmartRules&) {}), std::nullopt, PhotoMeta{}, false, true},
        {"min rating 3 passes 3", set([](SmartRules& r) { r.minRating = 3; }), std::nullopt, marks(3), false, true},
        {"min rating 3 passes 5", set([](SmartRules& r) { r.minRating = 3; }), std::nullopt, marks(5), false, true},
        {"min rating 3 fails 2", set([](SmartRules& r) { r.minRating = 3; }), std::nullopt, marks(2), false, false},
        {"rejected passes a reject", set([](SmartRules& r) { r.flag = "rejected"; }), std::nullopt, marks(0, -1), false, true},
        {"rejected fails a pick", set([](SmartRules& r) { r.flag = "rejected"; }), std::nullopt, marks(0, 1), false, false},
        {"not rejected passes a pick", set([](SmartRules& r) { r.flag = "notRejected"; }), std::nullopt, marks(0, 1), false, true},
        {"not rejected passes no flag", set([](SmartRules& r) { r.flag = "notRejected"; }), std::nullopt, marks(0), false, true},
        {"not rejected fails a reject", set([](SmartRules& r) { r.flag = "notRejected"; }), std::nullopt, marks(0, -1), false, false},
        {"picks fails no flag", set([](SmartRules& r) { r.flag = "picks"; }), std::nullopt, marks(0), false, false},
        {"an unknown flag text passes a reject", set([](SmartRules& r) { r.flag = "Picks"; }), std::nullopt, marks(0, -1), false, true},
        {"edited only fails an unedited photo", set([](SmartRules& r) { r.editedOnly = true; }), std::nullopt, marks(0), false, false},
        {"edited only passes an edited photo", set([](SmartRules& r) { r.editedOnly = true; }), std::nullopt, marks(0), true, true},
        {"photos pass a raw file", set([](SmartRules& r) { r.kind = "photos"; }), facts("", 0, {}, true), marks(0), false, true},
        {"photos fail a video", set([](SmartRules& r) { r.kind = "photos"; }), facts("", 0, {}, false, true), marks(0), false, false},
        {"raw fails a JPEG", set([](SmartRules& r) { r.kind = "raw"; }), facts("", 0), marks(0), false, false},
        {"videos fail a photo without facts", set([](SmartRules& r) { r.kind = "videos"; }), std::nullopt, marks(0), false, false},
        {"camera in lower case passes capitals", set([](SmartRules& r) { r.camera = "ilce-7m4"; }), facts("SONY ILCE-7M4", 0), marks(0), false, true},
        {"camera fails an empty camera", set([](SmartRules& r) { r.camera = "sony"; }), facts("", 0), marks(0), false, false},
        {"lens rule", set([](SmartRules& r) { r.lens = "f1.4"; }), facts("", 0), marks(0), false, true},
        {"keyword beach passes Beach party", set([](SmartRules& r) { r.keyword = "beach"; }), std::nullopt,
         marks(0, 0, {"Sunset", "Beach party"}), false, true},
        {"keyword fails no keywords", set([](SmartRules& r) { r.keyword = "beach"; }), std::nullopt, marks(0), false, false},
        {"iso max 800 fails ISO 0", set([](SmartRules& r) { r.isoMax = 800; }), facts("", 0), marks(0), false, false},
        {"iso max 800 fails ISO 1600", set([](SmartRules& r) { r.isoMax = 800; }), facts("", 1600), marks(0), false, false},
        {"iso max 800 passes ISO 100", set([](SmartRules& r) { r.isoMax = 800; }), facts("", 100), marks(0), false, true},
        {"iso min 400 over max 200 passes nothing", set([](SmartRules& r) { r.isoMin = 400; r.isoMax = 200; }), facts("", 300),
         marks(0), false, false},
        {"taken after fails a photo without a date", set([](SmartRules& r) { r.takenAfter = Date{10}; }), facts("", 0),
         marks(0), false, false},
        {"taken before fails a photo without a date", set([](SmartRules& r) { r.takenBefore = Date{10}; }), facts("", 0),
         marks(0), false, false},
        {"taken exactly at the lower bound passes", set([](SmartRules& r) { r.takenAfter = Date{10.5}; }), facts("", 0, 10.5),
         marks(0), false, true},
        {"taken exactly at the upper bound passes", set([](SmartRules& r) { r.takenBefore = Date{10.5}; }), facts("", 0, 10.5),
         marks(0), false, true},
        {"taken just past the upper bound fails", set([](SmartRules& r) { r.takenBefore = Date{10.5}; }), facts("", 0, 10.75),
         marks(0), false, false},
        {"label red fails an unlabelled photo", set([](SmartRules& r) { r.label = "red"; }), std::nullopt, marks(0), false, false},
        {"label red fails yellow", set([](SmartRules& r) { r.label = "red"; }), std::nullopt, marks(0, 0, {}, "yellow"), false, false},
        {"label red passes red", set([](SmartRules& r) { r.label = "red"; }), std::nullopt, marks(0, 0, {}, "red"), false, true},
    };
    for (const Case& c : cases) {
        // Made anew for every case, so a rule set by one row cannot carry over into the next.
        SmartRules rules;
        c.rule(rules);
        EXPECT_EQ(rules.matches("/p/a", c.known ? &*c.known : nullptr, c.meta, c.edited), c.passes) << c.what;
    }
}
}  // namespace smart_rules_test
