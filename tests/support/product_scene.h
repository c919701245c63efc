#pragma once
// Product photos made by our own code: a product of a known shape and colour on paper that
// grades from top to bottom, with a soft shadow on the floor below it and a little noise,
// in linear light, and whatever lint lies on it (hairs, specks). The truth (the product's
// box, where each mark lies) is known to the pixel.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/image.h"

namespace k58::test {

// A tee is laid out flat: a body, sleeves reaching out and down, a scooped neck; where each
// sleeve's underside meets the body the outline turns sharply in (the armpit).
enum class ProductShape { rectangle, bottle, shoe, tee };

// A hair: a curve from (x0, y0) to (x1, y1) bowed by `bend` pixels at its middle, `width`
// pixels wide. A speck: a disc. Both in the photo's pixels, drawn over the product.
struct Hair {
    double x0, y0, x1, y1, bend = 0, width = 1.5;
    std::array<float, 3> colour{0.02f, 0.018f, 0.015f};
};
struct Speck {
    double x, y, radius = 2.5;
    std::array<float, 3> colour{0.85f, 0.85f, 0.85f};
};

struct ProductScene {
    int width = 1600, height = 1200;
    std::array<float, 3> paperTop{0.62f, 0.62f, 0.62f};
    std::array<float, 3> paperBottom{0.62f, 0.62f, 0.62f};
    ProductShape shape = ProductShape::rectangle;
    double x = 550, y = 200, w = 500, h = 700;  // the product's box, y from the top
    std::array<float, 3> product{0.02f, 0.035f, 0.2f};
    float shadowDepth = 0.4f;      // how much of the paper's light the shadow takes at the product's foot
    double shadowLength = 40;      // how far below the product it fades (pixels)
    float noise = 0.01f;           // each channel scaled by 1 ± this, at random
    std::uint32_t seed = 7;
    std::vector<Hair> hairs;
    std::vector<Speck> specks;
};

// A tee of `colour` on white paper under one light (brighter at the top, a shadow at its
// hem), at the given size: the scene the retail tools meet most.
ProductScene teeScene(std::array<float, 3> colour, int width = 1600, int height = 1200);
// Where the left armpit of a tee scene lies, in pixels.
std::array<double, 2> teeArmpit(const ProductScene& scene);

// The photo of the scene (alpha 1).
Image productPhoto(const ProductScene& scene);

// How much of the pixel at (x, y) the product covers, 0…1.
double productCover(const ProductScene& scene, double x, double y);

// The photo written as an 8-bit sRGB PNG or JPEG (by the file's extension), as a camera or
// a studio's export would leave it.
void writeProductPhoto(const ProductScene& scene, const std::filesystem::path& file);

}  // namespace k58::test
