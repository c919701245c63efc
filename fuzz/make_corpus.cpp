// Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/): small files made by
// our own writers. Run from the build folder: make_corpus <source>/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "edit/edit_settings.h"
#include "export/export_preset.h"
#include "looks/cube_file.h"
#include "looks/lightroom_xmp.h"
#include "platform/codec.h"
#include "platform/heic_gain_map.h"
#include "platform/jpeg_memory.h"
#include "platform/metadata.h"
#include "platform/ultra_hdr.h"
#include "platform/xmp.h"
#include "projects/project_change.h"
#include "projects/project_records.h"
#include "projects/shared_project.h"
#include "support/damaged_files.h"
#include "support/dng_writer.h"

using namespace k58;
namespace fs = std::filesystem;

namespace {

Image gradient(Extent size, float alpha = 1.0f) {
    Image image = Image::uninitialised(size);
    float* px = image.mutableData();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Rows follow each other with four floats a pixel: in an 8 by 8 image, pixel (3, 2)
            // starts at float (2 * 8 + 3) * 4 = 76. The cast comes first so that the product is
            // not computed in int.
            float* p = px + (std::size_t(y) * size.width + x) * 4;
            p[0] = alpha * float(x) / float(size.width);
            p[1] = alpha * float(y) / float(size.height);
            p[2] = alpha * 0.4f;
            p[3] = alpha;
        }
    return image;
}

// Puts at least one value in each of the Exif, IPTC and XMP blocks, so that one file written with
// it gives a metadata reader all three kinds. Keywords are appended because that IPTC field may
// repeat.
Metadata sample() {
    Metadata m;
    m.setText("Exif.Image.Model", "Seed");
    m.setText("Exif.Image.Orientation", "6");
    m.appendText("Iptc.Application2.Keywords", "seed");
    m.setText("Xmp.dc.title", "Seed");
    return m;
}

// The format comes from the argument, not from the path's extension, so a caller has to keep the
// two in step.
void write(const fs::path& path, const Image& image, ImageFormat format, const Metadata& metadata = {}) {
    WriteOptions options;
    options.format = format;
    options.quality = 0.5;
    options.metadata = metadata;
    writeImage(image, path, options);
}

// A recipe with an entry in each kind of list a stored edit holds.
const char* const listsRecipe = R"({"exposure": 0.5,
 "colour": {"pins": [{"dL": 0.1}], "layers": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "lookID": "x", "amount": 40}],
  "harmony": {"scheme": "triadic", "keyHue": 10, "amount": 50, "shifts": [{"hue": 30, "shift": 1, "width": 20}]},
  "curves": {"hueSat": [[0.2, 0.1]]}},
 "curve": {"red": [[0, 0], [0.5, 0.6], [1, 1]]},
 "mixer": [{"hue": 10, "sat": 5, "lum": 0}],
 "spots": [{"x": 0.5}],
 "removals": [{"strokes": [{"points": [[0.1, 0.2], [0.3, 0.4]], "radius": 0.01, "erase": false}]}],
 "masks": [{"opacity": 0.8, "parts": [{"kind": "radial", "rx": 0.3}, {"kind": "subject", "instances": [1]}]}],
 "brush": {"strokes": [{"points": [[0.5, 0.5]], "radius": 0.02, "erase": false}]}})";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // An ofstream does not create missing folders, so each target's folder is made before a path
    // in it is used. A folder that already exists is accepted, which lets the program run again
    // over an existing corpus.
    auto folder = [&](const char* target) {
        fs::create_directories(root / target);
        return root / target;
    };

    const fs::path jpeg = folder("fuzz_decode_jpeg");
    write(jpeg / "plain.jpg", gradient({8, 8}), ImageFormat::jpeg);
    write(jpeg / "metadata.jpg", gradient({24, 16}), ImageFormat::jpeg, sample());
    test::writeJpegClaiming(jpeg / "claims-more.jpg", 3000, 2000);

    const fs::path png = folder("fuzz_decode_png");
    write(png / "plain.png", gradient({8, 8}), ImageFormat::png);
    write(png / "alpha.png", gradient({12, 8}, 0.5f), ImageFormat::png);
    test::writeBilevelPng(png / "bilevel.png", 64, 48);
    test::writeTruncatedPng(png / "truncated.png", 64, 48);

    const fs::path tiff = folder("fuzz_decode_tiff");
    write(tiff / "plain.tif", gradient({8, 8}), ImageFormat::tiff);
    write(tiff / "alpha.tif", gradient({8, 6}, 0.5f), ImageFormat::tiff);
    test::writeTiledTiff(tiff / "tiled.tif", 32, 32, 16, 16);

    const fs::path heic = folder("fuzz_decode_heic");
    write(heic / "plain.heic", gradient({16, 16}), ImageFormat::heic);
    write(heic / "metadata.heic", gradient({16, 8}, 0.5f), ImageFormat::heic, sample());

    // HDR photos as the export writes them: a picture and its quarter-size gain map.
    const HDRGain::GainBytes map{std::vector<std::uint8_t>(4 * 4, 128), 4, 4};
    const auto sdr = jpegData(gradient({16, 16}), ColourSpace::sRGB, 0.5);
    const auto gainJPEG = greyJpegData(map.data, {map.width, map.height}, 0.5);
    // Both results are dereferenced in the next call, so a failed encode has to end the run here.
    if (!sdr || !gainJPEG) return 1;
    const auto ultra = HDRGain::ultraHDR(*sdr, *gainJPEG, 2);
    // The stream is a temporary: it is flushed and closed at the end of this statement. Binary
    // mode keeps the JPEG bytes as they are.
    std::ofstream(folder("fuzz_gain_map_jpeg") / "ultra-hdr.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(ultra.data()), std::streamsize(ultra.size()));
    std::vector<std::uint8_t> apple;
    if (!HDRGain::encodeAppleHEIC(gradient({8, 8}), ColourSpace::sRGB, map, 2, {{"33", 1.0}, {"48", 1.0}}, Metadata{},
                                  0.5, apple))
        return 1;
    std::ofstream(folder("fuzz_gain_map_heic") / "apple.heic", std::ios::binary)
        .write(reinterpret_cast<const char*>(apple.data()), std::streamsize(apple.size()));

    const fs::path raw = folder("fuzz_decode_raw");
    test::DngSpec spec;
    spec.width = 32;  // the decoder takes nothing under 22 pixels a side
    spec.height = 24;
    test::writeDng(raw / "mosaic.dng", spec);
    // The spec is reused, so this file differs from mosaic.dng in its orientation alone; a field
    // changed here carries over to later writes.
    spec.orientation = 6;
    test::writeDng(raw / "turned.dng", spec);

    const fs::path meta = folder("fuzz_metadata");
    write(meta / "exif-iptc-xmp.jpg", gradient({8, 8}), ImageFormat::jpeg, sample());
    write(meta / "exif.tif", gradient({4, 4}), ImageFormat::tiff, sample());
    write(meta / "exif.png", gradient({4, 4}), ImageFormat::png, sample());

    write(folder("fuzz_exif_facts") / "exif.tif", gradient({4, 4}), ImageFormat::tiff, sample());

    const fs::path xmp = folder("fuzz_xmp_packet");
    XmpMetadata packet;
    packet.setText("xmp:Rating", "4");
    packet.setBag("dc:subject", {"harbour", "dusk"});
    // Without a serialised packet this seed is skipped and the run goes on, unlike the encoders
    // above, whose failure ends it.
    if (auto text = packet.serialise()) std::ofstream(xmp / "rating-and-keywords.xmp") << *text;

    // That recipe as our writer stores it: the stored edit, and the photo's edit file (the
    // first byte picks that file).
    const auto recipe = EditSettings::decode(listsRecipe);
    // The decoded recipe is used again further down, as the edit published into the shared
    // project, so nothing after this point can do without it.
    if (!recipe) return 1;
    const std::string stored = recipe->json(false);
    std::ofstream(folder("fuzz_edit_decode") / "lists.json") << stored;
    // The zero is written as a char because the string "\0" would write nothing. The target takes
    // its first byte modulo 4, and 0 selects the edit file; the JSON after it becomes that file's
    // contents.
    std::ofstream(folder("fuzz_store_photo_files") / "edit-lists") << '\0' << stored;

    const fs::path cube = folder("fuzz_cube_parse");
    // Red varies fastest and each entry has four floats, the last one 1: the table begins 0 0 0 1,
    // then 1 0 0 1, and holds 2 * 2 * 2 * 4 = 32 floats.
    std::vector<float> identity;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) identity.insert(identity.end(), {float(r), float(g), float(b), 1.0f});
    std::ofstream(cube / "identity.cube") << LookLibrary::cubeText(identity, 2, "Seed");
    // A size of 2 needs 2 * 2 * 2 = 8 rows. The domain differs by channel: green starts at 0.1 and
    // blue runs to 2.
    std::ofstream(cube / "domains.cube") << "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0.1 0\nDOMAIN_MAX 1 1 2\n"
                                            "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    // Two built-in presets as the store writes them, and an entry that does not decode.
    nlohmann::json presets = nlohmann::json::array();
    for (const auto& preset : ExportPreset::builtIns())
        if (presets.size() < 2) presets.push_back(toJson(preset));
    // The doubled braces append the object {"name": 3}; single braces would append the array
    // ["name", 3].
    presets.push_back({{"name", 3}});
    std::ofstream(folder("fuzz_store_export_presets") / "presets.json") << presets.dump();
    std::ofstream(cube / "one-d.cube") << "TITLE \"1D\"\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
    // The rows are told apart by position only: the first 3 belong to the 1D table and the next 8
    // to the 3D one. Over the input range 0 to 2, the middle 1D row stands for input 1 and maps it
    // to 0.6 0.5 0.4.
    std::ofstream(cube / "shaper.cube") << "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\n"
                                           "0 0 0\n0.6 0.5 0.4\n1 1 1\n"
                                           "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

    // A look's Camera Raw profile and its preset as our writer makes them, and a preset that
    // applies that profile by reference, as preset packs do.
    const fs::path lightroom = folder("fuzz_lightroom_parse");
    // Here the first component varies slowest, the reverse of the cube table above. Entry 5 (i =
    // 1, j = 0, k = 1) is 0.9, 0, 0.9, so the table is not an identity.
    std::vector<Vec3> table;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) table.push_back({0.1 + 0.8 * i, 0.9 * j, 0.2 + 0.7 * k});
    std::ofstream(lightroom / "profile.xmp") << Lightroom::profileXMP("Seed", "K-58", table, 2, false);
    // "Seed" and "K-58" repeat the values given to the profile above; change them in both calls,
    // or the preset no longer refers to that profile.
    std::ofstream(lightroom / "preset.xmp") << Lightroom::presetXMP("Seed preset", "K-58", "Seed", "K-58", false, std::nullopt);

    // A project another person shared, as its files arrive: the project file, their comments,
    // their name, their edit and a conflict copy of their comments, joined by "\n--\n".
    // A folder of this run's own: a fixed name in the shared temporary folder is removed or
    // written at the same time by another run (another user's, a second build's).
    std::string made = (fs::temp_directory_path() / "k58-corpus-project-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the path may be copied from
    // it only after this call succeeds.
    if (!::mkdtemp(made.data())) {
        std::perror("make_corpus: a temporary project folder");
        return 1;
    }
    const fs::path shared = made;
    // The fuzz target stores the pieces under this same person key and under the photo id used
    // below, so both must stay equal to its constants for the seed's records to match their file
    // names.
    const std::string person = "0123456789abcdef0123456789abcdef";
    ProjectFile file{"Wedding", 1700000000, "Ann", {{"00112233445566778899", "a.jpg", "/home/ann/a.jpg"}}};
    SharedProject project(shared, file, "Ann", person);
    project.saveFile();
    project.announce();
    ProjectComment comment = ProjectComment::make("00112233445566778899", "Ann", "warmer, please");
    // The comment gets a fixed time, 100 seconds after the one given to the project file, in place
    // of whatever make() set.
    comment.date = 1700000100;
    project.addComment(comment);
    // The early return has to remove the temporary folder itself, since nothing else does so on
    // this path.
    if (!project.publish(PublishedEdit(*recipe), file.photos[0])) {
        std::fprintf(stderr, "make_corpus: the edit was not published into %s\n", shared.c_str());
        fs::remove_all(shared);
        return 1;
    }
    // Reads a whole file unchanged. One that cannot be opened gives an empty string, not an error,
    // so its piece of the seed would be empty.
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string comments = bytes(shared / "comments" / (person + ".json"));
    // The order is fixed by the target, which splits at the separators and assigns by position:
    // project file, comments, name, edit, conflict copy. The comments are written twice, as the
    // second and the fifth piece.
    std::ofstream(folder("fuzz_shared_project") / "project", std::ios::binary)
        << bytes(shared / "project.json") << "\n--\n" << comments << "\n--\n" << bytes(shared / "people" / (person + ".json"))
        << "\n--\n" << bytes(shared / "edits" / person / "00112233445566778899.json") << "\n--\n" << comments;
    // Safe to remove only now that the pieces have been read from the folder.
    fs::remove_all(shared);
    return 0;
}
