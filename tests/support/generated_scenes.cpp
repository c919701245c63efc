#include "support/generated_scenes.h"

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace k58::test {

namespace {

// One kind of surface: its share of the pixels and its OKLab lightness, chroma and hue ranges.
struct Surface {
    double share, l0, l1, c0, c1, h0, h1;
};

const std::map<std::string, std::vector<Surface>>& scenes() {
    static const std::map<std::string, std::vector<Surface>> all = {
        {"coffee",
         {{0.35, 0.18, 0.40, 0.03, 0.07, 50, 72},      // dark wood
          {0.20, 0.22, 0.45, 0.05, 0.10, 48, 66},      // coffee
          {0.15, 0.65, 0.85, 0.03, 0.07, 68, 86},      // crema
          {0.20, 0.85, 0.97, 0.00, 0.015, 0, 360},     // the cup
          {0.10, 0.50, 0.70, 0.00, 0.02, 0, 360}}},    // the table cloth
        {"street",
         {{0.35, 0.35, 0.75, 0.00, 0.02, 0, 360},      // concrete
          {0.20, 0.70, 0.85, 0.05, 0.10, 230, 252},    // sky
          {0.15, 0.10, 0.30, 0.00, 0.03, 0, 360},      // shade
          {0.05, 0.50, 0.62, 0.14, 0.20, 22, 36},      // red sign
          {0.05, 0.80, 0.90, 0.11, 0.16, 94, 106},     // yellow sign
          {0.10, 0.60, 0.80, 0.05, 0.09, 45, 62},      // faces
          {0.10, 0.35, 0.55, 0.07, 0.12, 128, 146}}},  // trees
        {"portrait",
         {{0.40, 0.55, 0.82, 0.04, 0.10, 40, 66},      // skin
          {0.20, 0.10, 0.30, 0.01, 0.04, 50, 72},      // hair
          {0.25, 0.40, 0.65, 0.05, 0.10, 120, 150},    // green background
          {0.10, 0.30, 0.50, 0.06, 0.12, 250, 266},    // blue shirt
          {0.05, 0.90, 0.98, 0.00, 0.02, 0, 360}}},    // highlights
        {"landscape",
         {{0.30, 0.65, 0.88, 0.04, 0.11, 225, 255},    // sky
          {0.10, 0.88, 0.98, 0.00, 0.02, 0, 360},      // clouds
          {0.30, 0.35, 0.65, 0.06, 0.14, 120, 145},    // grass
          {0.15, 0.30, 0.55, 0.03, 0.08, 55, 80},      // earth
          {0.10, 0.45, 0.65, 0.04, 0.09, 190, 210},    // water
          {0.05, 0.08, 0.25, 0.00, 0.03, 0, 360}}},    // shade
        {"market",
         {{0.20, 0.45, 0.65, 0.12, 0.22, 20, 40},      // tomatoes
          {0.15, 0.70, 0.88, 0.10, 0.17, 85, 110},     // lemons
          {0.10, 0.35, 0.55, 0.08, 0.16, 300, 340},    // aubergines and plums
          {0.15, 0.60, 0.80, 0.05, 0.10, 45, 65},      // faces
          {0.15, 0.40, 0.70, 0.00, 0.02, 0, 360},      // awning
          {0.10, 0.12, 0.30, 0.00, 0.04, 0, 360},      // shade
          {0.15, 0.55, 0.75, 0.10, 0.16, 55, 75}}},    // oranges
        {"sky",
         {{0.90, 0.55, 0.80, 0.08, 0.13, 235, 255},    // sky
          {0.05, 0.45, 0.60, 0.12, 0.18, 22, 36}}},    // the kite
    };
    return all;
}

}  // namespace

const std::vector<std::string>& sceneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, surfaces] : scenes()) n.push_back(name);
        return n;
    }();
    return names;
}

std::vector<Vec3> sceneColours(const std::string& name, unsigned seed, int count, std::vector<int>* labels) {
    const auto found = scenes().find(name);
    if (found == scenes().end()) throw std::invalid_argument("no scene " + name);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    // Every scene also has its deepest shadows and a few specular lights, as a photo exposed
    // for its whole range has.
    std::vector<Surface> surfaces = found->second;
    surfaces.push_back({0.03, 0.01, 0.10, 0.00, 0.02, 0, 360});
    surfaces.push_back({0.02, 0.93, 0.99, 0.00, 0.01, 0, 360});
    std::vector<Vec3> out;
    if (labels) labels->clear();
    for (std::size_t index = 0; index < surfaces.size(); ++index) {
        const Surface& s = surfaces[index];
        const int n = int(s.share * count);
        for (int made = 0, tries = 0; made < n && tries < 50 * n; ++tries) {
            const double L = s.l0 + (s.l1 - s.l0) * u(random), C = s.c0 + (s.c1 - s.c0) * u(random);
            const double h = (s.h0 + (s.h1 - s.h0) * u(random)) * M_PI / 180;
            const Vec3 lin = CS::fromOKLab({L, C * std::cos(h), C * std::sin(h)});
            if (lin[0] < 0 || lin[1] < 0 || lin[2] < 0 || lin[0] > 1 || lin[1] > 1 || lin[2] > 1) continue;
            out.push_back(lin);
            if (labels) labels->push_back(int(index));
            ++made;
        }
    }
    return out;
}

}  // namespace k58::test
