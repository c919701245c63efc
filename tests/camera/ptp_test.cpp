/*
 * Checks the PTP byte format in both directions, the search for the JPEG in a live-view object,
 * and the guess whether a camera is a Sony. Most input is put together by small helpers here and
 * not by PTP's own writers, so a mistake shared by a writer and its reader would still show. The
 * shown() overloads turn each optional result into text, with "none" for no result, which lets one
 * table of strings cover readers of quite different types. A few cases write with PTP and read
 * back as well.
 */
#include "camera/ptp.h"
#include "camera/sony.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace k58 {
namespace ptp_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The buffer has room for a space, two digits and the terminator; the first byte goes without the
// space, so the text has none at its ends.
std::string hexOf(PtpView bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", unsigned(bytes[i]));
        out += b;
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Low byte first, the order PTP uses over USB: 0x1001 becomes 01 10.
Bytes le16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// A PTP string written unit by unit: the count byte, then each unit.
Bytes units(std::initializer_list<std::uint16_t> us) {
    // No terminator is added, so a caller that wants one passes a 0 itself; this is how the tests
    // write strings that lack one or have zeros in the middle.
    Bytes out{std::uint8_t(us.size())};
    for (std::uint16_t u : us) {
        const Bytes b = le16(u);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Takes ASCII only, as the high byte of each unit is written as 0. The count includes the
// terminator: 12 letters give a count of 13 and 1 + 26 = 27 bytes.
Bytes utf16(const std::string& ascii, bool terminated = true) {
    Bytes out{std::uint8_t(ascii.size() + (terminated ? 1 : 0))};
    for (char c : ascii) out.insert(out.end(), {std::uint8_t(c), 0});
    if (terminated) out.insert(out.end(), {0, 0});
    return out;
}

// A DeviceInfo dataset announcing `announced` operations of which `present` follow.
Bytes deviceInfo(std::uint32_t vendor, std::uint32_t announced, std::uint32_t present) {
    // The fields in front of the operation count take 2 + 4 + 2 bytes, 41 for the description and
    // 2 more, so the count stands at offset 51 and the codes begin at 55.
    Bytes d = cat({le16(100), le32(vendor), le16(100), utf16("Sony PTP Extensions"), le16(0), le32(announced)});
    for (std::uint32_t i = 0; i < present; ++i) {
        // Codes run up from 0x1000, so the last one tells how many were read: 10 end at 0x1009 and
        // 999 at 0x13E6.
        const Bytes code = le16(std::uint16_t(0x1000 + i));
        d.insert(d.end(), code.begin(), code.end());
    }
    return d;
}

std::string shown(const std::optional<std::uint32_t>& v) {
    if (!v) return "none";
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", *v);
    return b;
}
std::string shown(const std::optional<std::uint16_t>& v) { return v ? PTP::hex(*v) : "none"; }
// Shows the end offset too, since that is where the next field of a dataset would be read; a right
// text with a wrong end would spoil what follows.
std::string shown(const std::optional<PtpString>& s) { return s ? "\"" + s->text + "\" end " + std::to_string(s->end) : "none"; }
std::string shown(const std::optional<PtpEvent>& e) {
    return e ? PTP::hex(e->code) + " param " + shown(e->param) : "none";
}
std::string shown(const std::optional<PtpObjectInfo>& o) { return o ? o->name + " " + std::to_string(o->size) : "none"; }
// The count and the last code together show a list that was cut short, without printing up to 999
// codes.
std::string shown(const std::optional<PtpDeviceInfo>& d) {
    if (!d) return "none";
    std::string s = shown(std::optional<std::uint32_t>(d->vendor)) + " ops " + std::to_string(d->operations.size());
    if (!d->operations.empty()) s += " last " + PTP::hex(*d->operations.rbegin());
    return s;
}
std::string shown(const std::optional<PtpBytes>& b) { return b ? hexOf(*b) : "none"; }

TEST(PtpContainers, TheWireFormatByteForByte) {
    // A 32-bit read needs four bytes, so offset 4 is the last that fits and gives 0x08070605;
    // offset 5 has only three left.
    const Bytes eightBytes{1, 2, 3, 4, 5, 6, 7, 8};
    // These 27 bytes are also read from offset 2, behind two other bytes, and so end at 29.
    const Bytes name = utf16("DSC01234.ARW");  // 13 units with the terminator
    // The fixed part of an ObjectInfo is 52 bytes, followed by the file name. The size sits at
    // offset 8, low byte first: 00 10 9A 01 is 0x019A1000, or 26873856.
    Bytes objectInfo(52, 0);
    objectInfo[8] = 0x00;
    objectInfo[9] = 0x10;
    objectInfo[10] = 0x9A;
    objectInfo[11] = 0x01;  // 26873856
    objectInfo.insert(objectInfo.end(), name.begin(), name.end());
    // A reader that went back to the start of the buffer would meet the EE bytes; read from the
    // slice, bytes 6 and 7 are 01 20, the code 0x2001.
    Bytes wide(4, 0xEE);  // a larger buffer whose slice starts at offset 4
    wide.insert(wide.end(), {0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00});

    // Each case makes its result as text when it is run. The wanted commands follow the container
    // layout: length in 4 bytes, type in 2, code in 2, transaction in 4, then 4 per parameter.
    // Three parameters make 12 + 12 = 24 bytes, hence the leading 18 in hex.
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string want;
    } cases[] = {
        // Commands.
        {"GetDeviceInfo", [] { return hexOf(PTP::command(0x1001, {})); }, "0C 00 00 00 01 00 01 10 00 00 00 00"},
        {"connect phase 1", [] { return hexOf(PTP::command(0x9201, {1, 0, 0})); },
         "18 00 00 00 01 00 01 92 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"},
        {"half press", [] { return hexOf(PTP::command(0x9207, {0xD2C1})); },
         "10 00 00 00 01 00 07 92 00 00 00 00 C1 D2 00 00"},
        {"GetObject of the live view", [] { return hexOf(PTP::command(0x1009, {0xFFFFC002})); },
         "10 00 00 00 01 00 09 10 00 00 00 00 02 C0 FF FF"},
        // u32.
        {"u32 at a negative offset", [&] { return shown(PTP::u32(eightBytes, -1)); }, "none"},
        {"u32 at count - 3", [&] { return shown(PTP::u32(eightBytes, 5)); }, "none"},
        {"u32 at count - 4", [&] { return shown(PTP::u32(eightBytes, 4)); }, "0x08070605"},
        // Strings.
        {"string at the data's length", [&] { return shown(PTP::string(eightBytes, 8)); }, "none"},
        {"string of count 0", [] { return shown(PTP::string(Bytes{9, 0, 9}, 1)); }, "\"\" end 2"},
        {"count 13 with 24 bytes after it", [] { return shown(PTP::string(cat({Bytes{13}, Bytes(24, 0x41)}), 0)); }, "none"},
        {"DSC01234.ARW", [&] { return shown(PTP::string(cat({Bytes{0xAA, 0xBB}, name}), 2)); }, "\"DSC01234.ARW\" end 29"},
        {"zero units dropped wherever they stand", [] { return shown(PTP::string(units({'A', 0, 'B', 0}), 0)); },
         "\"AB\" end 9"},
        {"a lone high surrogate", [] { return shown(PTP::string(units({0xD800, 'A', 0}), 0)); }, "\"\xEF\xBF\xBD" "A\" end 7"},
        {"a lone low surrogate", [] { return shown(PTP::string(units({'A', 0xDC00, 0}), 0)); }, "\"A\xEF\xBF\xBD\" end 7"},
        {"a surrogate pair", [] { return shown(PTP::string(units({0xD83D, 0xDE00, 0}), 0)); }, "\"\xF0\x9F\x98\x80\" end 7"},
        {"a high surrogate at the end", [] { return shown(PTP::string(units({'x', 0xD83D}), 0)); }, "\"x\xEF\xBF\xBD\" end 5"},
        {"string written and read back", [] { return shown(PTP::string(PTP::stringBytes("Caf\xC3\xA9 \xF0\x9F\x98\x80"), 0)); },
         "\"Caf\xC3\xA9 \xF0\x9F\x98\x80\" end 17"},
        // DeviceInfo.
        {"1000 operations announced", [] { return shown(PTP::deviceInfo(deviceInfo(0x11, 1000, 1000))); }, "none"},
        {"999 announced, 10 present", [] { return shown(PTP::deviceInfo(deviceInfo(0x11, 999, 10))); },
         "0x00000011 ops 10 last 0x1009"},
        {"999 announced and present", [] { return shown(PTP::deviceInfo(deviceInfo(0x11, 999, 999))); },
         "0x00000011 ops 999 last 0x13E6"},
        {"none announced", [] { return shown(PTP::deviceInfo(deviceInfo(0x11, 0, 0))); }, "0x00000011 ops 0"},
        {"cut before the count", [] {
             Bytes d = deviceInfo(0x11, 3, 3);
             // With three codes the dataset is 55 + 6 = 61 bytes. Taking 8 off leaves 53, which
             // ends two bytes into the count at offset 51, so no whole count can be read.
             d.resize(d.size() - 8);
             return shown(PTP::deviceInfo(d));
         }, "none"},
        {"cut inside the description", [] { return shown(PTP::deviceInfo(Bytes(12, 0x20))); }, "none"},
        // Responses and events.
        {"response of 7 bytes", [] { return shown(PTP::responseCode(Bytes{12, 0, 0, 0, 3, 0, 1})); }, "none"},
        {"response of 8 bytes", [] { return shown(PTP::responseCode(Bytes{8, 0, 0, 0, 3, 0, 0x01, 0x20})); }, "0x2001"},
        {"response in a slice of a larger buffer", [&] { return shown(PTP::responseCode(PtpView(wide).subspan(4))); }, "0x2001"},
        {"event of 7 bytes", [] { return shown(PTP::event(Bytes(7, 0))); }, "none"},
        {"event of 12 bytes", [] { return shown(PTP::event(Bytes{12, 0, 0, 0, 4, 0, 0x01, 0xC2, 0, 0, 0, 0})); },
         "0xC201 param none"},
        {"event of 16 bytes", [] {
             // The code is in bytes 6 and 7 (C1 01 gives 0x01C1) and the parameter in bytes 12 to
             // 15 (01 C0 FF FF gives 0xFFFFC001). The 12-byte event above stops before these and
             // so has no parameter.
             return shown(PTP::event(Bytes{16, 0, 0, 0, 4, 0, 0xC1, 0x01, 0, 0, 0, 0, 0x01, 0xC0, 0xFF, 0xFF}));
         }, "0x01C1 param 0xFFFFC001"},
        {"frame-added event as a camera sends it", [] { return shown(PTP::event(PTP::eventContainer(0xC201, {0xFFFFC001}))); },
         "0xC201 param 0xFFFFC001"},
        // ObjectInfo.
        {"ObjectInfo of 20 zero bytes", [] { return shown(PTP::objectInfo(Bytes(20, 0))); }, "none"},
        {"ObjectInfo with a name", [&] { return shown(PTP::objectInfo(objectInfo)); }, "DSC01234.ARW 26873856"},
        {"ObjectInfo with an empty name", [] { return shown(PTP::objectInfo(cat({Bytes(52, 1), Bytes{0}}))); }, "none"},
        {"ObjectInfo written and read back", [] { return shown(PTP::objectInfo(PTP::objectInfoBytes("DSC00001.ARW", 48))); },
         "DSC00001.ARW 48"},
        // The JPEG inside a live-view object.
        {"live view: header, JPEG, padding", [] {
             // The result runs from the FF D8 marker through FF D9: the 12 bytes in front and the
             // three zeros behind are dropped.
             return shown(Sony::liveJPEG(cat({Bytes{8, 0, 0, 0, 0x10, 0, 0, 0, 1, 2, 3, 4},
                                              Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 9, 9, 9, 0xFF, 0xD9}, Bytes{0, 0, 0}})));
         }, "FF D8 FF E0 00 10 09 09 09 FF D9"},
        {"live view of 4 bytes", [] { return shown(Sony::liveJPEG(Bytes{0xFF, 0xD8, 0xFF, 0xD9})); }, "none"},
        {"live view without an end", [] { return shown(Sony::liveJPEG(Bytes{1, 0xFF, 0xD8, 5, 6})); }, "FF D8 05 06"},
        {"live view of two JPEGs", [] {
             // The end is the last FF D9 and not the first, so both pictures stay in and only the
             // 7 after them goes. Stopping at the first would cut a JPEG that carries another one
             // inside.
             return shown(Sony::liveJPEG(Bytes{0, 0xFF, 0xD8, 1, 0xFF, 0xD9, 0xFF, 0xD8, 2, 0xFF, 0xD9, 7}));
         }, "FF D8 01 FF D9 FF D8 02 FF D9"},
        {"live view: an end before the start", [] { return shown(Sony::liveJPEG(Bytes{0xFF, 0xD9, 0xFF, 0xD8, 3})); },
         "FF D8 03"},
        {"live view without a start", [] { return shown(Sony::liveJPEG(Bytes{1, 2, 3, 4, 5, 0xFF})); }, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

TEST(PtpContainers, ACommandReadsBackAsTheCameraReadsIt) {
    const auto c = PTP::readCommand(PTP::command(0x9201, {3, 0, 0}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->op, 0x9201);
    // command() writes the transaction as four zero bytes, and they come back as 0.
    EXPECT_EQ(c->transaction, 0u);
    EXPECT_EQ(c->params, (std::vector<std::uint32_t>{3, 0, 0}));
    // Both kinds share the same header shape; the type field is what tells them apart.
    EXPECT_FALSE(PTP::readCommand(PTP::response(0x2001)));  // a response is no command
    Bytes cut = PTP::command(0x1001, {1});
    // The header still announces 16 bytes while 15 are left, so the command is refused and not
    // read with a shortened parameter.
    cut.pop_back();
    EXPECT_FALSE(PTP::readCommand(cut));
}

TEST(SonyGuess, NamesAndVendor) {
    // The vendor 0x054C is enough whatever the name says: DSC123 passes with it and fails without
    // it. For another vendor the name decides, without regard to case, as ilce-7m4 shows; "My
    // DSC-RX100" shows that a model name further inside does not count.
    struct Case {
        std::uint16_t vendor;
        // A camera may report no name; with another vendor there is then nothing to go by and the
        // answer is no.
        std::optional<std::string> name;
        bool sony;
    } cases[] = {
        {0x054C, std::string("Camera"), true},  {0x04A9, std::string("ilce-7m4"), true},
        {0x04A9, std::string("ZV-E10"), true},  {0x04A9, std::string("Sony Alpha"), true},
        {0x04A9, std::string("ILME-FX3"), true}, {0x04A9, std::string("DSC123"), false},
        {0x054C, std::string("DSC123"), true},  {0x04A9, std::string("Canon EOS R5"), false},
        {0x04A9, std::nullopt, false},           {0x04A9, std::string("My DSC-RX100"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Sony::mightBe(c.vendor, c.name), c.sony) << c.name.value_or("(no name)");
}

}  // namespace
}  // namespace ptp_test
}  // namespace k58
