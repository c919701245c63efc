// Damaged and hostile photos through the executable, under a time and a memory limit:
// one error line, status 1, nothing left behind and an existing output untouched.
#include "app_fixtures.h"
#include "support/damaged_files.h"
#include "support/dng_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

using namespace k58;

namespace damaged_input_test {
namespace {

// 2 GB, and room for each processor's worker thread: its stack and malloc arena are
// reserved address space even when unused.
const std::uint64_t kAddressSpace =
    (std::uint64_t(2) << 30) + std::uint64_t(std::max(1u, std::thread::hardware_concurrency())) * (96u << 20);

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string, which differs from the earlier contents and fails the comparison.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One bad photo: the name also picks the file's extension and appears in the expected message, and
// make writes the file at the path it is handed.
struct Damaged {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    std::vector<std::string> options;
    std::string message;  // after "error: "
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name; }

std::string cannotOpen(const std::string& name) { return "K-58 can't open \u201c" + name + "\u201d."; }

// Only describes the files. Nothing is written until a test calls make, so listing the tests or
// running a few of them costs no disk space.
std::vector<Damaged> damagedInputs() {
    // Writes a DNG and then overwrites one field of it. The inner function copies tag and value,
    // because it runs long after this call's parameters are gone.
    auto dng = [](std::uint16_t tag, std::uint32_t value) {
        return [=](const std::filesystem::path& p) {
            test::writeDng(p);
            test::setTiffField(p, tag, value);
        };
    };
    const std::string tooLarge = "K-58 can't open \u201cbilevel.png\u201d: it is too large for the memory available.";
    return {
        {"bilevel.png", [](auto& p) { test::writeBilevelPng(p, 20000, 20000); }, {}, tooLarge},
        {"short.png", [](auto& p) { test::writeTruncatedPng(p, 20000, 20000); }, {}, cannotOpen("short.png")},
        {"claims.jpg", [](auto& p) { test::writeJpegClaiming(p, 20000, 20000); }, {}, cannotOpen("claims.jpg")},
        {"huge-tiles.tif", [](auto& p) { test::writeTiledTiff(p, 1000, 1000, 65520, 65520); }, {},
         cannotOpen("huge-tiles.tif")},
        {"empty-tiles.tif", [](auto& p) { test::writeTiledTiff(p, 20000, 20000, 256, 256); }, {"--long", "1000"},
         cannotOpen("empty-tiles.tif")},
        {"long-text.png", [](auto& p) { test::writePngWithLongChunk(p, 0x7C00004C); }, {},
         cannotOpen("long-text.png")},
        {"no-bits.dng", dng(258, 0), {}, cannotOpen("no-bits.dng")},
        {"not-jpeg.dng", dng(259, 7), {}, cannotOpen("not-jpeg.dng")},
        {"past-the-end.dng", dng(273, 1 << 20), {}, cannotOpen("past-the-end.dng")},
    };
}

}  // namespace

class DamagedInput : public testing::TestWithParam<Damaged> {};

// Input and output get separate folders, so the listing of the output folder can be compared with
// a single name. The existing file's bytes are read before the run, since the damaged photo is
// rendered onto that very path.
TEST_P(DamagedInput, FailsWithOneErrorLineAndLeavesTheOutputAlone) {
    const Damaged& d = GetParam();
    test::TempDir in, out;
    d.make(in / d.name);
    const auto existing = out / "existing.jpg";
    test::writeTestJPEG(existing);
    const std::string before = bytesOf(existing);
    std::vector<std::string> args{"--render", (in / d.name).string(), existing.string()};
    args.insert(args.end(), d.options.begin(), d.options.end());
    // The limits turn an endless loop or a huge allocation into a failed test instead of a stalled
    // machine.
    const auto r = test::runProgram(K58_EXE, args, 60, kAddressSpace);
    EXPECT_EQ(r.status, 1) << test::joined(args);
    EXPECT_EQ(r.err, "error: " + d.message + "\n");
    EXPECT_EQ(test::folderNames(out.path()), std::vector<std::string>{"existing.jpg"});  // no temporary left
    EXPECT_EQ(bytesOf(existing), before);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedInput, testing::ValuesIn(damagedInputs()),
                         [](const testing::TestParamInfo<Damaged>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "huge-tiles.tif" becomes "huge_tiles_tif". Two inputs must not
                             // become the same name this way. The cast is needed because isalnum
                             // is undefined for negative char values.
                             std::string name;
                             for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(DamagedInputs, ALargePhotoMakesASmallImageInLittleMemory) {
    // 400 megapixels would take gigabytes whole; read by rows and shrunk, the render fits.
    test::TempDir dir;
    // The same picture is refused as too large when rendered at full size under the same
    // address-space limit; here --long 1000 shrinks each side by 20.
    test::writeBilevelPng(dir / "bilevel.png", 20000, 20000);
    const auto out = dir / "small.png";
    const auto r = test::runProgram(K58_EXE, {"--render", (dir / "bilevel.png").string(), out.string(), "--format",
                                              "png", "--long", "1000"},
                                    120, kAddressSpace);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The size is read by a separate tool, which has to be on the search path.
    const auto header = test::runProgram("vipsheader", {out.string()}, 20);
    EXPECT_NE(header.out.find("1000x1000"), std::string::npos) << header.out;
}

// Renders one damaged file twice with the same words. The quiet run is compared exactly, so a
// single stray library line fails it.
TEST(DamagedInputs, LibraryMessagesGoToTheLogOnlyWhenDebugging) {
    test::TempDir dir;
    const auto raw = dir / "past-the-end.dng";
    test::writeDng(raw);
    test::setTiffField(raw, 273, 1 << 20);
    const std::vector<std::string> args{"--render", raw.string(), (dir / "out.jpg").string()};
    const auto quiet = test::runProgram(K58_EXE, args, 60);
    EXPECT_EQ(quiet.err, "error: " + cannotOpen("past-the-end.dng") + "\n");

    // env takes the assignment first and then the program, so the variable is set for that run
    // alone and the test process keeps its own environment.
    std::vector<std::string> debugArgs{"QUILLFERN_DEBUG=1", K58_EXE};
    debugArgs.insert(debugArgs.end(), args.begin(), args.end());
    const auto debug = test::runProgram("env", debugArgs, 60);
    EXPECT_NE(debug.err.find("K-58: LibRaw: "), std::string::npos) << debug.err;
    EXPECT_NE(debug.err.find("error: " + cannotOpen("past-the-end.dng") + "\n"), std::string::npos) << debug.err;
}
}  // namespace damaged_input_test
