#pragma once
// The rules of the Shoot workspace's panel, as plain functions: which feature gets its own
// card and which waits, folded, in the "Set up" card; the summary of that card's header; how
// a camera's name is shown; the overlay strength's slider.
#include <optional>
#include <string>
#include <vector>

#include "camera/shoot_overlay.h"

namespace k58 {

enum class ShootCard { liveCheck, camera, shotList, overlay, sets, newPhotos };

struct ShootPanelLayout {
    // The cards at the top level, in order (the camera card always among them).
    std::vector<ShootCard> cards;
    // The groups of the open "Set up" card, in order (sets and new photos always).
    std::vector<ShootCard> setup;
    // Its header's summary of the idle features: "shot list, overlay, sets".
    std::string summary;
};

// `live`: a camera is tethering or a folder is watched.
ShootPanelLayout shootPanelLayout(bool live, bool hasLiveCheck, bool hasShotList, OverlayKind overlay);

// The name shown for a camera: trimmed of white space, hyphens and en and em dashes at both
// ends; "Camera" when nothing is left.
std::string shootCameraName(const std::optional<std::string>& name);

// The strength slider shows opacity × 100 (10…90, 45 by default) as "45%" (halves away from
// zero); a value set gives the opacity value ÷ 100.
std::string strengthSliderText(double sliderValue);

}  // namespace k58
