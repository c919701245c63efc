#pragma once
// Video LUTs of a grade: 3-D tables that take a camera's unconverted log signal (or plain
// Rec.709 footage) to Rec.709 display values with the grade's colour, written as `.cube`
// files and as DaVinci Resolve DCTL source. Only the colour of the grade goes in: the
// controls that act on parts of the picture are reset and the texture stages do not run.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "edit/enums.h"

namespace k58 {

class Engine;
struct EditSettings;
struct Look;

namespace VideoLUT {

enum class Format { cube, dctl, both };

// "cube", "dctl", "both"; the picker's "Cube (.cube)", "DaVinci DCTL", "Both".
std::string_view rawValue(Format format);
std::string_view title(Format format);
// None for any other text.
std::optional<Format> formatNamed(std::string_view raw);

// The profile's code in file names: "Rec709", "SLog3", "AppleLog", "VLog", "CLog3", "FLog",
// "FLog2", "NLog".
std::string_view code(LogProfile profile);
// "Rec.709" for footage without a log curve, else the profile's title ("Sony S-Log3").
std::string inputName(LogProfile profile);

// Sizes a bake accepts: a lattice needs two points a side, and 129³ points are already a
// 35-million-pixel render.
inline constexpr int minSize = 2;
inline constexpr int maxSize = 129;

// The grade's edit as a LUT bakes it: aimed at the whole picture, highlights, shadows,
// subject, background and sky light at 0, no brush strokes, the default crop, and the
// footage's encoding as its log profile.
EditSettings lutSettings(const EditSettings& settings, LogProfile input);

// The grade over an n-point lattice of the input's signal (4 · n³ floats, red fastest,
// sRGB-encoded Rec.709 display values in 0…1, alpha 1), rendered by the engine in one pass
// as an n² × n picture. Empty when stopped. Throws QuillfernError when n is outside
// minSize…maxSize or the render fails.
std::vector<float> bake(const EditSettings& settings, const Look* look, LogProfile input, const Engine& engine,
                        int size, std::stop_token stop = {});

// The DCTL source of a baked LUT: a header naming the title and input, the table (three
// floats a point) and a trilinear `transform`.
std::string dctl(const std::vector<float>& lut, int n, const std::string& title, LogProfile input);

// The file names of one input: NAME – CODE.cube and NAME_CODE.dctl, "/" and ":" in the name
// made "-" (and, in the DCTL's, spaces "_").
std::string cubeFileName(const std::string& name, LogProfile input);
std::string dctlFileName(const std::string& name, LogProfile input);
// The title inside both: NAME (INPUT to Rec.709).
std::string lutTitle(const std::string& name, LogProfile input);
// The camera log signal a `.cube` table takes, from its title (ours: "… (Sony S-Log3 to
// Rec.709)") or its file's name ("Night – SLog3", a maker's "SLog3SGamut3.CineToLC-709"):
// a profile's title, or its code not run on from a letter before it. None for a table of
// display colours.
std::optional<LogProfile> cubeInput(const std::string& title, const std::string& fileStem);

// Bakes each input in turn and writes its `.cube` (unless `dctl`) and DCTL (unless `cube`)
// into the existing folder, replacing files of those names; the files written, each input's
// cube before its DCTL. The first failure is thrown (files written before it stay); a stop
// ends the run after the file being written.
std::vector<std::filesystem::path> write(const EditSettings& settings, const Look* look, const std::string& name,
                                         const std::vector<LogProfile>& inputs, Format format, int size,
                                         const Engine& engine, const std::filesystem::path& folder,
                                         std::stop_token stop = {});

}  // namespace VideoLUT
}  // namespace k58
