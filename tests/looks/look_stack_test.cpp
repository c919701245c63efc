#include "looks/look_stack.h"

#include "platform/json_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace k58;
using nlohmann::json;

namespace {

LookStack readStack(const json& j) { return fromJson(j, static_cast<LookStack*>(nullptr)); }

LookLayer layerIn(const char* name, std::optional<Uuid> group = std::nullopt) {
    LookLayer l(name, LayerKind::colour);
    l.group = group;
    return l;
}

std::vector<std::string> names(const LookStack& s) {
    std::vector<std::string> out;
    for (const auto& l : s.layers) out.push_back(l.name);
    return out;
}

}  // namespace

TEST(LookStack, EmptyObjectReadsAsANewStack) {
    LookStack s = readStack(json::object());
    EXPECT_EQ(s, LookStack("Look"));
    EXPECT_TRUE(s.dials.isNeutral());
    EXPECT_FALSE(s.solo || s.alternatives || s.position);
    EXPECT_EQ(s.extras, LookExtras{});
    EXPECT_THROW(readStack(json("stack")), jsonread::JsonDecodeError);
}

TEST(LookStack, RoundTripDropsOnlyTheSolo) {
    LayerGroup group{Uuid::random(), "Warm", LayerBlend::overlay, 70, true, true};
    LookStack s("Mine", {layerIn("A", group.id), layerIn("B")});
    s.groups = {group};
    s.solo = s.layers[1].id;
    s.dials = LookDials{90, 100, 80, 5, -10};
    s.customDials = {CustomDial{Uuid::random(), "Dial 1", 40, {DialLink{s.layers[0].id, 10, 90}}}};
    s.alternatives = std::vector<LookStack>{LookStack("Variant")};
    s.position = 0;
    s.extras.grain = 22;
    json j = toJson(s);
    EXPECT_TRUE(j.contains("solo"));
    LookStack back = readStack(j);
    EXPECT_FALSE(back.solo);
    s.solo.reset();
    EXPECT_EQ(back, s);
}

TEST(LookStack, WritesOptionalKeysOnlyWhenSet) {
    json j = toJson(LookStack("Plain"));
    EXPECT_EQ(j.size(), 6u);
    for (const char* key : {"solo", "alternatives", "position"}) EXPECT_FALSE(j.contains(key)) << key;
}

TEST(LookStack, OneBadElementEmptiesItsWholeArray) {
    LayerGroup good{Uuid::random(), "G", LayerBlend::normal, 100, true, false};
    LookStack s("S", {layerIn("A", good.id)});
    s.groups = {good, good};
    json j = toJson(s);
    j["groups"][1].erase("collapsed");
    LookStack read = readStack(j);
    EXPECT_TRUE(read.groups.empty());
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_EQ(read.layers[0].group, good.id);

    json badLayer = toJson(s);
    badLayer["layers"].push_back(3);
    EXPECT_TRUE(readStack(badLayer).layers.empty());
    json badDial = toJson(s);
    badDial["customDials"] = json::array({{{"id", Uuid::random().text()}, {"name", "x"}, {"value", 1}}});
    EXPECT_TRUE(readStack(badDial).customDials.empty());
    json badDials = toJson(s);
    badDials["dials"].erase("warmth");
    EXPECT_TRUE(readStack(badDials).dials.isNeutral());
    EXPECT_EQ(readStack(json{{"name", 5}, {"position", 1.5}}).name, "Look");
    EXPECT_FALSE(readStack(json{{"position", 1.5}}).position);
}

TEST(LookStack, NestedStacksAreReadOnlyAFewLevelsDeep) {
    // Mix corners inside mix corners, far deeper than the Lab ever makes.
    json inner = toJson(LookStack("Bottom"));
    for (int level = 0; level < 40; ++level) {
        LookLayer mixLayer("Mix", LayerKind::mix);
        json layer = toJson(mixLayer);
        layer["mix"] = json{{"corners", json::array({inner})}, {"x", 0.5}, {"y", 0.5}};
        inner = json{{"name", "Level"}, {"layers", json::array({layer})}};
        inner["alternatives"] = json::array({json{{"name", "Alt"}}});
    }
    LookStack top = readStack(inner);
    int depth = 1;
    const LookStack* s = &top;
    while (!s->layers.empty() && s->layers[0].mix && !s->layers[0].mix->corners.empty()) {
        s = &s->layers[0].mix->corners[0];
        ++depth;
    }
    EXPECT_EQ(depth, maxStackNesting);
    EXPECT_TRUE(top.alternatives);
    EXPECT_FALSE(s->alternatives);  // the deepest stack cannot hold variants either
}

TEST(LookStack, CustomDialsSetEffectiveAmounts) {
    LookLayer layer = layerIn("A");
    layer.amount = 80;
    LookStack s("S", {layer});
    s.customDials = {CustomDial{Uuid::random(), "D", 50, {DialLink{layer.id, 20, 60}}}};
    EXPECT_DOUBLE_EQ(s.amount(layer), 40);
    s.customDials[0].value = 0;
    EXPECT_DOUBLE_EQ(s.amount(layer), 20);
    s.customDials[0].value = 150;
    EXPECT_DOUBLE_EQ(s.amount(layer), 80);

    s.customDials = {CustomDial{Uuid::random(), "First", 100, {DialLink{layer.id, 0, 30}}},
                     CustomDial{Uuid::random(), "Second", 100, {DialLink{layer.id, 0, 70}}}};
    EXPECT_DOUBLE_EQ(s.amount(layer), 70);
    EXPECT_DOUBLE_EQ(s.amount(layerIn("Other")), 100);
}

TEST(LookStackTidy, GathersGroupsAtTheirFirstMember) {
    LayerGroup g1{Uuid::random(), "G1"};
    LookStack s("S", {layerIn("A", g1.id), layerIn("B"), layerIn("C", g1.id), layerIn("D", g1.id), layerIn("E")});
    s.groups = {g1};
    s.tidy();
    EXPECT_EQ(names(s), (std::vector<std::string>{"A", "C", "D", "B", "E"}));
    EXPECT_EQ(s.groups.size(), 1u);
    LookStack again = s;
    again.tidy();
    EXPECT_EQ(again, s);
    LookStack empty("Empty");
    empty.tidy();
    EXPECT_EQ(empty, LookStack("Empty"));
}

TEST(LookStackTidy, LeavesNoDanglingReferences) {
    LayerGroup kept{Uuid::random(), "Kept"}, unused{Uuid::random(), "Unused"};
    const Uuid missingGroup = Uuid::random();
    LookStack s("S", {layerIn("A", missingGroup), layerIn("B", kept.id), layerIn("C")});
    s.groups = {unused, kept};
    const Uuid deletedLayer = Uuid::random();
    s.customDials = {CustomDial{Uuid::random(), "D", 30, {DialLink{deletedLayer, 0, 100}, DialLink{s.layers[2].id, 5, 50}}},
                     CustomDial{Uuid::random(), "Empty", 60, {DialLink{deletedLayer, 0, 100}}}};
    s.solo = deletedLayer;
    s.tidy();
    EXPECT_EQ(names(s), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(s.layers[0].group);
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].id, kept.id);
    ASSERT_EQ(s.customDials.size(), 2u);
    ASSERT_EQ(s.customDials[0].links.size(), 1u);
    EXPECT_EQ(s.customDials[0].links[0].layer, s.layers[2].id);
    EXPECT_EQ(s.customDials[0].value, 30);
    EXPECT_TRUE(s.customDials[1].links.empty());
    EXPECT_FALSE(s.solo);

    // Every reference left names something that exists.
    for (const auto& l : s.layers)
        if (l.group) {
            EXPECT_TRUE(std::any_of(s.groups.begin(), s.groups.end(), [&](auto& g) { return g.id == *l.group; }));
        }

    s.solo = kept.id;  // a solo on a group with layers stays
    s.tidy();
    EXPECT_EQ(s.solo, kept.id);
    s.layers.erase(s.layers.begin() + 1);  // its last layer goes: the group and the solo go too
    s.tidy();
    EXPECT_TRUE(s.groups.empty());
    EXPECT_FALSE(s.solo);
}
