#pragma once
// The texts and choices of the sheets that sell looks and hand them to other software (camera
// LUTs, look packs, promo pictures, versions, the Lightroom hand-off), as plain
// functions the sheets use and the tests check.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>


namespace k58 {

class DefaultsStore;
struct Look;
struct LightroomHandoff;

// ---- camera and monitor LUTs ----
inline constexpr const char* cameraLUTTargetsKey = "cameraLUT.targets";
std::string cameraLUTDescription(const std::optional<std::string>& lookName);
// The stored choice, or Sony and the monitor when nothing is stored.
std::set<std::string> storedCameraLUTTargets(const DefaultsStore& store);
void storeCameraLUTTargets(DefaultsStore& store, const std::set<std::string>& ids);

// ---- look packs ----
std::string packPreviewsLine(std::size_t samples, std::size_t selected);
// The looks ticked when the sheet is shown: the preselected own look (which is then used up),
// else when nothing is ticked the photo's own look, else every own look.
struct PackPreselection {
    std::set<std::string> chosen;
    bool preselectUsed = false;
};
PackPreselection packPreselection(const std::vector<Look>& own, const std::optional<std::string>& preselect,
                                  const std::optional<std::string>& photoLook, const std::set<std::string>& chosen);
// Whether "Make Pack…" can run: a look ticked and a name that is not only spaces and tabs.
bool packCanMake(const std::set<std::string>& chosen, const std::string& name);

// ---- promo pictures ----
std::string promoDescription(const std::optional<std::string>& lookName, std::size_t samples);

// ---- the Lightroom hand-off ----
std::string handoffTitle(const LightroomHandoff& handoff);
// The three steps of bringing the zip into Lightroom.
std::vector<std::string> handoffSteps(const LightroomHandoff& handoff);
// Where the copy for Lightroom Classic and Photoshop is (the Camera Raw settings folder), as
// neither runs on Linux, and what to do with it.
std::string handoffClassicNote(const LightroomHandoff& handoff, const std::filesystem::path& settingsFolder);

}  // namespace k58
