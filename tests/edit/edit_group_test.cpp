/*
 * Checks how a recipe's fields are split into groups and how chosen groups are carried from a
 * source recipe into a target. The split comes first, because the merging tests rely on the key
 * lists naming each field once. Comparisons by field name go through the recipe's JSON, and a
 * source that differs from the defaults in each field shows which values were copied and which
 * stayed. The last two tests cover stacking, where masks and colour pins are added to the target's
 * instead of replacing them.
 */
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "platform/json_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace k58;
using nlohmann::json;

namespace k58 {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the enum's own
// namespace; moved into the test namespace it would no longer be used for failed comparisons.
void PrintTo(EditGroup g, std::ostream* os) { *os << rawValue(g); }
}  // namespace k58
using Groups = std::set<EditGroup>;

namespace edit_group_test {
namespace {

json objectOf(const EditSettings& s) { return json::parse(s.json(false)); }

// Changes booleans and numbers in place and walks into arrays and objects: true becomes false, 12
// becomes 13, [0, 2] becomes [1, 3]. Integers are tested before is_number, which is true for them
// as well. Strings, nulls and empty containers come out unchanged.
void bump(json& j) {
    if (j.is_boolean()) j = !j.get<bool>();
    else if (j.is_number_integer()) j = j.get<std::int64_t>() + 1;
    else if (j.is_number()) j = j.get<double>() + 1;
    else if (j.is_array() || j.is_object())
        for (auto& item : j) bump(item);
}

// A recipe that differs from the defaults in every one of its fields.
EditSettings everyFieldChanged() {
    json j = objectOf(EditSettings());
    bump(j);
    // The result is dereferenced at once, so the bumped values must still be ones that decode
    // accepts.
    EditSettings s = *EditSettings::decode(j.dump());
    // bump leaves a field alone when its JSON holds no boolean or number, so such fields are set
    // by hand from here on. A new field of that kind needs a line here too, or the fixture check
    // in EachGroupCopiesExactlyItsOwnKeys stops with its name.
    s.lookID = "look-x";
    s.cameraMatch = "camera-x";
    s.lookTarget = LookTarget::subject;
    s.format = FilmFormat::f120;
    s.grainType = GrainType::fine;
    s.dye = DyeResponse::negative;
    s.stock = FilmStock::portrait160;
    s.paper = Paper::matte;
    s.toning = Toning::sepia;
    s.crossProcess = CrossProcess::slideAsNegative;
    s.scanner = Scanner::frontier;
    s.logProfile = LogProfile::slog3;
    MaskLayer layer;
    layer.parts.push_back(MaskPart(MaskPart::Kind::sky));
    s.masks = {layer};
    s.spots = {RetouchSpot{}};
    s.removals = {RemoveRegion{}};
    s.colour.pins = {ColorPin{}};
    return s;
}

// The second, brush part gives each layer two parts, so the stacking test can see that ids are
// renewed for parts beyond the first.
MaskLayer layerOf(MaskPart::Kind kind, const char* name) {
    MaskLayer layer;
    layer.name = name;
    layer.parts = {MaskPart(kind), MaskPart(MaskPart::Kind::brush)};
    return layer;
}

Groups allGroups() {
    auto all = allCases<EditGroup>();
    return {all.begin(), all.end()};
}

}  // namespace

TEST(EditGroup, KeyListsPartitionTheRecipesFields) {
    std::map<std::string_view, int> seen;
    for (EditGroup g : allCases<EditGroup>())
        for (auto k : keys(g)) ++seen[k];
    // Looking a name up in the map also inserts it, with a count of 0 when no group lists it.
    // After this loop the map holds each field name, so a size above fieldCount can only come from
    // a key that is no field.
    for (auto name : EditSettings::fieldNames()) EXPECT_EQ(seen[name], 1) << name << " must be in exactly one group";
    EXPECT_EQ(seen.size(), EditSettings::fieldCount) << "a key list names something that is not a field";

    // Indexed by the group's numeric value, so the order must follow the enum, and a group added
    // or moved needs the same change here. The sizes add up to 106, which with the partition check
    // above also fixes the number of fields.
    const std::array<std::size_t, 14> sizes{6, 6, 3, 9, 7, 1, 6, 25, 25, 9, 5, 1, 2, 1};
    for (EditGroup g : allCases<EditGroup>()) EXPECT_EQ(keys(g).size(), sizes[std::size_t(g)]) << rawValue(g);
}

TEST(EditGroup, NamesTitlesAndTheClipboardDefault) {
    EXPECT_EQ(fromRawValue<EditGroup>("light"), EditGroup::light);
    EXPECT_EQ(fromRawValue<EditGroup>("Light"), std::nullopt);
    EXPECT_EQ(title(EditGroup::whiteBalance), "White balance and camera match");
    // Despite the name, retouch is left out along with crop: 14 groups less two give 12.
    EXPECT_EQ(everythingButCrop().size(), 12u);
    EXPECT_FALSE(everythingButCrop().count(EditGroup::crop));
    EXPECT_FALSE(everythingButCrop().count(EditGroup::retouch));

    Groups some{EditGroup::portrait, EditGroup::look};
    EXPECT_EQ(editGroupsFromJson(toJson(some)), some);
    // The set was given portrait first, yet look is written first, so the JSON order does not
    // depend on how the set was filled.
    EXPECT_EQ(toJson(some), json::parse(R"(["look", "portrait"])"));
    // One unknown name rejects the whole list, even next to a valid one, and names are matched by
    // case.
    EXPECT_THROW(editGroupsFromJson(json::parse(R"(["look", "Light"])")), jsonread::JsonDecodeError);
}

TEST(EditGroupChanged, FindsTheGroupsThatDiffer) {
    EditSettings base;
    EXPECT_TRUE(changedGroups(base, base).empty());
    EditSettings brighter = base;
    brighter.exposure = 0.5;
    EXPECT_EQ(changedGroups(base, brighter), Groups{EditGroup::light});
    EditSettings film = base;
    film.filmOn = true;
    EXPECT_EQ(changedGroups(base, film), Groups{EditGroup::texture});
    EditSettings looked = base;
    looked.lookID = "x";
    EXPECT_EQ(changedGroups(base, looked), Groups{EditGroup::look});
    EXPECT_EQ(changedGroups(looked, base), Groups{EditGroup::look});
    // Numbers compare by value: a whole number written either way is the same.
    EditSettings whole = base;
    whole.exposure = 1;
    // The JSON names only two fields, so this also needs decode to fill in the defaults for the
    // rest.
    EXPECT_TRUE(changedGroups(whole, *EditSettings::decode(R"({"exposure": 1.0, "filmOn": false})")).empty());
    EXPECT_EQ(changedGroups(EditSettings(), everyFieldChanged()), allGroups());
}

TEST(EditGroupMerging, EachGroupCopiesExactlyItsOwnKeys) {
    const EditSettings target;
    const EditSettings source = everyFieldChanged();
    const json T = objectOf(target), S = objectOf(source);
    // A field equal on both sides could not show where its value came from, so the test stops here
    // if the fixture misses one. A key absent from the JSON reads as null.
    for (auto name : EditSettings::fieldNames())
        ASSERT_NE(T.value(std::string(name), json()), S.value(std::string(name), json())) << "fixture leaves " << name;

    for (EditGroup g : allCases<EditGroup>()) {
        for (bool stack : {false, true}) {
            if (stack && (g == EditGroup::masks || g == EditGroup::colourTab)) continue;  // stacked, below
            const json R = objectOf(merging(target, source, {g}, stack));
            // The two iterators come from separate calls, which works only while keys hands back
            // the same lasting storage each time; returning a fresh container by value would break
            // this line.
            std::set<std::string_view> own(keys(g).begin(), keys(g).end());
            for (auto name : EditSettings::fieldNames()) {
                std::string k(name);
                // Film colour from an edit with film on turns the film on.
                bool fromSource = own.count(name) || (g == EditGroup::filmColour && k == "filmOn");
                EXPECT_EQ(R.value(k, json()), (fromSource ? S : T).value(k, json()))
                    << rawValue(g) << (stack ? " stacked" : "") << ": " << k;
            }
        }
        // After one group is replaced, the others must still differ from the source. For
        // filmColour the filmOn switch is copied too, but texture still differs through its other
        // fields, such as grain.
        EXPECT_EQ(changedGroups(merging(target, source, {g}, false), source),
                  [&] { Groups rest = allGroups(); rest.erase(g); return rest; }())
            << rawValue(g);
    }
}

TEST(EditGroupMerging, NoGroupsGivesTheTargetAndAllGroupsTheSource) {
    EditSettings target;
    target.exposure = 0.3;
    const EditSettings source = everyFieldChanged();
    EXPECT_EQ(merging(target, source, {}, false), target);
    EXPECT_EQ(merging(target, source, {}, true), target);
    EXPECT_EQ(merging(target, source, allGroups(), false), source);
}

TEST(EditGroupMerging, LightLeavesWhiteBalanceAndLook) {
    EditSettings target;
    target.temp = 10;
    target.lookID = "mine";
    EditSettings source;
    source.exposure = 1;
    source.contrast = 2;
    source.highlights = 3;
    source.shadows = 4;
    source.whites = 5;
    source.blacks = 6;
    source.temp = -20;
    auto r = merging(target, source, {EditGroup::light}, false);
    // Six different values, so two fields swapped in the copy would show.
    EXPECT_EQ(std::vector<double>({r.exposure, r.contrast, r.highlights, r.shadows, r.whites, r.blacks}),
              std::vector<double>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.temp, 10);
    EXPECT_EQ(r.lookID, "mine");
}

TEST(EditGroupMerging, LookFromAnEditWithoutOneRemovesTheLook) {
    EditSettings target;
    target.lookID = "mine";
    target.strength = 40;
    auto r = merging(target, EditSettings(), {EditGroup::look}, false);
    // A missing look is copied like any other value: the target's id is cleared and its strength
    // goes from 40 to the source's default of 100.
    EXPECT_EQ(r.lookID, std::nullopt);
    EXPECT_EQ(r.strength, 100);
}

TEST(EditGroupMerging, FilmColourBringsTheFilmSwitchOnlyWhenTheSourceHasFilmOn) {
    EditSettings target;
    target.grain = 44;
    EditSettings source;
    source.filmOn = true;
    source.density = 30;
    source.grain = 5;
    auto on = merging(target, source, {EditGroup::filmColour}, false);
    EXPECT_TRUE(on.filmOn);
    EXPECT_EQ(on.density, 30);
    EXPECT_EQ(on.grain, 44) << "texture stays the target's";

    // filmOn belongs to the texture group, so a source with film off must not switch the target's
    // film off. The result is then the target's own switch, checked both ways.
    source.filmOn = false;
    target.filmOn = true;
    EXPECT_TRUE(merging(target, source, {EditGroup::filmColour}, false).filmOn);
    target.filmOn = false;
    EXPECT_FALSE(merging(target, source, {EditGroup::filmColour}, false).filmOn);
}

TEST(EditGroupMerging, StackingMasksAddsFreshCopies) {
    EditSettings target;
    target.masks = {layerOf(MaskPart::Kind::subject, "mine")};
    target.subjectLight = 12;
    target.brush.exposure = 0.7;
    EditSettings source;
    source.masks = {layerOf(MaskPart::Kind::sky, "a"), layerOf(MaskPart::Kind::background, "b")};
    source.subjectLight = -30;
    source.brush.exposure = -1;

    auto stacked = merging(target, source, {EditGroup::masks}, true);
    ASSERT_EQ(stacked.masks.size(), 3u);
    EXPECT_EQ(stacked.masks[0], target.masks[0]);
    for (int i = 0; i < 2; ++i) {
        // The target's own layer keeps index 0, so source layer i lands at i + 1.
        const MaskLayer& copy = stacked.masks[i + 1];
        const MaskLayer& original = source.masks[i];
        EXPECT_EQ(copy.name, original.name);
        EXPECT_NE(copy.id, original.id);
        ASSERT_EQ(copy.parts.size(), original.parts.size());
        for (size_t p = 0; p < copy.parts.size(); ++p) {
            EXPECT_NE(copy.parts[p].id, original.parts[p].id);
            MaskPart same = copy.parts[p];
            // With the original id put back, the comparison covers the rest of the part.
            same.id = original.parts[p].id;
            EXPECT_EQ(same, original.parts[p]);
        }
    }
    // These two fields belong to the masks group as well, but stacking adds only the layers;
    // replacing, below, does bring the source's -30.
    EXPECT_EQ(stacked.subjectLight, 12);
    EXPECT_EQ(stacked.brush, target.brush);

    auto replaced = merging(target, source, {EditGroup::masks}, false);
    EXPECT_EQ(replaced.masks, source.masks);
    EXPECT_EQ(replaced.subjectLight, -30);
}

TEST(EditGroupMerging, StackingTheColourTab) {
    EditSettings target;
    target.colour.pins = {ColorPin{}};
    target.colour.curves.hueSat = {{0.2, 0.1}};
    target.colour.harmony.scheme = HarmonyScheme::complementary;
    target.colour.smoothing = 20;
    target.colour.skinHue = 60;
    EditSettings source;
    source.colour.pins = {ColorPin{}, ColorPin{}};
    source.colour.layers = {LUTLayer{Uuid::random(), "film", 40}};
    source.colour.skinEven = 30;
    source.colour.skinHue = 70;
    source.colour.keepNeutrals = false;

    auto once = merging(target, source, {EditGroup::colourTab}, true);
    auto twice = merging(once, source, {EditGroup::colourTab}, true);
    // The target's one pin plus the source's two, twice over: 1 + 2 + 2. The second merge has to
    // renew the ids again, or the same source pins would appear twice under one id.
    ASSERT_EQ(twice.colour.pins.size(), 5u);
    std::set<Uuid> ids;
    for (const auto& pin : twice.colour.pins) ids.insert(pin.id);
    EXPECT_EQ(ids.size(), 5u) << "every stacked pin gets its own id";
    ASSERT_EQ(twice.colour.layers.size(), 2u);
    EXPECT_EQ(twice.colour.layers[0], source.colour.layers[0]);
    EXPECT_EQ(twice.colour.layers[1], source.colour.layers[0]);
    EXPECT_EQ(twice.colour.curves, target.colour.curves) << "flat source curves leave the target's";
    EXPECT_EQ(twice.colour.harmony, target.colour.harmony) << "a source without harmony leaves the target's";
    EXPECT_EQ(twice.colour.smoothing, 20);
    EXPECT_EQ(twice.colour.skinEven, 30);
    // Stacking keeps the target's skinHue and keepNeutrals even where the source differs, while
    // skinEven is taken over.
    EXPECT_EQ(twice.colour.skinHue, 60);
    EXPECT_TRUE(twice.colour.keepNeutrals);

    source.colour.curves.hueHue = {{0.5, 0.3}};
    source.colour.harmony.scheme = HarmonyScheme::analogous;
    source.colour.smoothing = 5;
    auto taken = merging(target, source, {EditGroup::colourTab}, true);
    // Once the source sets them, curves, harmony and smoothing are taken whole, not blended: the
    // target's hueSat curve is gone and smoothing drops from 20 to 5.
    EXPECT_EQ(taken.colour.curves, source.colour.curves);
    EXPECT_EQ(taken.colour.harmony, source.colour.harmony);
    EXPECT_EQ(taken.colour.smoothing, 5);
}
}  // namespace edit_group_test
