#pragma once
// Writes a HEIC photo with a depth image, for the depth reader's tests. libheif 1.15 encodes
// images but cannot attach one as another's depth, so both are encoded as images of one file
// and the file's boxes are then edited: an auxiliary-type property naming the second image a
// depth map, an "auxl" reference from it to the photo, and optionally a rotation of both.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace k58::test {

// `depth` holds width × height 8-bit levels, row by row (larger is nearer). `quarterTurns`
// (0…3, anticlockwise) is stored as both items' rotation. Sides of 64 px or more: libheif
// makes smaller images grids, which this does not edit. False when writing fails.
bool writeHeicWithDepth(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& depth,
                        int quarterTurns = 0);

}  // namespace k58::test
