/*
 * Checks that JSON nested past a fixed limit is refused by each of the parsing helpers alike, and
 * that a list store in that state is reported and its bytes preserved. The store tests gather
 * notices through a shared damage listener that refers to a local vector, so it is set before the
 * notice is raised and removed before the vector goes away.
 */
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/list_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

// `depth` arrays one inside the next, around `inner`.
std::string nested(int depth, const std::string& inner = "1") {
    // The default inner value adds no level: nested(2) is [[1]].
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

}  // namespace

TEST(JsonText, NestingIsBoundedOutsideStrings) {
    struct Case {
        const char* what;
        std::string text;
        bool within;
    };
    // Brackets inside a string don't count: the 2,000 in each string case would far exceed the
    // limit. In the escaped-quote case, taking \" for the end of the string would expose the
    // braces after it. The 600 bare braces are malformed JSON too, as an object needs keys, so it
    // is jsonNestsWithin that shows objects are counted.
    const Case cases[] = {
        {"flat", R"({"a": [1, 2], "b": {"c": 3}})", true},
        {"at the limit", nested(k58::jsonNestingLimit), true},
        {"one past it", nested(k58::jsonNestingLimit + 1), false},
        {"objects count too", std::string(600, '{') + std::string(600, '}'), false},
        {"brackets in a string", "[\"" + std::string(2000, '[') + "\"]", true},
        {"an escaped quote keeps the string open", "[\"\\\"" + std::string(2000, '{') + "\"]", true},
        {"a store nested 60,000 deep", nested(60'000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(k58::jsonNestsWithin(c.text), c.within) << c.what;
        EXPECT_EQ(k58::acceptJsonText(c.text), c.within) << c.what;
        EXPECT_EQ(k58::parseJsonTextOrDiscarded(c.text).is_discarded(), !c.within) << c.what;
        // Text that is too deep throws the JSON library's own parse_error, so a caller that
        // handles malformed text handles this as well.
        if (c.within) EXPECT_NO_THROW(k58::parseJsonText(c.text)) << c.what;
        else EXPECT_THROW(k58::parseJsonText(c.text), json::parse_error) << c.what;
    }
    // Shallow but cut short: passing the depth check does not excuse text from being well formed.
    EXPECT_THROW(k58::parseJsonText("[1,"), json::parse_error);
    EXPECT_TRUE(k58::parseJsonTextOrDiscarded("{").is_discarded());
}

// A list store too deep to read starts as empty, tells the window, and is set aside whole
// before the next save, never read in part or replaced.
TEST(JsonText, ADeepListStoreIsDamagedNotACrash) {
    k58::test::TempDir dir;
    const auto file = dir / "Presets.json";
    const std::string deep = nested(60'000);
    k58::writeFileAtomically(file, deep);
    std::vector<std::string> notices;
    k58::setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Drops whatever arrived while the listener was being set, so the exact comparison below sees
    // this test's notice alone.
    notices.clear();
    int entries = 0;
    const auto readOne = [&](const json&) { ++entries; };
    const k58::StoreListRead read = k58::readStoreList(file, readOne, "presets");
    k58::noticeDamagedList(read, "presets", "only the built-in ones are offered");
    // Removed before the save below, so notices holds only what the read led to.
    k58::setDamageListener({});
    EXPECT_TRUE(read.damaged);
    // No entry reached the callback, so nothing was taken from the part that could have been
    // scanned before the limit.
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(notices, std::vector<std::string>{"Your presets couldn't be read, so only the built-in ones are "
                                                "offered; the file is kept as it was."});
    // The save succeeds over an unreadable store, and the old bytes are then found complete under
    // the name with "(damaged)" added.
    ASSERT_TRUE(k58::saveStoreList(file, json::array({json{{"id", "a"}}}), readOne, "presets"));
    EXPECT_EQ(*k58::readFile(dir / "Presets.json (damaged)"), deep);
}

TEST(JsonText, APartlyReadListSaysTheOthersAreOffered) {
    std::vector<std::string> notices;
    k58::setDamageListener([&](const std::string& s) { notices.push_back(s); });
    notices.clear();
    // Two entries were read and one skipped, so the notice speaks of "the others" and the fallback
    // wording passed in is not used.
    k58::noticeDamagedList({.read = 2, .skipped = 1, .damaged = true}, "export presets", "only the built-in ones are offered");
    // Undamaged, so it must add no notice: the list compared below holds just the one from the
    // call before.
    k58::noticeDamagedList({.read = 3}, "export presets", "only the built-in ones are offered");
    k58::setDamageListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"Some of your export presets couldn't be read, so only the others "
                                                "are offered; the file is kept as it was."});
}
