/*
 * Round-trips a property list through the binary writer and reader, then feeds the reader damaged
 * and hand-built bytes. One nested sample is both the source of the bytes and the expected result;
 * a refused read tests false.
 */
#include "platform/bplist.h"

#include <gtest/gtest.h>

using namespace k58;

namespace bplist_test {
namespace {

Plist sample() {
    PlistDict inner{{"n", Plist(std::int64_t(-5))}, {"big", Plist(std::int64_t(1) << 40)}, {"r", Plist(0.25)}};
    PlistArray list;
    // Twenty entries exceed the 14 that an array's marker byte can count, so the length is stored
    // after it.
    for (int i = 0; i < 20; ++i) list.emplace_back(std::int64_t(i * 1000));
    return Plist(PlistDict{{"text", Plist(std::string("plain"))},
                           {"wide", Plist(std::string("caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"))},
                           {"data", Plist(PlistData{std::string("\0\1\2", 3)})},
                           {"yes", Plist(true)},
                           {"inner", Plist(std::move(inner))},
                           {"list", Plist(std::move(list))},
                           {"empty", Plist(PlistDict{})}});
}

}  // namespace

TEST(BinaryPlist, WhatIsWrittenReadsBackTheSame) {
    const std::string bytes = writeBinaryPlist(sample());
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    auto back = readBinaryPlist(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(BinaryPlist, DamagedBytesFailToReadInsteadOfReadingPartly) {
    const std::string good = writeBinaryPlist(sample());
    // Every cut of the file fails.
    for (std::size_t n = 0; n < good.size(); n += 7) EXPECT_FALSE(readBinaryPlist(good.substr(0, n))) << n;
    // A trailer pointing the top object past the table.
    std::string bad = good;
    // The trailer ends with the table's offset in eight bytes, so this is the low byte of the top
    // object's index: 127, where the sample has at most 41 objects.
    bad[bad.size() - 9] = char(0x7F);
    EXPECT_FALSE(readBinaryPlist(bad));
    EXPECT_FALSE(readBinaryPlist("bplist00 not a property list at all, padded to the trailer size...."));
}

TEST(BinaryPlist, AnArrayHoldingItselfIsRefused) {
    // One object: an array of one reference, to itself.
    std::string b = "bplist00";
    b += char(0xA1);
    b += char(0x00);
    const char offsetTable = 8;
    b += offsetTable;
    std::string trailer(6, '\0');
    trailer += char(1);  // offset size
    trailer += char(1);  // reference size
    auto be8 = [](std::uint64_t v) {
        std::string s;
        for (int i = 7; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    // One object, top object 0, table at byte 10: the header's eight bytes plus the array's two.
    // The table's single entry, 8, leads back to the array.
    b += trailer + be8(1) + be8(0) + be8(10);
    EXPECT_FALSE(readBinaryPlist(b));
}
}  // namespace bplist_test
