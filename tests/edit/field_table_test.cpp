// The recipe's field table against what is derived from it: the group key lists, the
// sections' Reset, change marks and bypass, and the film keys.
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/field_info.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>

using namespace k58;
using nlohmann::json;

namespace field_table_test {
namespace {

json objectOf(const EditSettings& s) { return json::parse(s.json(false)); }

// A recipe whose every number, switch and choice differs from the defaults.
EditSettings everyFieldMoved() {
    json j = objectOf(EditSettings());
    std::vector<json*> pending{&j};
    while (!pending.empty()) {
        json* v = pending.back();
        pending.pop_back();
        if (v->is_boolean()) *v = !v->get<bool>();
        else if (v->is_number()) *v = v->get<double>() + 3;
        else if (v->is_structured())
            for (auto& e : *v) pending.push_back(&e);
    }
    EditSettings s = *EditSettings::decode(j.dump());
    s.lookID = s.cameraMatch = "x";
    s.lookTarget = LookTarget::subject;
    s.format = FilmFormat::f120;
    s.grainType = GrainType::fine;
    s.dye = DyeResponse::slide;
    s.stock = FilmStock::mono400;
    s.paper = Paper::glossy;
    s.toning = Toning::split;
    s.crossProcess = CrossProcess::negativeAsSlide;
    s.scanner = Scanner::flat;
    s.logProfile = LogProfile::vlog;
    s.curve.red.push_back({0.5, 0.6});
    s.spots = {RetouchSpot{}};
    s.removals = {RemoveRegion{}};
    s.masks = {MaskLayer{}};
    return s;
}

// The names of the members in which two recipes differ.
std::set<std::string> differing(const EditSettings& a, const EditSettings& b) {
    json A = objectOf(a), B = objectOf(b);
    std::set<std::string> out;
    for (auto name : EditSettings::fieldNames()) {
        std::string key(name);
        if (A.value(key, json()) != B.value(key, json())) out.insert(key);
    }
    return out;
}

std::set<std::string> namesOf(const std::set<std::string_view>& views) { return {views.begin(), views.end()}; }

// Where a member pointer points in a recipe.
std::string nameOf(double EditSettings::*field) {
    EditSettings s;
    std::string out;
    EditSettings::visitFields(s, [&](std::string_view n, auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
            if (&(s.*field) == &v) out = std::string(n);
    });
    return out;
}

}  // namespace

TEST(FieldTable, OneRowPerFieldInDeclarationOrder) {
    ASSERT_EQ(fieldRules().size(), EditSettings::fieldCount);
    for (std::size_t i = 0; i < fieldRules().size(); ++i) EXPECT_EQ(fieldRules()[i].name, EditSettings::fieldNames()[i]);
    for (EditGroup g : allCases<EditGroup>()) {
        std::vector<std::string_view> expected;
        for (const FieldRule& r : fieldRules())
            if (r.group == g) expected.push_back(r.name);
        EXPECT_EQ(std::vector<std::string_view>(keys(g).begin(), keys(g).end()), expected) << rawValue(g);
    }
}

TEST(FieldTable, EverySliderRowDescribesItsOwnNumber) {
    const EditSettings d;
    std::set<std::string_view> seen;
    for (const FieldSlider& f : fieldSliders()) {
        SCOPED_TRACE(std::string(f.name));
        EXPECT_TRUE(seen.insert(f.name).second);
        EXPECT_EQ(nameOf(f.field), f.name);
        EXPECT_EQ(fieldSlider(f.name), &f);
        EXPECT_FALSE(f.label.empty());
        EXPECT_LT(f.lower, f.upper);
        EXPECT_EQ(f.defaultValue, d.*f.field);
        EXPECT_TRUE(f.lower <= f.defaultValue && f.defaultValue <= f.upper);
    }
    EXPECT_EQ(fieldSlider("curve"), nullptr);  // a field without a slider
    EXPECT_EQ(fieldSlider("nothing"), nullptr);
}

// Each section's Reset puts back exactly its own fields (but those standing apart), its change
// mark follows every one of them but the quiet ones, and its bypass neutralises the zero and
// base rows and nothing else.
TEST(FieldTable, SectionRulesFollowTheRows) {
    const EditSettings d;
    const EditSettings moved = everyFieldMoved();
    std::map<std::string_view, std::set<std::string_view>> resets, marks, bypassed;
    for (const FieldRule& r : fieldRules()) {
        if (r.section.empty()) continue;
        if (r.role != SectionRole::apart) resets[r.section].insert(r.name);
        if (r.role != SectionRole::apart && r.role != SectionRole::quiet) marks[r.section].insert(r.name);
        if (r.role == SectionRole::zero || r.role == SectionRole::base) bypassed[r.section].insert(r.name);
    }
    EXPECT_EQ(resets.size(), 18u);
    // Recipes with one field moved, by name.
    std::map<std::string_view, EditSettings> single;
    const json movedTree = objectOf(moved);
    for (const FieldRule& r : fieldRules()) {
        json j = objectOf(d);
        j[std::string(r.name)] = movedTree[std::string(r.name)];
        single.emplace(r.name, *EditSettings::decode(j.dump()));
    }
    for (const auto& [section, names] : resets) {
        const std::string id(section);
        SCOPED_TRACE(id);
        EditSettings reset = moved.resetting(id);
        EXPECT_EQ(differing(moved, reset), namesOf(names));
        EXPECT_FALSE(reset.isChanged(id));
        EXPECT_EQ(differing(moved, moved.bypassing({id})), namesOf(bypassed[section]));
        for (const auto& [name, one] : single) EXPECT_EQ(one.isChanged(id), marks[section].count(name) > 0) << name;
    }
    // No field belongs to a section by "none" or by an empty id.
    EXPECT_EQ(moved.resetting(""), moved);
    EXPECT_EQ(moved.resetting("none"), moved);
    EXPECT_FALSE(moved.isChanged("none"));
    EXPECT_EQ(moved.bypassing({"none", ""}), moved);
}

// A bypass sets the type's zero for zero rows: 0 where the default is not (sharpening 25).
TEST(FieldTable, BypassZeroIsTheTypesZero) {
    const EditSettings off = EditSettings().bypassing({"detail", "glow", "print"});
    EXPECT_EQ(off.sharpening, 0);
    EXPECT_EQ(off.noiseReduction, 0);
    EXPECT_EQ(off.halation, 0);
    EXPECT_EQ(off.vignette, 0);
    EXPECT_EQ(off.shadowGrade, 2);  // a base row: neutral at its default
    EXPECT_EQ(off.toneShadowHue, EditSettings().toneShadowHue);
}

TEST(FieldTable, FilmKeysAreTheFilmSectionsNumbers) {
    const std::set<std::string> film = EditSettings::filmSections();
    EXPECT_EQ(film, (std::set<std::string>{"fexposure", "grain", "dust", "glow", "filmcolour", "lab", "print"}));
    std::set<std::string> numbers, keys, expectedKeys;
    const EditSettings d;
    EditSettings::visitFields(d, [&](std::string_view n, const auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) numbers.insert(std::string(n));
    });
    for (const FieldRule& r : fieldRules()) {
        if (!film.count(std::string(r.section))) continue;
        if (numbers.count(std::string(r.name)) && r.role != SectionRole::apart) expectedKeys.insert(std::string(r.name));
    }
    for (auto field : EditSettings::filmKeys()) keys.insert(nameOf(field));
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(keys.size(), EditSettings::filmKeys().size());
}
}  // namespace field_table_test
