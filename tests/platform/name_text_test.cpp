#include "platform/name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace k58 {
namespace name_text_test {
namespace {

TEST(ShownName, ANameInAMessageStaysOneShortLine) {
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\u00e9";
    for (const Case& c : std::vector<Case>{
             {"a short name", "Week 1.csv", "Week 1.csv"},
             {"exactly the limit", std::string(80, 'a'), std::string(80, 'a')},
             {"one past it", std::string(81, 'a'), std::string(80, 'a') + "\u2026"},
             {"ten megabytes", std::string(10'000'000, 'a'), std::string(80, 'a') + "\u2026"},
             {"cut between characters, not bytes", accents, accents.substr(0, 160) + "\u2026"},
             {"line breaks and other controls", std::string("a\nb\r\0c\x7f", 7), "a?b??c?"},
             {"empty", "", ""},
         })
        EXPECT_EQ(shownName(c.name), c.shown) << c.what;
    EXPECT_EQ(shownName("abcdef", 3), "abc\u2026");
}

}  // namespace
}  // namespace name_text_test
}  // namespace k58
