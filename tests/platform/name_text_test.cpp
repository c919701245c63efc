/*
 * Pins down two text helpers: shownName, which makes any name fit on one short line of a message,
 * and isValidUtf8, which accepts or refuses raw bytes. Both run through tables of cases, where the
 * label or the bytes themselves identify a failing row.
 */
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
    // Each é takes two bytes, so 100 of them are 200 bytes; the expected cut at 160 bytes keeps
    // exactly 80 characters.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\u00e9";
    // The control-character row passes its length, 7, because the string holds a zero byte that
    // would otherwise end it.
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
    // The ellipsis comes on top of the limit: three letters stay, then the mark.
    EXPECT_EQ(shownName("abcdef", 3), "abc\u2026");
}

// What is UTF-8 and what is not, past the eight-byte run of ASCII too.
TEST(Utf8, OnlyWellFormedTextIsUtf8) {
    struct Case {
        std::string bytes;
        bool utf8;
    };
    // In the row after a run of ASCII, the bad byte is at index 11, beyond the first eight bytes.
    for (const Case& c : std::vector<Case>{
             {"", true},
             {"plain ascii, longer than eight", true},
             {"caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\xA6 \xF0\x9F\x93\xB7", true},
             {"caf\xE9.jpg", false},              // Latin-1
             {"12345678caf\xE9", false},          // after a run of ASCII
             {"\xC0\xAF", false},                // overlong
             {"\xED\xA0\x80", false},           // a surrogate
             {"\xF4\x90\x80\x80", false},       // past U+10FFFF
             {"\xE2\x80", false},                // cut short
         })
        EXPECT_EQ(isValidUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace name_text_test
}  // namespace k58
