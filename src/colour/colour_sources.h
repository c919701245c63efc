#pragma once
// Where colour work finds what an edit names but does not hold: the stored camera matches
// and the looks of its look layers. An engine owns one set; tests hand in their own.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

struct CameraMatch;
struct Look;

struct ColourSources {
    std::function<std::vector<CameraMatch>()> cameraMatches;
    std::function<std::optional<Look>(const std::string& id)> look;

    // The process-wide stores: the support folder's camera matches and the shared look registry.
    static ColourSources shared();
};

}  // namespace k58
