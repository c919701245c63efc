// Whole runs of the executable: a camera raw file and a JPEG through a built-in look into
// every output format, checked by an independent image reader.
#include "app_fixtures.h"
#include "support/dng_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace k58;
using k58::test::runK58;

namespace render_end_to_end_test {
namespace {

// What vipsheader reads from a file: its loader, size and whether it holds an ICC profile.
struct Header {
    std::string loader;
    // Sizes start at 0 and profile at false, so a field the reader doesn't print fails the
    // comparison in the test.
    int width = 0, height = 0;
    bool profile = false;
};

// Takes the header from the output of vipsheader, whose lines read as a key, a colon with a space,
// and a value. Failures are reported with EXPECT, because ASSERT can't be used in a function that
// returns a value.
Header readHeader(const std::filesystem::path& file) {
    Header h;
    const auto r = test::runProgram("vipsheader", {"-a", file.string()}, 20);
    EXPECT_EQ(r.status, 0) << file << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // Cut at the first colon with a space, so a value may hold further ones.
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "width") h.width = std::stoi(value);
        if (key == "height") h.height = std::stoi(value);
        if (key == "vips-loader") h.loader = value;
        // The presence of the key is enough; its value isn't looked at.
        if (key == "icc-profile-data") h.profile = true;
    }
    return h;
}

}  // namespace

TEST(RenderEndToEnd, RawAndJPEGWithALookIntoEveryFormat) {
    // The first built-in look, by the executable's own list.
    const auto list = runK58({"--list-looks", "--tsv"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The first line of the list starts with the id and the name, parted by a tab. Taking both
    // from the program keeps the test free of any fixed look.
    std::istringstream firstLine(list.out.substr(0, list.out.find('\n')));
    std::string id, name;
    std::getline(firstLine, id, '\t');
    std::getline(firstLine, name, '\t');
    ASSERT_FALSE(id.empty()) << "no built-in looks listed";

    test::TempDir dir;
    test::writeDng(dir / "raw.dng");  // 64 × 48
    test::writeTestJPEG(dir / "photo.jpg", 60, 40);
    struct Source { std::string file; int width, height; };
    const Source sources[] = {{"raw.dng", 64, 48}, {"photo.jpg", 60, 40}};
    struct Format { std::string name, loader; };
    const Format formats[] = {{"jpeg", "jpegload"}, {"heic", "heifload"}, {"tiff", "tiffload"}, {"png", "pngload"}};
    // Two sources, four formats and two colour spaces make 16 renders.
    for (const auto& source : sources)
        for (const auto& format : formats)
            for (const char* space : {"sRGB", "displayP3"}) {
                // The name ends in .out, which stands for no format, so --format decides alone.
                // Source, format and space in the name keep the 16 files apart.
                const auto out = dir / (source.file + "-" + format.name + "-" + space + ".out");
                const auto r = runK58({"--render", (dir / source.file).string(), out.string(), "--look", id, "--film",
                                       "--format", format.name, "--space", space});
                const std::string what = source.file + " as " + format.name + " in " + space;
                ASSERT_EQ(r.status, 0) << what << ": " << r.err;
                // The render must report the same name as the list gave for this id.
                EXPECT_EQ(r.out.rfind("rendered " + name + " in ", 0), 0u) << what << ": " << r.out;
                const Header h = readHeader(out);
                EXPECT_EQ(h.loader, format.loader) << what;
                EXPECT_EQ(h.width, source.width) << what;
                EXPECT_EQ(h.height, source.height) << what;
                EXPECT_TRUE(h.profile) << what << " carries no colour profile";
            }
    // A long edge on the raw file.
    const auto out = dir / "raw-small.tiff";
    // The long edge shrinks from 64 to 32, so the height follows from 48 to 24.
    ASSERT_EQ(runK58({"--render", (dir / "raw.dng").string(), out.string(), "--format", "tiff", "--long", "32"}).status, 0);
    const Header h = readHeader(out);
    EXPECT_EQ(h.width, 32);
    EXPECT_EQ(h.height, 24);
}
}  // namespace render_end_to_end_test
