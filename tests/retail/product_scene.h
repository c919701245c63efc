#pragma once
// Product photos made by our own code: a product of a known shape and colour on paper that
// grades from top to bottom, with a soft shadow on the floor below it and a little noise,
// in linear light. The truth (the product's box) is known to the pixel.
#include <array>
#include <cstdint>

#include "platform/image.h"

namespace k58::test {

enum class ProductShape { rectangle, bottle, shoe };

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
};

// The photo of the scene (alpha 1).
Image productPhoto(const ProductScene& scene);

// How much of the pixel at (x, y) the product covers, 0…1.
double productCover(const ProductScene& scene, double x, double y);

}  // namespace k58::test
