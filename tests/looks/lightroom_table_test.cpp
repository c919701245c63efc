// The Camera Raw table format against the known answers of its definition, and the table
// readers against the writers.
#include "looks/lightroom_import.h"
#include "looks/lightroom_table.h"
#include "platform/deflate.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

using namespace k58;

namespace lightroom_table_test {
namespace {

// Takes ints so that 0xFF and zero bytes can be listed as they are. push_back keeps an embedded
// zero, whereas a std::string built from a plain literal would end at it.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}

std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: where char is signed, a byte of 0x80 or more would give a
    // negative index into digits.
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The first coordinate varies slowest, so point (i, j, k) is entry (i * n + j) * n + k. With a
// scale of 1 / (n - 1) the last point on each axis comes to 1.
std::vector<Vec3> identity(int n, double scale) {
    std::vector<Vec3> t;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) t.push_back({i * scale, j * scale, k * scale});
    return t;
}

// Reads the least significant byte first, whatever the machine's byte order. The caller must make
// sure that at + 4 lies within the string.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= std::uint32_t(static_cast<unsigned char>(s[at + b])) << (8 * b);
    return v;
}

// A blob in the writer's form (u32 length, zlib stream) of any packed bytes.
std::string tableText(const std::string& packed, std::uint32_t declared) {
    // The declared length is a separate argument, so a test can state one that disagrees with the
    // packed bytes.
    std::string blob;
    for (int b = 0; b < 4; ++b) blob.push_back(char((declared >> (8 * b)) & 0xFF));
    blob += Lightroom::zlib(packed);
    return Lightroom::base85(blob);
}

}  // namespace

TEST(ProfileTable, KnownAnswers) {
    // The two-point identity: the four header words, every delta 0xFFFF, the trailer.
    const std::string two = Lightroom::packTable(identity(2, 1.0), 2);
    // The ramp for two points is 1 and 65536, so both ends give the same delta: 0 - 1 and 65535 -
    // 65536 are each 0xFFFF mod 65536. Eight points of three 16-bit deltas make 48 bytes, or 96
    // hex digits. The trailer is three words (1, 3, 0) and two little-endian doubles, 0.0 and 2.0.
    EXPECT_EQ(hex(two), "01000000010000000300000002000000" + std::string(96, 'F') +
                            "010000000300000000000000" "0000000000000000" "0000000000000040");
    // 16 header bytes, 48 of deltas and 28 of trailer.
    EXPECT_EQ(two.size(), 92u);
    EXPECT_EQ(Lightroom::encodeTable(two).name, "128B002A8E1DD87C928385A41A549CE2");

    const std::string thirtyTwo = Lightroom::packTable(identity(32, 1.0 / 31), 32);
    // 16 + 6 * 32768 + 28.
    EXPECT_EQ(thirtyTwo.size(), 196'652u);
    EXPECT_EQ(Lightroom::encodeTable(thirtyTwo).name, "E0CA1C5508547EB2B977E36496886E89");

    struct Case {
        std::string in, out;
    };
    // Four bytes form a little-endian number written as five base-85 digits, the lowest digit
    // first. A short last group of n bytes gives n + 1 characters: the single byte 1 becomes
    // digits 1 and 0, hence "10".
    for (const Case& c : {Case{bytes({0, 0, 0, 0}), "00000"}, Case{bytes({0xFF, 0xFF, 0xFF, 0xFF}), "0cSn%"},
                          Case{bytes({0x01}), "10"}, Case{"abc", "DFPa"}, Case{"abcd", "S7Gmw"}}) {
        EXPECT_EQ(Lightroom::base85(c.in), c.out) << hex(c.in);
        // Decoding starts from the literal text, not from the encoder's result, so matching
        // mistakes in the two directions cannot hide each other.
        EXPECT_EQ(LightroomImport::base85Decode(c.out), c.in) << c.out;
    }

    EXPECT_EQ(adler32(""), 1u);
    EXPECT_EQ(Lightroom::zlib("").substr(0, 2), bytes({0x78, 0x9C}));
    // A zlib stream ends with the Adler-32 of its uncompressed data, high byte first. For empty
    // data that sum is 1.
    EXPECT_EQ(Lightroom::zlib("").substr(Lightroom::zlib("").size() - 4), bytes({0, 0, 0, 1}));
    EXPECT_EQ(adler32("Wikipedia"), 0x11E60398u);

    const std::string uuid = Lightroom::stableUUID({"abc"});
    EXPECT_EQ(uuid, "822577AA9C2F5DDEA076E8C7199F919A");
    for (const auto& parts : {std::vector<std::string>{"K-58 \u2013 Film", "Dusk"}, {"preset", "g", "n"}}) {
        const std::string id = Lightroom::stableUUID(parts);
        EXPECT_EQ(id.size(), 32u);
        // Without hyphens, the version digit of a UUID stands at index 12 and the variant digit at
        // 16, where the two top bits 10 allow only 8, 9, A or B.
        EXPECT_EQ(id[12], '5');
        EXPECT_NE(std::string("89AB").find(id[16]), std::string::npos) << id;
        EXPECT_EQ(id, Lightroom::stableUUID(parts));
    }
}

TEST(ProfileTable, RampQuantisingAndWrappedDeltas) {
    const auto ramp32 = Lightroom::ramp(32);
    // Steps are i * 65535 / 31 rounded to nearest: 2114.03 goes down to 2114, while 61306.94 at i
    // = 29 goes up to 61307.
    EXPECT_EQ((std::vector<std::uint32_t>{ramp32[0], ramp32[1], ramp32[2], ramp32[3]}),
              (std::vector<std::uint32_t>{0, 2114, 4228, 6342}));
    EXPECT_EQ((std::vector<std::uint32_t>{ramp32[29], ramp32[30], ramp32[31]}),
              (std::vector<std::uint32_t>{61307, 63421, 65535}));
    // Two points do not follow that formula, and 65536 needs more than 16 bits, so the ramp has to
    // hold 32-bit values.
    EXPECT_EQ(Lightroom::ramp(2), (std::vector<std::uint32_t>{1, 65536}));

    struct Case {
        double v;
        std::uint16_t code;
    };
    // 0.5 * 65535 is 32767.5 and must round up. Values outside 0 to 1, infinities included, go to
    // the nearer end, and NaN has to become 0 because converting it to an integer is undefined.
    for (const Case& c : {Case{-0.2, 0}, Case{0, 0}, Case{0.5, 32768}, Case{1, 65535}, Case{1.7, 65535},
                          Case{std::nan(""), 0}, Case{INFINITY, 65535}, Case{-INFINITY, 0}})
        EXPECT_EQ(Lightroom::quantised(c.v), c.code) << c.v;

    // 0 where the ramp stands at 65535 (i = 31) is written as 0 − 65535 mod 65536.
    std::vector<Vec3> t = identity(32, 1.0 / 31);
    // This is the point i = 31, j = k = 0. Only its first channel meets the high end of the ramp;
    // the other two give 0 - 0.
    t[31 * 32 * 32] = {0, 0, 0};
    const std::string packed = Lightroom::packTable(t, 32);
    // Skips the 16-byte header, then six bytes for each earlier point.
    const std::size_t at = 16 + 6 * std::size_t(31 * 32 * 32);
    EXPECT_EQ(hex(packed.substr(at, 6)), "010000000000");
}

TEST(ProfileTable, TextDecodesToThePackedTableWhateverSitsBetweenItsCharacters) {
    std::vector<Vec3> t;
    // The first channel runs from -0.1 to just under 1.2, so out-of-range values pass through the
    // whole round trip too.
    for (int i = 0; i < 32 * 32 * 32; ++i) t.push_back({std::fmod(i * 0.37, 1.3) - 0.1, (i % 97) / 96.0, 0.25});
    const std::string packed = Lightroom::packTable(t, 32);
    const Lightroom::EncodedTable encoded = Lightroom::encodeTable(packed);
    EXPECT_EQ(encoded, Lightroom::encodeTable(packed));
    std::string spaced;
    for (std::size_t i = 0; i < encoded.text.size(); ++i) {
        spaced += encoded.text[i];
        // As 61 is one more than a multiple of 5, the inserted characters fall at every position
        // within the five-character groups, not just between groups.
        if (i % 61 == 0) spaced += "\n  \"<>~ ";
    }
    for (const std::string& text : {encoded.text, spaced}) {
        const auto decoded = LightroomImport::decodeTable(text);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, packed);
        const auto table = LightroomImport::unpack(*decoded);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->n, 32);
        EXPECT_EQ(table->primaries, 1u);
        EXPECT_EQ(table->gamma, 3u);
        // The name is the MD5 of the packed bytes, not of the compressed text, so it can be
        // recomputed from what was decoded.
        EXPECT_EQ(Lightroom::md5Hex(table->raw), encoded.name);
        // A stride of 331 samples 99 of the 32768 points. The comparison is exact: each value read
        // must be its 16-bit code divided by 65535.
        for (std::size_t i = 0; i < t.size(); i += 331)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(table->values[i][std::size_t(c)], Lightroom::quantised(t[i][std::size_t(c)]) / 65535.0);
    }
}

TEST(ProfileTable, DamagedTextsGiveNoTable) {
    const std::string packed = Lightroom::packTable(identity(2, 1.0), 2);
    const std::string good = tableText(packed, std::uint32_t(packed.size()));
    // Shows that the undamaged text decodes, so that the refusals below come from the damage.
    ASSERT_TRUE(LightroomImport::decodeTable(good));
    std::string flipped = good;
    // Picks a replacement that is sure to differ from the character already there.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'a' ? 'b' : 'a';

    struct Case {
        const char* what;
        std::string text;
    };
    // A declared 16 is refused while 17 is taken further down, and 93 is one byte more than the
    // stream holds. The damaged body has a valid zlib header and a declared length of 100, but its
    // first byte, 0xFF, selects deflate's reserved block type.
    for (const Case& c : {
             Case{"empty", ""},
             Case{"ten bytes", Lightroom::base85(std::string(10, 'x'))},
             Case{"a declared length of 16", tableText(packed, 16)},
             Case{"a declared length of 64,000,000", tableText(packed, 64'000'000)},
             Case{"a declared length beyond the stream", tableText(packed, 93)},
             Case{"the stream cut short", good.substr(0, good.size() / 2)},
             Case{"a damaged deflate body", Lightroom::base85(bytes({100, 0, 0, 0, 0x78, 0x9C}) +
                                                              std::string(40, char(0xFF)))},
         })
        EXPECT_FALSE(LightroomImport::decodeTable(c.text)) << c.what;
    // A flipped character either fails to inflate or gives other bytes; never the table.
    const auto flippedTable = LightroomImport::decodeTable(flipped);
    EXPECT_TRUE(!flippedTable || *flippedTable != packed);

    // A stream longer than declared is cut at the declared length and taken.
    const auto cut = LightroomImport::decodeTable(tableText(packed, 17));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, packed.substr(0, 17));
    EXPECT_FALSE(LightroomImport::unpack(*cut)) << "17 bytes are no table of two points";
}

TEST(ProfileTable, UnpackChecksItsHeaderAndSize) {
    const std::string two = Lightroom::packTable(identity(2, 1.0), 2);
    // Takes the string by value, so each patch starts from an unchanged table.
    auto with = [](std::string s, std::size_t at, std::uint32_t word) {
        for (int b = 0; b < 4; ++b) s[at + std::size_t(b)] = char((word >> (8 * b)) & 0xFF);
        return s;
    };
    EXPECT_TRUE(LightroomImport::unpack(with(two, 4, 7))) << "the version word is not looked at";
    // Header, deltas and the three trailer words are the least that is accepted; the next check is
    // one byte short of that.
    EXPECT_TRUE(LightroomImport::unpack(two.substr(0, 16 + 48 + 12))) << "the amounts need not be there";
    EXPECT_FALSE(LightroomImport::unpack(two.substr(0, 16 + 48 + 11)));
    EXPECT_FALSE(LightroomImport::unpack(two.substr(0, 15)));
    EXPECT_FALSE(LightroomImport::unpack(with(two, 0, 2)));
    EXPECT_FALSE(LightroomImport::unpack(with(two, 8, 1)));
    EXPECT_FALSE(LightroomImport::unpack(with(two, 12, 1)));
    EXPECT_FALSE(LightroomImport::unpack(with(two, 12, 65))) << "65 points, and no room for them";
    // The cube of this count is near 2^96 and fits no 64-bit integer, so a size computed from it
    // without a check on the count could wrap.
    EXPECT_FALSE(LightroomImport::unpack(with(with(two, 12, 65), 12, 0xFFFFFFFF)));
    const std::string sixtyFour = Lightroom::packTable(identity(64, 1.0 / 63), 64);
    const auto big = LightroomImport::unpack(sixtyFour);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->n, 64);

    // The two-point ramp is 1 and 65536: a delta of 0xFFFF reads 0 at the first, 65535 at the second.
    const auto t = LightroomImport::unpack(two);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->values.front(), (Vec3{0, 0, 0}));
    EXPECT_EQ(t->values.back(), (Vec3{1, 1, 1}));
    // Offset 64 is the first trailer word, so raw keeps the bytes after the deltas as well.
    EXPECT_EQ(u32(t->raw, 16 + 48), 1u);
}

TEST(ProfileTable, CubeOfTheIdentityIsTheIdentityInEverySpaceItReads) {
    // An identity table returns each colour unchanged, so whatever conversion leads into the
    // table's space must be undone on the way out.
    for (std::uint32_t primaries : {0u, 1u, 3u})
        for (std::uint32_t gamma : {0u, 1u, 2u, 3u, 9u}) {
            LightroomImport::Table t;
            t.n = 9;
            t.values = identity(9, 1.0 / 8);
            t.primaries = primaries;
            t.gamma = gamma;
            const std::vector<float> cube = LightroomImport::cube(t);
            ASSERT_EQ(cube.size(), std::size_t(4 * 33 * 33 * 33));
            // Exact for sRGB primaries with a linear or sRGB table; a round trip through another
            // space and curve only to float precision.
            const double tolerance = primaries == 0 && gamma <= 1 ? 1e-6 : 2e-5;
            // Every fourth of the 33 lattice points coincides with one of the table's nine, since
            // 32 / 8 is 4.
            for (int b = 0; b < 33; b += 4)
                for (int g = 0; g < 33; g += 4)
                    for (int r = 0; r < 33; r += 4) {
                        // The cube stores four floats per point with red varying fastest, the
                        // reverse of the table, where the first index, red, varies slowest.
                        const float* e = cube.data() + 4 * (r + 33 * (g + 33 * b));
                        EXPECT_NEAR(e[0], r / 32.0, tolerance) << primaries << "/" << gamma;
                        EXPECT_NEAR(e[1], g / 32.0, tolerance);
                        EXPECT_NEAR(e[2], b / 32.0, tolerance);
                        EXPECT_EQ(e[3], 1.0f);
                    }
        }
}

// A profile amount moves each colour that far of the way from itself to the table's, in the
// table's encoding: for sRGB primaries and curve, the cube's own. A 33-point table puts every
// lattice point of the cube on one of its own, so the cube shows the blend exactly.
TEST(ProfileTable, TheAmountBlendsBetweenTheColourAndTheTables) {
    LightroomImport::Table t;
    t.n = 33;
    t.primaries = 0;
    t.gamma = 1;
    // Each output channel depends on its own input alone, so the expected value can be written
    // directly from r, g and b.
    for (int i = 0; i < 33; ++i)
        for (int j = 0; j < 33; ++j)
            for (int k = 0; k < 33; ++k) t.values.push_back({1 - i / 32.0, j * j / 1024.0, 0.5});
    for (double amount : {0.0, 0.35, 1.0, 1.5}) {
        t.amount = amount;
        const std::vector<float> cube = LightroomImport::cube(t);
        for (int b = 0; b < 33; b += 4)
            for (int g = 0; g < 33; g += 4)
                for (int r = 0; r < 33; r += 4) {
                    const float* e = cube.data() + 4 * (r + 33 * (g + 33 * b));
                    const double in[3] = {r / 32.0, g / 32.0, b / 32.0};
                    const double table[3] = {1 - r / 32.0, g * g / 1024.0, 0.5};
                    // At r = 8 and amount 0.35, red goes from 0.25 towards 0.75 and gives 0.425.
                    // Amount 1.5 overshoots the table: r = 0 would reach 1.5 and r = 32 would
                    // reach -0.5, so the result is clamped.
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(e[c], std::clamp(in[c] + (table[c] - in[c]) * amount, 0.0, 1.0), 2e-5)
                            << "amount " << amount << " lattice " << r << " " << g << " " << b << " channel " << c;
                }
    }
}

TEST(ProfileTable, TablesInOtherSpacesAreRefusedWithTheirReason) {
    const auto table = LightroomImport::unpack(Lightroom::packTable(identity(2, 1.0), 2));
    ASSERT_TRUE(table);
    for (std::uint32_t primaries : {2u, 4u}) {
        LightroomImport::Table t = *table;
        t.primaries = primaries;
        try {
            LightroomImport::cube(t);
            // Reached only if cube did not throw; the failure is recorded and the loop goes on to
            // the next value.
            ADD_FAILURE() << "primaries " << primaries << " read";
        } catch (const QuillfernError& e) {
            // The message is compared as well, so an error raised for another reason does not
            // pass.
            EXPECT_EQ(e.message(), LightroomImport::unreadableSpaceMessage);
        }
    }
}
}  // namespace lightroom_table_test
