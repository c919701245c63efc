// How often the sky mask is right about whether a photo shows sky, on real photos given in a
// list. Not a test: the photos come from Debian packages that the build does not need.
//
//   k58_sky_measure LIST [--sheet DIR]
//
// LIST (photos.txt beside this file) has one photo a line: "SET TRUTH PATH", SET "tuning" for
// the photos the rule was shaped on and "held-out" for those kept apart until it was fixed,
// TRUTH "sky" or "none". Blank lines and lines starting "#" are skipped; a photo that is not
// installed, or whose colours are all grey, is left out and said so. For each photo the mask
// is made as the window makes it (no subject mask given), and a photo counts as found when a
// mask comes back. Printed: each photo with its mask's share of the frame, then for each set
// the four counts and the precision and recall of "this photo has sky". With --sheet, each
// photo is written there with the mask over it in red, for a person to look at.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/sky_mask.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/filters.h"

using namespace k58;

namespace {

struct Counts {
    int truePositive = 0, falsePositive = 0, falseNegative = 0, trueNegative = 0;
};

// Whether the photo has colour at all: some pixel whose channels differ by 2 % or more.
bool coloured(const Image& image) {
    const Image flat = image.flattened();
    const float* px = flat.data();
    const std::size_t n = std::size_t(flat.width()) * std::size_t(flat.height());
    for (std::size_t i = 0; i < n; ++i, px += 4)
        if (std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) >= 0.02f) return true;
    return false;
}

double meanOf(const Image& mask) {
    const Image flat = mask.flattened();
    const float* px = flat.data();
    const std::size_t n = std::size_t(flat.width()) * std::size_t(flat.height());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i, px += 4) sum += px[0];
    return n ? sum / double(n) : 0;
}

void writeSheet(const Image& photo, const std::optional<Image>& mask, const std::filesystem::path& file) {
    Image picture = resampleArea(photo, mask ? mask->extent() : photo.extent());
    if (mask) {
        picture = picture.combined(*mask, [](float* px, const float* m, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
                const float a = 0.6f * std::clamp(m[0], 0.0f, 1.0f);
                px[0] = px[0] * (1 - a) + a;
                px[1] *= 1 - a;
                px[2] *= 1 - a;
            }
        });
    }
    WriteOptions options;
    options.format = ImageFormat::png;
    writeImage(picture.flattened(), file, options);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: k58_sky_measure LIST [--sheet DIR]\n");
        return 2;
    }
    std::optional<std::filesystem::path> sheet;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--sheet") sheet = argv[i + 1];
    if (sheet) std::filesystem::create_directories(*sheet);
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    std::map<std::string, Counts> sets;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string set, truth, path;
        words >> set >> truth;
        std::getline(words >> std::ws, path);
        if (path.empty() || (truth != "sky" && truth != "none")) {
            std::printf("skipped, not \"SET TRUTH PATH\": %s\n", line.c_str());
            continue;
        }
        const std::string name = std::filesystem::path(path).filename().string();
        if (!std::filesystem::exists(path)) {
            std::printf("%-9s %-26s left out: not installed\n", set.c_str(), name.c_str());
            continue;
        }
        Image photo;
        try {
            photo = readImage(path, 1600);
        } catch (const QuillfernError& e) {
            std::printf("%-9s %-26s left out: %s\n", set.c_str(), name.c_str(), e.what());
            continue;
        }
        if (!coloured(photo)) {
            std::printf("%-9s %-26s left out: grey\n", set.c_str(), name.c_str());
            continue;
        }
        const auto mask = skyMask(photo);
        const bool found = mask.has_value(), sky = truth == "sky";
        Counts& c = sets[set];
        (sky ? (found ? c.truePositive : c.falseNegative) : (found ? c.falsePositive : c.trueNegative))++;
        std::printf("%-9s %-26s %-4s %s (%.0f%% of the frame)%s\n", set.c_str(), name.c_str(), truth.c_str(),
                    found ? "found" : "none ", found ? 100 * meanOf(*mask) : 0.0, found == sky ? "" : "   <- wrong");
        if (sheet) writeSheet(photo, mask, *sheet / (set + "-" + std::filesystem::path(name).stem().string() + ".png"));
    }
    for (const auto& [set, c] : sets) {
        const int found = c.truePositive + c.falsePositive, skies = c.truePositive + c.falseNegative;
        std::printf("%s: %d photos, %d with sky; found %d of them and %d without; precision %.2f, recall %.2f\n",
                    set.c_str(), found + c.falseNegative + c.trueNegative, skies, c.truePositive, c.falsePositive,
                    found ? double(c.truePositive) / found : 1.0, skies ? double(c.truePositive) / skies : 1.0);
    }
    return 0;
}
