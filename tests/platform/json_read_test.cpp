/*
 * Checks the strict JSON accessors, the UUID text form and the decimal integer parser at the edges
 * of what they accept. The accessors answer a wrong kind, a missing member or an unsuitable value
 * with JsonDecodeError, while the UUID and integer parsers return an empty result that the caller
 * has to test.
 */
#include "platform/json_read.h"

#include <gtest/gtest.h>

// Inside the reader's namespace, not through a using-directive: the C JPEG library has a global
// `boolean`.
namespace k58::jsonread {
namespace {

TEST(JsonRead, StrictKindsAndRanges) {
    json obj = json::parse(R"({"n": 1.5, "i": 3, "f": 3.0, "big": 1e12, "b": true, "s": "x", "p": [1, 2]})");
    EXPECT_EQ(number(obj, "n"), 1.5);
    EXPECT_EQ(integer(obj, "i"), 3);
    // 3.0 is held as a floating-point number but is whole, so it passes as an integer, where 1.5
    // does not.
    EXPECT_EQ(integer(obj, "f"), 3);
    EXPECT_THROW(integer(obj, "n"), JsonDecodeError);
    // 1e12 is whole as well, so what is refused here is its size, which is past 32 bits.
    EXPECT_THROW(integer(obj, "big"), JsonDecodeError);
    EXPECT_THROW(number(obj, "s"), JsonDecodeError);
    // A number does not stand in for a truth value, not even a non-zero one.
    EXPECT_THROW(boolean(obj, "i"), JsonDecodeError);
    EXPECT_THROW(text(obj, "missing"), JsonDecodeError);
    EXPECT_THROW(member(json::array(), "n"), JsonDecodeError);
    EXPECT_EQ(point(obj["p"]), (std::array<double, 2>{1, 2}));
    EXPECT_THROW(point(json::parse("[1]")), JsonDecodeError);
}

TEST(JsonRead, EnumerationsByName) {
    enum class Kind { a, b };
    // A name's position is the enumerator's value: "b" at index 1 gives Kind::b, so the table and
    // the enumeration must keep the same order.
    static constexpr std::array<const char*, 2> names{"a", "b"};
    EXPECT_EQ(enumFromName<Kind>(json("b"), names), Kind::b);
    EXPECT_THROW(enumFromName<Kind>(json("c"), names), JsonDecodeError);
    // 1 would be a valid index into the table, but only a name is taken.
    EXPECT_THROW(enumFromName<Kind>(json(1), names), JsonDecodeError);
}

}  // namespace
}  // namespace k58::jsonread

TEST(Uuid, TextRoundTripsAndRejectsMalformed) {
    auto u = k58::Uuid::random();
    auto t = u.text();
    EXPECT_EQ(t.size(), 36u);
    EXPECT_EQ(k58::Uuid::parse(t), u);
    // Lower-case digits are read, and text() writes upper case, so text survives a round trip
    // unchanged only if it was upper case already.
    EXPECT_EQ(k58::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Empty, the 32 digits without their hyphens, and a first character that is no hexadecimal
    // digit.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(k58::Uuid::parse(bad)) << bad;
    EXPECT_NE(k58::Uuid::random(), u);
}

#include "platform/text_number.h"

TEST(DecimalIntegers, SignDigitsAndTheWholeRange) {
    struct Case { const char* text; std::optional<std::int64_t> value; };
    // The smallest value's magnitude is one more than the largest value, so reading the digits as
    // a positive number and then negating would lose it. One step past either end gives no value,
    // not a wrapped or clamped one.
    const Case cases[] = {
        {"0", 0}, {"+12", 12}, {"-7", -7}, {"0042", 42},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"++1", std::nullopt}, {"\xd9\xa1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(k58::parseDecimalInteger(c.text), c.value) << c.text;
}
