#pragma once
// Reading and writing 3-D `.cube` colour tables, the format looks are stored and
// exchanged in. Cube data in memory is n³ RGBA floats, red index fastest, then green,
// then blue, alpha 1.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k58::LookLibrary {

struct CubeData {
    int size = 0;               // points per axis
    std::vector<float> values;  // size³ × 4
    friend bool operator==(const CubeData&, const CubeData&) = default;
};

// The largest cube the reader accepts: a 256-point table is already 268 MB in memory,
// and anything a size line claims beyond it is refused before room is reserved.
inline constexpr int maxCubeSize = 256;
// The longest 1-D shaper accepted before a 3-D table, and the fewest points a side the
// two are baked into.
inline constexpr int maxShaperSize = 65536;
inline constexpr int shapedCubeSize = 33;

// Reads a `.cube` file. Its domain (DOMAIN_MIN/MAX, or an input range) names the inputs the
// lattice spans; the table returned always spans 0…1. A 1-D shaper before the 3-D table
// (LUT_1D_SIZE with LUT_3D_SIZE, its own LUT_1D_INPUT_RANGE) is baked in. Throws
// QuillfernError with "Couldn't read <file>.", "<file> is a 1D LUT. K-58 needs a 3D .cube."
// or "<file> isn't a valid 3D .cube file." (after a colon, what is wrong, and the line where
// one line can be named, as editors number lines).
CubeData parseCube(const std::filesystem::path& file);

// The same on text already read; `fileName` is only used in the messages. Bytes that
// are not valid UTF-8 are taken as ISO Latin 1.
CubeData parseCubeText(std::string_view text, const std::string& fileName);

// Writes the values (at least n³ × 4) as a `.cube` file, atomically. Throws
// QuillfernError when the file cannot be written; an earlier file stays intact.
void writeCube(const std::vector<float>& values, int n, std::string_view title, const std::filesystem::path& file);

// The text writeCube writes.
std::string cubeText(const std::vector<float>& values, int n, std::string_view title);

// The TITLE among the file's first 20 non-empty lines, or none.
std::optional<std::string> cubeTitle(const std::filesystem::path& file);

// Whether every entry is grey within 0.12 (an empty cube counts as grey).
bool isMono(const std::vector<float>& values);


}  // namespace k58::LookLibrary
