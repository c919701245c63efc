#pragma once
// Preview LUTs for cameras and monitors: a small `.cube` of the grade for each device's log
// signal, with the short file names cameras accept, and "How to load.txt" saying how each
// device takes it. The recording stays log; the look is graded later.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "edit/enums.h"

namespace k58 {

class Engine;
struct EditSettings;
struct Look;

struct CameraLUTTarget {
    std::string id;    // kept by the sheet to remember the choice
    std::string name;  // shown in the sheet and the how-to
    LogProfile input = LogProfile::none;
    std::string code;  // three characters that end the file name
    std::string howTo;
    friend bool operator==(const CameraLUTTarget&, const CameraLUTTarget&) = default;

    // Sony, Panasonic, Canon, Fujifilm F-Log and F-Log2, Nikon, iPhone, then monitors fed Rec.709.
    static const std::vector<CameraLUTTarget>& all();
};

namespace CameraLUTs {

// The ids checked when nothing is stored: Sony and the monitor.
const std::vector<std::string>& defaultTargets();
// The targets of `ids`, in the table's order; unknown ids are left out.
std::vector<CameraLUTTarget> targets(const std::vector<std::string>& ids);

// The cube's name for a look: its name upper-cased, only ASCII letters and digits kept, the
// first 8 of them ("K58LOOK" when none is left), then "_", the code and ".cube".
std::string fileName(const std::string& look, const std::string& code);

// The folder an export goes into inside the chosen one: NAME – camera LUTs, "/" and ":" made "-".
std::string folderName(const std::string& look);

// "How to load.txt" for the cubes written, each named with its target.
std::string howToText(const std::string& look, const std::vector<std::pair<std::string, CameraLUTTarget>>& written);

// Creates the folder and bakes a 33-point cube per target into it (TITLE: the look name and
// the code), then "How to load.txt"; the cubes in target order and the how-to last. The
// first failure is thrown (cubes written stay, the how-to is not written). Stopping ends
// the run after the cube being written, without the how-to.
std::vector<std::filesystem::path> write(const EditSettings& settings, const Look* look, const std::string& name,
                                         const std::vector<CameraLUTTarget>& targets, const Engine& engine,
                                         const std::filesystem::path& folder, std::stop_token stop = {});

// "Saved N camera LUT(s)" for the files write returned.
std::string savedMessage(std::size_t files);

}  // namespace CameraLUTs
}  // namespace k58
