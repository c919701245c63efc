/*
 * Checks how .cube colour tables are read, written and sampled through LookLibrary and sampleCube.
 * Small helpers build an identity table twice, as text rows and as the float array a parse should
 * return, in the same red-fastest order, so the two can be compared directly. Refusals run through
 * messageOf, which turns a parse into either the error's message or a fixed "no error" text, so
 * one list of cases can hold both outcomes. Tests that need a real file put it in a TempDir of
 * their own, and the helpers keep no changing state between tests.
 */
#include "looks/cube_file.h"

#include "platform/colour_cube.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::TempDir;

namespace cube_file_test {
namespace {

// An n-point identity cube's data lines, red fastest.
std::string identityRows(int n, const std::string& eol = "\n") {
    // With n = 2 the rows run 0 0 0, 1 0 0, 0 1 0, 1 1 0 and then the same four with blue at 1.
    // Dividing by n - 1 needs n to be at least 2 and makes the last step exactly 1. The last row
    // gets its line end too, which callers that cut off or replace a row rely on.
    std::ostringstream out;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                out << double(r) / (n - 1) << ' ' << double(g) / (n - 1) << ' ' << double(b) / (n - 1) << eol;
    return out.str();
}

// Holds four floats an entry, the fourth being 1, as a parsed cube does. The entry for (r, g, b)
// starts at 4 * ((b * n + g) * n + r): with n = 2, pure green is entry 2 and starts at index 8.
std::vector<float> identityValues(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                v.insert(v.end(), {float(double(r) / (n - 1)), float(double(g) / (n - 1)), float(double(b) / (n - 1)), 1.0f});
    return v;
}

// Only QuillfernError is turned into text. Another kind of exception passes through and fails the
// calling test, so a parser that throws the wrong type can't look like an ordinary refusal.
std::string messageOf(const std::string& text, const std::string& name = "look.cube") {
    try {
        LookLibrary::parseCubeText(text, name);
    } catch (const QuillfernError& e) {
        return e.message();
    }
    return "(no error)";
}

// The bare sentence is for a text with no content to blame: an empty one, or one of blank lines.
const std::string kInvalid = "look.cube isn't a valid 3D .cube file.";

// The same sentence with what is wrong, and where when one line is to blame.
std::string invalidBecause(const std::string& why) { return "look.cube isn't a valid 3D .cube file: " + why + "."; }
// Lines count from 1. `text` is the line as the message shows it, without blanks at its ends and
// cut when long, so it can differ from what stands in the file.
std::string invalidAt(int line, const std::string& text, const std::string& why) {
    return invalidBecause("line " + std::to_string(line) + " (\u201c" + text + "\u201d) " + why);
}

}  // namespace

TEST(CubeFiles, WrittenCubeReadsBackEqual) {
    TempDir dir;
    std::mt19937 random(7);
    // Whole millionths from 0 to 1.5: 1234567 becomes 1.234567, which the writer's six decimals
    // hold in full. Floats in this range lie at most about 0.00000012 apart, so the text leads
    // back to the same float. Values above 1 make a clamp to 0…1 on either side show up.
    std::uniform_int_distribution<int> micro(0, 1'500'000);
    for (int n : {2, 5, 17}) {
        std::vector<float> values;
        for (int e = 0; e < n * n * n; ++e) {
            for (int c = 0; c < 3; ++c) values.push_back(float(micro(random) / 1e6));
            values.push_back(1.0f);
        }
        auto file = dir / ("cube" + std::to_string(n) + ".cube");
        LookLibrary::writeCube(values, n, "Round Trip", file);
        auto read = LookLibrary::parseCube(file);
        EXPECT_EQ(read.size, n);
        // The file holds three numbers an entry, so the 1 in each fourth place is put back by the
        // reader. Everything is compared without a tolerance.
        EXPECT_EQ(read.values, values) << "size " << n;
        EXPECT_EQ(LookLibrary::cubeTitle(file), "Round Trip");
    }
}

// Every number reads as the full text-to-float conversion reads it, bit for bit: plain decimals
// at the edges of what is exact (2^24, ten places), signs, zeros, and forms beyond them.
TEST(CubeFiles, NumbersReadAsTheFullConversionReadsThem) {
    // The digits of 16.777216 make 2^24, and those of 16.777217 are one more, which a float can't
    // hold exactly. 0.0000001234 has ten decimals and 0.00000012345 has eleven. 1e-46 lies below
    // the smallest positive float and must read as 0, not be refused.
    const std::vector<std::string> numbers = {
        "0.012508", "-0.000000", "0", "-0", ".5", "-.5", "5.", "1.000000", "16.777216", "16.777217",
        "1677721.6", "16777216", "16777217", "0.0000001234", "0.00000012345", "123456789.5", "0000.500",
        "3.4028235e38", "1e-46", "-1.5E+3", "0.1", "2.675", "0.999999", "99999999999"};  // 24: eight rows
    // Eight rows of three are what LUT_3D_SIZE 2 asks for. With another count the parser would
    // refuse the text before a single number could be compared.
    ASSERT_EQ(numbers.size(), 24u);
    std::string text = "LUT_3D_SIZE 2\n";
    for (std::size_t i = 0; i < numbers.size(); ++i) text += numbers[i] + (i % 3 == 2 ? "\n" : " ");
    const auto read = LookLibrary::parseCubeText(text, "look.cube");
    ASSERT_EQ(read.values.size(), 32u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        float expected = 0;  // left as it is when the magnitude is too small for a float
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        // Bits are compared because == takes -0 and 0 as equal and would miss a lost sign. The
        // index steps over the fourth float of each entry: number 5 is found at 5 / 3 * 4 + 5 % 3
        // = 6.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read.values[i / 3 * 4 + i % 3]), std::bit_cast<std::uint32_t>(expected))
            << numbers[i];
    }
}

// A table too long to be read in one go: its lines are read many at once, and what they say
// must still count in their order, across the groups of lines read together.
TEST(CubeFiles, ALongTableCountsItsLinesInTheirOrder) {
    const int n = 42;  // 74 088 rows
    std::vector<float> values;
    std::ostringstream rows;
    rows << std::setprecision(9);  // each float's text reads back as that float
    for (int e = 0; e < n * n * n; ++e) {
        // The first two columns together tell all rows apart: row 70123 holds 0.123 and 0.7. A
        // group of lines that is dropped, read twice or put in the wrong place therefore changes
        // the values.
        const std::array<float, 3> v{float(e % 1000) / 1000, float(e / 1000) / 100, float(e % 7) / 7};
        rows << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        values.insert(values.end(), {v[0], v[1], v[2], 1.0f});
    }
    const std::string all = rows.str();
    // Each pass moves `at` past one line end, so it stops at the start of row 70000 counted from
    // 0. That leaves 70000 rows in `head` and 4088 in `tail`.
    const std::size_t late = [&] {  // the start of a row past the first 70 000
        std::size_t at = 0;
        for (int i = 0; i < 70000; ++i) at = all.find('\n', at) + 1;
        return at;
    }();
    const std::string head = all.substr(0, late), tail = all.substr(late);
    const std::string size = "LUT_3D_SIZE 42\n";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"plain", size + all, "(no error)"},
        {"size and comments among the rows", head + "# a note\n" + size + "TITLE \"late\"\n" + tail, "(no error)"},
        // Beside a 3-D size a 1-D one asks for a shaper's two rows as well.
        {"a 1-D size line late in the rows", size + head + "LUT_1D_SIZE 2\n" + tail,
         invalidBecause("it holds 74088 rows where LUT_1D_SIZE 2 and LUT_3D_SIZE 42 ask for 74090")},
        {"a 1-D size line late in the rows of a file without a 3-D size", head + "LUT_1D_SIZE 2\n" + tail,
         "look.cube is a 1D LUT. K-58 needs a 3D .cube."},
        {"a bad domain before a late 1-D size line", size + "DOMAIN_MAX 1 1\n" + head + "LUT_1D_SIZE 2\n" + tail,
         invalidAt(2, "DOMAIN_MAX 1 1", "holds 2 numbers, not one or three")},
        {"one row too many, late", size + head + "0 0 0\n" + tail, invalidBecause("it holds 74089 rows where LUT_3D_SIZE 42 asks for 74088")},
        // A row that does not read, past the lines read at once, is named by its line in the file.
        {"a bad number late", size + head + "0.5 0,5 0.5\n" + tail.substr(tail.find('\n') + 1), invalidAt(70002, "0.5 0,5 0.5", "isn't three numbers")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(c.text), c.message) << c.what;
        if (c.message == "(no error)") {
            // The absence of an error isn't enough: a keyword or comment between two groups of
            // rows could still shift or lose values.
            EXPECT_EQ(LookLibrary::parseCubeText(c.text, "look.cube").values, values) << c.what;
        }
    }
}

TEST(CubeFiles, WriterFormatsHeaderAndSixDecimalRows) {
    // Eight entries of four floats make a cube of size 2. The fourth float is 0.5 here too, yet
    // the rows checked below hold three numbers, so it isn't written out.
    std::vector<float> values(8 * 4, 0.5f);
    std::string text = LookLibrary::cubeText(values, 2, "Half");
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Five header lines and eight rows. This is an ASSERT because the checks below index into
    // `lines` and would read past its end if there were fewer.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "TITLE \"Half\"");
    EXPECT_EQ(lines[1], "# Made with K-58");
    EXPECT_EQ(lines[2], "LUT_3D_SIZE 2");
    EXPECT_EQ(lines[3], "DOMAIN_MIN 0.0 0.0 0.0");
    EXPECT_EQ(lines[4], "DOMAIN_MAX 1.0 1.0 1.0");
    for (size_t i = 5; i < 13; ++i) EXPECT_EQ(lines[i], "0.500000 0.500000 0.500000");
    // std::getline removes the line feed and doesn't tell whether the last line had one, so the
    // line ends are checked on the text itself.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(CubeFiles, TitleQuotesBecomeApostrophesAndLineBreaksSpaces) {
    TempDir dir;
    auto values = identityValues(2);
    auto quoted = dir / "quoted.cube";
    // The title is written between double quotes, so a double quote kept inside it would make its
    // end ambiguous.
    LookLibrary::writeCube(values, 2, "The \"Best\" Look", quoted);
    EXPECT_EQ(LookLibrary::cubeTitle(quoted), "The 'Best' Look");

    // A name with a line break must not break the TITLE line: the file stays valid.
    auto broken = dir / "broken.cube";
    // CR LF is one line break and becomes one space, not two.
    LookLibrary::writeCube(values, 2, "Two\r\nLines\nHere", broken);
    EXPECT_EQ(LookLibrary::cubeTitle(broken), "Two Lines Here");
    auto read = LookLibrary::parseCube(broken);
    EXPECT_EQ(read.values, values);
    // These 12 characters are the whole first line with its line feed, so the text itself is
    // checked here, apart from how cubeTitle reads it.
    EXPECT_EQ(LookLibrary::cubeText(values, 2, "A\nB").substr(0, 12), "TITLE \"A B\"\n");
}

TEST(CubeFiles, ReadsFilesFromOtherTools) {
    const std::string rows = identityRows(2);
    const auto expected = identityValues(2);
    struct Case {
        const char* what;
        std::string text;
    };
    // Keywords may stand before, among or after the rows, so the row count can't be judged until
    // the size is settled: LUT_3D_SIZE 33 would ask for 35937 rows, but the 2 after it makes eight
    // right. A title whose bytes aren't UTF-8 doesn't stop the table from being read. U+2028 and
    // U+2029, three bytes each in UTF-8, end a line as a line feed does.
    std::vector<Case> cases = {
        {"plain", "LUT_3D_SIZE 2\n" + rows},
        {"windows line ends", "TITLE \"x\"\r\nLUT_3D_SIZE 2\r\n" + identityRows(2, "\r\n")},
        {"old mac line ends", "LUT_3D_SIZE 2\r" + identityRows(2, "\r")},
        {"comments and title after the data", "LUT_3D_SIZE 2\n" + rows + "# end\nTITLE \"late\"\n"},
        {"keywords in any order", "DOMAIN_MAX 1 1 1\n" + rows + "DOMAIN_MIN 0 0 0\nLUT_3D_SIZE 2\n"},
        {"leading spaces and tabs", " \t LUT_3D_SIZE 2\n  # note\n" + rows},
        {"later size line wins", "LUT_3D_SIZE 33\nLUT_3D_SIZE 2\n" + rows},
        {"blank lines", "\n\nLUT_3D_SIZE 2\n\n\n" + rows + "\n\n"},
        {"other keywords ignored", "LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + rows},
        {"byte order mark", "\xEF\xBB\xBFLUT_3D_SIZE 2\n" + rows},
        {"latin-1 title", "TITLE \"Caf\xE9\"\nLUT_3D_SIZE 2\n" + rows},
        {"utf-8 comment", "# caf\xC3\xA9 \xE2\x80\x94 look\nLUT_3D_SIZE 2\n" + rows},
        {"explicit plus signs", "LUT_3D_SIZE +2\n" + rows},
        {"unicode line separators", "LUT_3D_SIZE 2\xE2\x80\xA8" + identityRows(2, "\xE2\x80\xA9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookLibrary::CubeData cube;
        // A failed ASSERT leaves the whole test, so the cases after it aren't tried; the trace
        // above names the one that stopped it.
        ASSERT_NO_THROW(cube = LookLibrary::parseCubeText(c.text, "look.cube"));
        EXPECT_EQ(cube.size, 2);
        EXPECT_EQ(cube.values, expected);
    }
}

TEST(CubeFiles, FourNumberRowsKeepThreeAndAlphaOne) {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += "0.1 0.2 0.3 0.9\n";
    auto cube = LookLibrary::parseCubeText(text, "look.cube");
    ASSERT_EQ(cube.values.size(), 32u);
    for (size_t i = 0; i < 32; i += 4) {
        EXPECT_FLOAT_EQ(cube.values[i], 0.1f);
        EXPECT_FLOAT_EQ(cube.values[i + 2], 0.3f);
        // Exactly 1 and not the file's 0.9: a fourth number is accepted in a row, but its value is
        // dropped.
        EXPECT_EQ(cube.values[i + 3], 1.0f);
    }
}

TEST(CubeFiles, TheDomainNamesTheInputsTheTableSpans) {
    // Each entry holds (its input)² plus the channel's number, its input read from the
    // file's domain, so the table read back over 0…1 shows which input every corner took:
    // the input itself inside the domain, the domain's edge outside it. Every corner's input
    // falls on a lattice point of these five-point tables.
    using Domain = std::array<std::array<float, 2>, 3>;  // per channel: low, high
    struct Case {
        std::string lines;
        Domain domain;
    };
    const Domain unit{{{0, 1}, {0, 1}, {0, 1}}};
    // A DOMAIN line without numbers keeps the defaults. An input range that doesn't hold exactly
    // two numbers, such as `0 2 4` or `0 two`, is passed over without an error, whereas a DOMAIN
    // line with two or four numbers is refused (see RefusesBadFilesWithTheirMessage).
    const Case cases[] = {
        {"", unit},
        {"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n", unit},
        {"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n", {{{0, 2}, {0, 2}, {0, 2}}}},
        // Each channel has its own domain.
        {"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 2\n", {{{0, 1}, {0, 1}, {0, 2}}}},
        {"DOMAIN_MIN 0 -1 0\nDOMAIN_MAX 4 1 0.5\n", {{{0, 4}, {-1, 1}, {0, 0.5f}}}},
        // One number stands for all three channels.
        {"DOMAIN_MIN -1\nDOMAIN_MAX 1\n", {{{-1, 1}, {-1, 1}, {-1, 1}}}},
        {"DOMAIN_MAX 2\n", {{{0, 2}, {0, 2}, {0, 2}}}},
        // A number that does not read keeps that channel's default.
        {"DOMAIN_MAX 2 x 2\n", {{{0, 2}, {0, 1}, {0, 2}}}},
        {"DOMAIN_MIN\nDOMAIN_MAX 2 2 2\n", {{{0, 2}, {0, 2}, {0, 2}}}},
        // The input range grading programs write, one low and one high for all channels.
        {"LUT_3D_INPUT_RANGE -1 3\n", {{{-1, 3}, {-1, 3}, {-1, 3}}}},
        {"LUT_3D_INPUT_RANGE 0.25 0.75\n", {{{0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}}}},
        {"LUT_3D_INPUT_RANGE 0 2 4\n", unit},
        {"LUT_3D_INPUT_RANGE 0 two\n", unit},
    };
    constexpr int n = 5;
    for (const auto& c : cases) {
        std::string rows;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const int at[3] = {r, g, b};
                    for (int ch = 0; ch < 3; ++ch) {
                        const auto [low, high] = c.domain[size_t(ch)];
                        // The input that this lattice point stands for in the file. With a domain
                        // of 0 to 2 the five points are 0, 0.5, 1, 1.5 and 2, so the corner at 1
                        // in the parsed cube comes from point 2 of the file, and its green entry
                        // is 1 * 1 + 1 = 2.
                        const float input = low + (high - low) * float(at[ch]) / (n - 1);
                        // The six decimals of std::to_string lose nothing here: the inputs are
                        // multiples of 0.125, so their squares are multiples of 0.015625.
                        rows += std::to_string(input * input + float(ch)) + (ch < 2 ? " " : "\n");
                    }
                }
        auto cube = LookLibrary::parseCubeText("LUT_3D_SIZE 5\n" + c.lines + rows, "x.cube");
        ASSERT_EQ(cube.size, n);
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of `corner` choose the low or high end of red, green and blue in turn.
            // Corner 5, binary 101, gives {4, 0, 4}, which is entry (4 * 5 + 0) * 5 + 4 = 104.
            const int at[3] = {(corner & 1) * (n - 1), ((corner >> 1) & 1) * (n - 1), ((corner >> 2) & 1) * (n - 1)};
            const float* entry = &cube.values[4 * size_t((at[2] * n + at[1]) * n + at[0])];
            for (int ch = 0; ch < 3; ++ch) {
                const auto [low, high] = c.domain[size_t(ch)];
                // The parsed cube spans 0…1 whatever the file's domain was. With 0.25 to 0.75, the
                // corner at 0 reads input 0.25 and its red is 0.0625, while the corner at 1 reads
                // 0.75 and gives 0.5625.
                const float input = std::clamp(float(at[ch]) / (n - 1), low, high);
                EXPECT_NEAR(entry[ch], input * input + float(ch), 1e-5f) << c.lines << " corner " << corner << " channel " << ch;
            }
            EXPECT_EQ(entry[3], 1.0f);
        }
    }
}

// A 1-D shaper before the 3-D table, as grading programs write one (its own input range,
// its rows first): each channel goes through its curve, then into the table. The tables
// here are linear in their inputs, 2·x + channel over their domain, so trilinear reading is
// exact and every lattice point of the baked table can be worked out from the curve alone.
TEST(CubeFiles, AShaperBeforeTheTableIsBakedIn) {
    struct Case {
        const char* what;
        std::string header;                     // the lines before the rows
        std::vector<std::array<float, 3>> curve;  // the shaper's rows
        // These repeat the ranges in the header, or 0 to 1 where it names none. The expected
        // values are worked out from these fields, so the header and the fields must be changed
        // together.
        std::array<float, 2> shaperRange, tableRange;
        int tableSize;
    };
    const std::vector<Case> cases = {
        {"plain", "LUT_1D_SIZE 3\nLUT_3D_SIZE 2\n", {{0, 0, 0}, {0.25f, 0.5f, 0.75f}, {1, 1, 1}}, {0, 1}, {0, 1}, 2},
        {"as a grading program writes it, with input ranges",
         "TITLE \"Log to Rec709\"\nLUT_1D_SIZE 5\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 3\nLUT_3D_INPUT_RANGE 0 1\n",
         {{0, 0, 0}, {0.4f, 0.3f, 0.2f}, {0.6f, 0.5f, 0.4f}, {0.8f, 0.7f, 0.6f}, {1, 1, 1}}, {0, 2}, {0, 1}, 3},
        {"a curve reaching past the table's range, and a range below zero",
         "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE -1 1\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.25 0.75\n",
         {{-0.5f, 0, 0.5f}, {1.5f, 1, 0.5f}}, {-1, 1}, {0.25f, 0.75f}, 2},
        {"a large table keeps its size", "LUT_1D_SIZE 2\nLUT_3D_SIZE 40\n", {{0, 0, 0}, {1, 1, 1}}, {0, 1}, {0, 1}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream rows;
        rows << std::setprecision(9);
        // The shaper's rows must go in before the table's: no line parts the two blocks, and only
        // the two sizes tell where one ends. The numbers are split by a space and by a tab, and
        // both must do.
        for (const auto& row : c.curve) rows << row[0] << ' ' << row[1] << '\t' << row[2] << "\r\n";
        const int m = c.tableSize;
        const auto [low, high] = c.tableRange;
        for (int b = 0; b < m; ++b)
            for (int g = 0; g < m; ++g)
                for (int r = 0; r < m; ++r) {
                    const int at[3] = {r, g, b};
                    for (int ch = 0; ch < 3; ++ch)
                        rows << 2 * (low + (high - low) * float(at[ch]) / float(m - 1)) + float(ch) << (ch < 2 ? " " : "\r\n");
                }
        LookLibrary::CubeData cube;
        ASSERT_NO_THROW(cube = LookLibrary::parseCubeText(c.header + rows.str(), "look.cube"));
        const int n = cube.size;
        // Two or three points a side are too few to follow a curve's bends, so the baked cube has
        // at least 33: tables of 2 and 3 points become 33, and 40 stays 40.
        EXPECT_EQ(n, std::max(m, 33));
        ASSERT_EQ(cube.values.size(), 4 * std::size_t(n * n * n));
        auto curveAt = [&](int ch, double u) {  // the shaper, then the table's clamp to its range
            // The position along the curve, counted in rows and held to its ends. In the plain
            // case u = 0.25 gives x = 0.5, halfway between 0 and 0.25 in red, so y is 0.125 and
            // the baked entry 0.25.
            const double x = std::clamp((u - c.shaperRange[0]) / (c.shaperRange[1] - c.shaperRange[0]), 0.0, 1.0) *
                             double(c.curve.size() - 1);
            // At the top end x equals the row count less one, and without this limit i + 1 would
            // read past the last row. With three rows, x = 2 gives i = 1 and w = 1, which is the
            // last row itself.
            const auto i = std::min(std::size_t(x), c.curve.size() - 2);
            const double w = x - double(i);
            const double y = c.curve[i][std::size_t(ch)] * (1 - w) + c.curve[i + 1][std::size_t(ch)] * w;
            // A curve may leave the table's range. In the third case red at u = 1 comes to 1.5, is
            // held to 0.75, and the baked entry is 2 * 0.75 = 1.5.
            return std::clamp(y, double(low), double(high));
        };
        // The strides thin out the work: at n = 33 they visit 7 * 11 * 17 = 1309 lattice points
        // out of 35937, at differing steps in each channel.
        for (int k = 0; k < n; k += 5)
            for (int j = 0; j < n; j += 3)
                for (int i = 0; i < n; i += 2) {
                    const int at[3] = {i, j, k};
                    const float* entry = &cube.values[4 * std::size_t((k * n + j) * n + i)];
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(entry[ch], 2 * curveAt(ch, double(at[ch]) / (n - 1)) + ch, 2e-5)
                            << "lattice " << i << " " << j << " " << k << " channel " << ch;
                    EXPECT_EQ(entry[3], 1.0f);
                }
    }
}

TEST(CubeFiles, RefusesBadFilesWithTheirMessage) {
    const std::string rows2 = identityRows(2);
    std::string oneShort = identityRows(33);
    // Starting at size() - 2 steps over the final line end, so rfind stops at the one before the
    // last row. Erasing from there leaves 35936 whole rows.
    oneShort.erase(oneShort.rfind('\n', oneShort.size() - 2) + 1);
    std::string truncated = "LUT_3D_SIZE 2\n" + rows2;
    // Of the last row, "1 1 1" and its line end, a 1 and a space remain. The message quotes it as
    // 1, without the space.
    truncated.resize(truncated.size() - 4);  // the last row cut off mid-number
    // `message` is the complete text, so the reason, the line number and the quoted line are all
    // fixed here, and rewording an error means changing its cases.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // A 1-D size without a 3-D one is reported before rows are counted: LUT_1D_SIZE 1024 has a
    // single row here. With both sizes the rows add up, 3 + 8 = 11. When DOMAIN_MIN and DOMAIN_MAX
    // clash, the later line is blamed. The line of 80 x's is passed over and counts as no row,
    // while `0 zero 0` is taken as a row and must read. A long line is quoted up to 40 characters,
    // here 5 + 35, then an ellipsis. 1e99 is too large for a float and is refused, not lowered to
    // the largest one.
    std::vector<Case> cases = {
        {"1-D table", "TITLE \"x\"\nLUT_1D_SIZE 1024\n0 0 0\n", "look.cube is a 1D LUT. K-58 needs a 3D .cube."},
        {"1-D table with its input range", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 4\n0 0 0\n1 1 1\n",
         "look.cube is a 1D LUT. K-58 needs a 3D .cube."},
        {"shaper one row short", "LUT_1D_SIZE 3\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows2, invalidBecause("it holds 10 rows where LUT_1D_SIZE 3 and LUT_3D_SIZE 2 ask for 11")},
        {"shaper without its rows", "LUT_1D_SIZE 3\nLUT_3D_SIZE 2\n" + rows2, invalidBecause("it holds 8 rows where LUT_1D_SIZE 3 and LUT_3D_SIZE 2 ask for 11")},
        {"shaper of one point", "LUT_1D_SIZE 1\nLUT_3D_SIZE 2\n0 0 0\n" + rows2, invalidAt(1, "LUT_1D_SIZE 1", "doesn't give a size from 2 to 65536")},
        {"shaper size not a number", "LUT_1D_SIZE two\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows2, invalidAt(1, "LUT_1D_SIZE two", "doesn't give a size from 2 to 65536")},
        {"shaper over the limit", "LUT_1D_SIZE 65537\nLUT_3D_SIZE 2\n" + rows2, invalidAt(1, "LUT_1D_SIZE 65537", "doesn't give a size from 2 to 65536")},
        {"inverted shaper range", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 1 0\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows2, invalidAt(2, "LUT_1D_INPUT_RANGE 1 0", "gives an input range of no width or upside down")},
        {"shaper range of no width", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 1 1\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows2, invalidAt(2, "LUT_1D_INPUT_RANGE 1 1", "gives an input range of no width or upside down")},
        {"infinite shaper range", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 inf\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows2, invalidAt(2, "LUT_1D_INPUT_RANGE 0 inf", "gives an input range that isn't finite")},
        {"empty file", "", kInvalid},
        {"only blank lines", " \n\r\n\t\n", kInvalid},
        // Lines are numbered as an editor numbers them: blank and comment lines count, and a
        // carriage return ends a line as a line feed or the pair of them does.
        {"a letter for a zero, lines ended by CR LF",
         "TITLE \"x\"\r\n\r\n# rows\r\nLUT_3D_SIZE 2\r\n0 0 0\r\n1 0 0\r\n0 1 O\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1\r\n",
         invalidAt(7, "0 1 O", "isn't three numbers")},
        {"a missing number, lines ended by CR", "LUT_3D_SIZE 2\r\r0 0 0\r1 0\r0 1 0\r1 1 0\r0 0 1\r1 0 1\r0 1 1\r1 1 1\r",
         invalidAt(4, "1 0", "isn't three numbers")},
        {"a bad row quoted short", "LUT_3D_SIZE 2\n" + rows2.substr(0, rows2.rfind('\n', rows2.size() - 2) + 1) + "\t1 1 1" +
                                       std::string(60, '1') + "x\n",
         invalidAt(9, "1 1 1" + std::string(35, '1') + "\u2026", "isn't three numbers")},
        {"only a title and rows", "TITLE \"x\"\n" + rows2, invalidBecause("it has no LUT_3D_SIZE line")},
        {"no size line", rows2, invalidBecause("it has no LUT_3D_SIZE line")},
        {"size below 2", "LUT_3D_SIZE 1\n0 0 0\n", invalidAt(1, "LUT_3D_SIZE 1", "doesn't give a size from 2 to 256")},
        {"size not a number", "LUT_3D_SIZE two\n" + rows2, invalidAt(1, "LUT_3D_SIZE two", "doesn't give a size from 2 to 256")},
        {"size line without value", "LUT_3D_SIZE\n" + rows2, invalidAt(1, "LUT_3D_SIZE", "doesn't give a size from 2 to 256")},
        {"one row short of 33", "LUT_3D_SIZE 33\n" + oneShort, invalidBecause("it holds 35936 rows where LUT_3D_SIZE 33 asks for 35937")},
        {"one row too many", "LUT_3D_SIZE 2\n" + rows2 + "0 0 0\n", invalidBecause("it holds 9 rows where LUT_3D_SIZE 2 asks for 8")},
        {"rows of words", "LUT_3D_SIZE 2\n" + std::string(8 * 10, 'x'), invalidBecause("it holds 0 rows where LUT_3D_SIZE 2 asks for 8")},
        {"a row with a non-number", "LUT_3D_SIZE 2\n0 zero 0\n" + rows2.substr(rows2.find('\n') + 1), invalidAt(2, "0 zero 0", "isn't three numbers")},
        {"truncated", truncated, invalidAt(9, "1", "isn't three numbers")},
        {"size over the limit", "LUT_3D_SIZE 257\n" + rows2, invalidAt(1, "LUT_3D_SIZE 257", "doesn't give a size from 2 to 256")},
        {"huge size", "LUT_3D_SIZE 4000000000\n" + rows2, invalidAt(1, "LUT_3D_SIZE 4000000000", "doesn't give a size from 2 to 256")},
        {"size past 64 bits", "LUT_3D_SIZE 99999999999999999999999\n" + rows2, invalidAt(1, "LUT_3D_SIZE 99999999999999999999999", "doesn't give a size from 2 to 256")},
        {"negative size", "LUT_3D_SIZE -2\n" + rows2, invalidAt(1, "LUT_3D_SIZE -2", "doesn't give a size from 2 to 256")},
        {"domain of no width", "LUT_3D_SIZE 2\nDOMAIN_MIN 0.5 0.5 0.5\nDOMAIN_MAX 0.5 0.5 0.5\n" + rows2, invalidAt(3, "DOMAIN_MAX 0.5 0.5 0.5", "gives a domain of no width or upside down")},
        {"one channel of no width", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0.5 0\nDOMAIN_MAX 1 0.5 1\n" + rows2, invalidAt(3, "DOMAIN_MAX 1 0.5 1", "gives a domain of no width or upside down")},
        {"inverted domain", "LUT_3D_SIZE 2\nDOMAIN_MIN 1 1 1\nDOMAIN_MAX 0 0 0\n" + rows2, invalidAt(3, "DOMAIN_MAX 0 0 0", "gives a domain of no width or upside down")},
        {"one channel inverted", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 -1 1\n" + rows2, invalidAt(3, "DOMAIN_MAX 1 -1 1", "gives a domain of no width or upside down")},
        {"inverted single number", "LUT_3D_SIZE 2\nDOMAIN_MIN 2\n" + rows2, invalidAt(2, "DOMAIN_MIN 2", "gives a domain of no width or upside down")},
        {"inverted input range", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 1 0\n" + rows2, invalidAt(2, "LUT_3D_INPUT_RANGE 1 0", "gives an input range of no width or upside down")},
        {"two domain numbers", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1\n" + rows2, invalidAt(2, "DOMAIN_MAX 1 1", "holds 2 numbers, not one or three")},
        {"four domain numbers", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 1 1\n" + rows2, invalidAt(2, "DOMAIN_MAX 1 1 1 1", "holds 4 numbers, not one or three")},
        {"infinite domain", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 inf 1\n" + rows2, invalidAt(2, "DOMAIN_MAX 1 inf 1", "gives a domain that isn't finite")},
        {"nan domain", "LUT_3D_SIZE 2\nDOMAIN_MIN nan 0 0\n" + rows2, invalidAt(2, "DOMAIN_MIN nan 0 0", "gives a domain that isn't finite")},
        {"infinite value", "LUT_3D_SIZE 2\n1e99 0 0\n" + rows2.substr(rows2.find('\n') + 1), invalidAt(2, "1e99 0 0", "holds a number that isn't finite")},
        {"nan value", "LUT_3D_SIZE 2\nnan 0 0\n" + rows2.substr(rows2.find('\n') + 1), invalidAt(2, "nan 0 0", "holds a number that isn't finite")},
    };
    for (const auto& c : cases) EXPECT_EQ(messageOf(c.text), c.message) << c.what;
}

TEST(CubeFiles, UnreadableFileNamesTheFile) {
    TempDir dir;
    try {
        // The message gives the file's name, space included, but not the folder it was looked for
        // in.
        LookLibrary::parseCube(dir / "Missing Look.cube");
        FAIL() << "expected an error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Couldn't read Missing Look.cube.");
    }
    // This file can be read and isn't blank, so the error gives a reason instead of the bare
    // sentence.
    writeFileAtomically(dir / "Bad.cube", "nothing here");
    try {
        LookLibrary::parseCube(dir / "Bad.cube");
        FAIL() << "expected an error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Bad.cube isn't a valid 3D .cube file: it has no LUT_3D_SIZE line.");
    }
}

TEST(CubeFiles, FailedWriteKeepsTheEarlierFile) {
    TempDir dir;
    auto values = identityValues(2);
    EXPECT_THROW(LookLibrary::writeCube(values, 2, "x", dir / "no" / "\0bad"), std::exception);
    auto blocker = dir / "file";
    writeFileAtomically(blocker, "keep");
    // `blocker` is a plain file, so nothing can be created beneath it and the write has to fail
    // with the program's own error type.
    EXPECT_THROW(LookLibrary::writeCube(values, 2, "x", blocker / "look.cube"), QuillfernError);
    // The failed write must not have replaced the file in its way, for instance with a folder of
    // that name.
    EXPECT_EQ(*readFile(blocker), "keep");
}

TEST(CubeFiles, TitleComesFromTheFirstTwentyLines) {
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        writeFileAtomically(dir / name, text);
        return LookLibrary::cubeTitle(dir / name);
    };
    EXPECT_EQ(write("a.cube", "# c\nTITLE   \"Spaced\"  \nLUT_3D_SIZE 2\n"), "Spaced");
    // cubeTitle wants TITLE at the very start of a line, although the parser also takes indented
    // keywords.
    EXPECT_EQ(write("b.cube", "  TITLE \"Indented\"\n"), std::nullopt);
    // An empty title doesn't end the search: the next TITLE line is used, and it needs no quotes.
    EXPECT_EQ(write("c.cube", "TITLE \"\"\nTITLE Bare Words\n"), "Bare Words");
    std::string late;
    // Each pass adds a comment line and a blank one, so the title comes after 40 lines, or after
    // 20 if blank ones weren't counted. It is too late either way.
    for (int i = 0; i < 20; ++i) late += "# line\n\n";
    EXPECT_EQ(write("d.cube", late + "TITLE \"Too late\"\n"), std::nullopt);
    EXPECT_EQ(write("e.cube", "TITLE \"Caf\xE9\"\n"), std::nullopt);  // not UTF-8
    EXPECT_EQ(write("f.cube", "TITLE \"Windows\"\r\nLUT_3D_SIZE 2\r\n"), "Windows");
    // A missing file gives no title and no exception, whereas parseCube throws for one.
    EXPECT_EQ(LookLibrary::cubeTitle(dir / "missing.cube"), std::nullopt);
}

TEST(CubeFiles, MonoTestUsesLargestSpread) {
    // Three loose entries, not a whole cube: two greys, then one whose green stands out by
    // `spread`. The odd one comes last, so a test that stopped at the first entry would miss it.
    auto cubeWith = [](float spread) {
        std::vector<float> v = {0.2f, 0.2f, 0.2f, 1, 0.5f, 0.5f, 0.5f, 1};
        v.insert(v.end(), {0.3f, 0.3f + spread, 0.3f, 1});
        return v;
    };
    // No entries means no spread, so an empty table counts as mono.
    EXPECT_TRUE(LookLibrary::isMono({}));
    EXPECT_TRUE(LookLibrary::isMono(cubeWith(0)));
    EXPECT_TRUE(LookLibrary::isMono(cubeWith(0.119f)));
    // The limit itself is already too much: a spread has to be below 0.12 to pass.
    EXPECT_FALSE(LookLibrary::isMono(cubeWith(0.12f)));
    EXPECT_FALSE(LookLibrary::isMono(identityValues(2)));
}

TEST(CubeFiles, SamplingAtOneUsesTheLastCell) {
    auto cube = identityValues(3);
    // Three points make two cells, and 1.0 lies at position 2, where a third cell would begin.
    // Reading has to stay in the second cell with full weight on its upper end, or it would run
    // past the array.
    auto top = sampleCube(cube.data(), 3, {1.0, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(top[0], 1.0);
    // Trilinear reading of an identity cube gives the input back: 0.6 lies at position 1.2, and
    // 0.8 * 0.5 + 0.2 * 1 = 0.6.
    auto mid = sampleCube(cube.data(), 3, {0.25, 0.6, 0.9});
    EXPECT_NEAR(mid[0], 0.25, 1e-7);
    EXPECT_NEAR(mid[1], 0.6, 1e-7);
    EXPECT_NEAR(mid[2], 0.9, 1e-7);
    // Inputs outside 0…1 are held to the nearer end, and NaN is read as 0, so neither can become
    // an index outside the cube.
    auto outside = sampleCube(cube.data(), 3, {-2.0, 7.0, std::nan("")});
    EXPECT_DOUBLE_EQ(outside[0], 0.0);
    EXPECT_DOUBLE_EQ(outside[1], 1.0);
    EXPECT_DOUBLE_EQ(outside[2], 0.0);
}
}  // namespace cube_file_test
