/*
 * Checks how two writers of one JSON list are reconciled. The first test hands mergeStoreLists
 * three lists, theirs, ours and the base both started from, and compares the result entry by
 * entry. The second goes through a real file: a read sets the base, another write changes the
 * file, and the save must merge rather than overwrite.
 */
#include "platform/files.h"
#include "platform/list_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace list_store_test {
namespace {

// Each inner pair starts with a string, so nlohmann::json builds an object; a list of these
// objects, such as json{a, b}, becomes an array instead.
json entry(const std::string& id, int value) { return json{{"id", id}, {"value", value}}; }

}  // namespace

TEST(ListStoreMerge, EachSidesChangesByID) {
    struct Case {
        const char* what;
        json theirs, ours, base, merged;
    };
    const json a = entry("a", 1), b = entry("b", 1), c = entry("c", 1);
    // In "they removed what we changed", a went from 1 to 3 on our side, so our edit outlives
    // their removal. It lands after b, since their order comes first.
    const Case cases[] = {
        {"both added", json{a, b}, json{a, c}, json{a}, json{a, b, c}},
        {"they changed, we did not", json{entry("a", 2)}, json{a}, json{a}, json{entry("a", 2)}},
        {"we changed, they did not", json{a}, json{entry("a", 3)}, json{a}, json{entry("a", 3)}},
        {"both changed: ours", json{entry("a", 2)}, json{entry("a", 3)}, json{a}, json{entry("a", 3)}},
        {"we removed", json{a, b}, json{b}, json{a, b}, json{b}},
        {"they removed", json{b}, json{a, b}, json{a, b}, json{b}},
        {"they removed what we changed", json{b}, json{entry("a", 3), b}, json{a, b}, json{b, entry("a", 3)}},
        {"their order", json{b, a}, json{a, b}, json{a, b}, json{b, a}},
        {"no ids: ours whole", json{json{{"x", 1}}}, json{json{{"x", 2}}}, json::array(), json{json{{"x", 2}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(k58::mergeStoreLists(c.theirs, c.ours, c.base), c.merged) << c.what;
}

// Two processes with one presets file: the one saving second keeps what the first added.
TEST(ListStoreMerge, ASaveKeepsWhatAnotherProcessWroteSinceTheRead) {
    k58::test::TempDir dir;
    const auto file = dir / "Presets.json";
    k58::writeJsonAtomically(file, json{entry("mine", 1)});
    json list = json::array();
    const auto readOne = [&](const json& e) { list.push_back(e); };
    // The base is now [mine], while list gathers the same entry through the callback.
    k58::readStoreList(file, readOne, "presets");
    k58::writeJsonAtomically(file, json{entry("mine", 1), entry("other", 1)});  // the other process
    list.push_back(entry("new", 1));
    k58::saveStoreList(file, list, [](const json&) {}, "presets");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(json::parse(*k58::readFile(file)), (json{entry("mine", 1), entry("other", 1), entry("new", 1)}));
    // What this process saved is its new base: removing its own entry removes it.
    k58::saveStoreList(file, json{entry("mine", 1), entry("other", 1)}, [](const json&) {}, "presets");
    EXPECT_EQ(json::parse(*k58::readFile(file)), (json{entry("mine", 1), entry("other", 1)}));
}
}  // namespace list_store_test
