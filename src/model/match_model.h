#pragma once
// Matching and calibration: the match session with a reference, chart calibration, camera matches, learned looks and matching a shoot.
// Owned by the window's model (ModelState::matchModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/model_part.h"
#include "model/model_types.h"
#include "tools/color_checker.h"

namespace k58 {

class Engine;
class ModelState;
struct CameraMatch;

class MatchModel {
public:
    K58_MODEL_PART(MatchModel)

    // ---- the colour volume: its picture, gamut wall, lasso and reference match (colour_volume.cpp) ----
    // Matches the open photo's colours to a reference photo with pins and a tone curve.
    void matchReference(const QUrl& url);
    // The match session: a reference's grade fitted onto the photo (see model/match_session.h).
    enum class MatchStrength { tone, colour, saturation };
    void startMatch(const QUrl& reference);
    void applyMatch(bool commitStep);
    void setMatchStrength(MatchStrength which, double value, bool commitStep);
    void cancelMatch();
    void finishMatch(bool asLook);
    void startMatchPoint();
    void matchPhotoClick(Point spot);
    void matchRefClick(Point spot);
    void removeMatchPoint(const Uuid& id);

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void leaveMatch();

    // ---- looks learned from other pictures, and matching a shoot (learned_looks.cpp) ----
    // Learns a look that carries the shoot's colour (the open photo and up to 7 more) to the
    // references', saves it in My Looks and applies it while the photo it was learned on is open.
    void learnStyle(const std::vector<QUrl>& refs);
    // The learned 33-point cube and how many references it was learned from (one that can't
    // be read is passed over); none when the references or the shoot give no colours.
    struct LearnedStyle {
        std::vector<float> cube;
        std::size_t references = 0;
    };
    static std::optional<LearnedStyle> styleCube(const std::vector<QUrl>& refs,
                                                 const std::vector<std::pair<QUrl, EditSettings>>& shoot,
                                                 const Engine& engine);
    // Fits a film look from a scan of the open photo's scene; saved and applied likewise.
    void calibrate(const QUrl& scan);
    // The exposure, temperature and tint automatic light and white balance give a neutral
    // rendering of a photo's file; none when it cannot be decoded.
    struct Baseline {
        double exposure = 0, temp = 0, tint = 0;
    };
    static std::optional<Baseline> autoBaseline(const QUrl& url, const Engine& engine);
    // The open photo's edit for a target: light and white balance evened out by the two
    // baselines (taken over as they are when either is missing), no brush, the target's crop.
    static EditSettings matchedEdit(const EditSettings& open, const std::optional<Baseline>& openBaseline,
                                    const EditSettings& target, const std::optional<Baseline>& targetBaseline);
    // Gives the selected photos (or all others) the open photo's edit, evened out, in the store.
    void matchShootToThis();

    // ---- chart calibration (chart_calibration.cpp) ----
    // Reads the chart of the open photo as the default edit renders it, off the main thread:
    // found without help, or from four clicked corner patches (normalised, y up). `done` gets
    // the reading on the main thread; none without a photo, when it cannot be read, when no
    // chart is read, or when another photo was opened meanwhile.
    void readChart(std::optional<std::vector<PointF>> corners,
                   std::function<void(std::optional<ColorChecker::Reading>)> done);
    // Stores the calibration as the open photo's camera match, switches it on for the photo
    // (one undo step) and says so; nothing without an open photo.
    void saveChartCalibration(const ColorChecker::Calibration& calibration);
    // The key camera matches are stored by: the file's make and model, "Unknown camera" without.
    static std::string cameraName(const QUrl& url);

    // ---- learning and removing camera matches (camera_matches.cpp) ----
    // Learns, off the main thread, a match of the first list's camera to the second's from
    // the photos paired by position; stores it, switches it on for an open photo of that
    // camera whose edit names no match, and says so. Ignored for empty or unequal lists or
    // while a match is being learnt.
    void learnCameraMatch(const std::vector<QUrl>& toMatch, const std::vector<QUrl>& reference);
    // Deletes the camera's match; an open photo using it stops using it (one undo step).
    void removeCameraMatch(const std::string& camera);
    // The stored match of the open photo's camera, whether or not its edit uses it.
    std::optional<CameraMatch> currentCameraMatch() const;

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;

};

namespace core_calls {
// The core's MatchModel (ModelState::matchModel), for a view that holds only the core.
MatchModel& matchModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
