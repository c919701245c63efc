#pragma once
// The looks of the open photo, the user's looks and their order, look tiles and the hover preview, the look tools and editing a saved look.
// Owned by the window's model (ModelState::looksModel()); it keeps the looks' state in its own
// table below and announces writes with `changed`, so views of the looks include this and the
// core (model_state.h) and nothing of the other features.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "colour/look.h"
#include "looks/lightroom_cloud.h"
#include "looks/stress_test.h"
#include "model/feature_rows.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

class ModelState;

// A long look job the window shows with a progress bar and a Stop button (adding every
// look to Lightroom, importing Lightroom files); none when no such job runs.
struct LookWork {
    std::string title;
    double fraction = 0;
    std::string status;
    friend bool operator==(const LookWork&, const LookWork&) = default;
};

// A request to open the LUT inspector: a look, or a `.cube` file (which wins). Each request
// has a fresh id, so a new one always opens a fresh inspector.
struct LUTInspectRequest {
    Uuid id = Uuid::random();
    std::optional<std::string> lookID;
    std::optional<std::filesystem::path> file;
    friend bool operator==(const LUTInspectRequest&, const LUTInspectRequest&) = default;
};

// One photo of the look stress test: the photo with the look (at most 360 pixels long, null
// when it could not be made) and what the look made worse on it.
struct StressResult {
    QUrl url;
    QImage thumb;
    std::vector<StressFinding> issues;
    friend bool operator==(const StressResult&, const StressResult&) = default;
};

// The looks' state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads
// it. Writing the looks updates the look registries and the menu flags.
#define K58_LOOKS_ROWS(X)                                                                          \
    X(looks, setLooks, std::vector<Look>, {}, obs, now)                                            \
    X(editingLook, setEditingLook, std::optional<Look>, std::nullopt, obs, no)                     \
    X(editingBase, setEditingBase, std::optional<Look>, std::nullopt, plain, no)                   \
    X(editingBackup, setEditingBackup, std::optional<EditSettings>, std::nullopt, plain, no)       \
    X(versionsLook, setVersionsLook, std::optional<Look>, std::nullopt, obs, no)                   \
    X(builderRequest, setBuilderRequest, int, 0, obs, no)                                          \
    X(savingLook, setSavingLook, bool, false, obs, no)                                             \
    X(exportingLUTs, setExportingLUTs, bool, false, obs, no)                                       \
    X(learningStyle, setLearningStyle, bool, false, obs, no)                                       \
    X(matchingShoot, setMatchingShoot, bool, false, obs, no)                                       \
    X(matching, setMatching, bool, false, obs, no)                                                 \
    X(calibrating, setCalibrating, bool, false, obs, no)                                           \
    X(packPreselect, setPackPreselect, std::optional<std::string>, std::nullopt, obs, no)          \
    X(stressRunning, setStressRunning, std::optional<double>, std::nullopt, obs, no)               \
    X(stressResults, setStressResults, std::vector<StressResult>, {}, obs, no)                     \
    X(stressTask, setStressTask, TaskHandle, {}, plain, no)                                        \
    X(inspectingLUT, setInspectingLUT, std::optional<LUTInspectRequest>, std::nullopt, obs, no)    \
    X(lightroomHandoff, setLightroomHandoff, std::optional<LightroomHandoff>, std::nullopt, obs, no) \
    X(lookWork, setLookWork, std::optional<LookWork>, std::nullopt, obs, no)
// Added with its subsystem: builder.

K58_FEATURE_STATE(LooksProp, LooksState, K58_LOOKS_ROWS)

class LooksModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Looks, K58_LOOKS_ROWS)

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void leaveLookEditing();

    // ---- the looks of the open photo (looks.cpp) ----
    // The creative part of the grade (the look and what shapes it) as a 33-point sRGB cube.
    std::vector<float> creativeCube(bool film) const;
    // Applies a look (none: no look) and its film preset as one undo step.
    void selectLook(const std::optional<std::string>& id);
    // The next or previous look, "no look" between the last and the first.
    void stepLook(int step);
    void turnFilmOn();
    // Saves the edit's creative grade as a new look of the user's own and applies it.
    void saveLook(const std::string& name);
    // Moves a look of the user's own to the Trash; built-in looks are left alone.
    void deleteLook(const Look& look);
    // Takes .cube files in as looks of the user's own; each failure is shown, the rest added.
    void importCubes(const std::vector<std::filesystem::path>& files);

    // ---- sorting the user's looks (looks.cpp): kept in each look's record ----
    // The folders the user's looks are in, sorted by plain string order.
    std::vector<std::string> lookShelves() const;
    // Puts one of the user's looks in front of another and numbers them all anew.
    void moveLook(const std::string& id, const std::string& before);
    void toggleFavourite(const Look& look);
    // An empty name takes the look out of its folder.
    void setLookShelf(const Look& look, const std::string& name);

    // ---- the look tools: inspecting a LUT, the stress test, variations and blends (look_tools.cpp) ----
    // Opens the LUT inspector on a look, or on a `.cube` file (which wins).
    void inspectLUT(const std::optional<std::string>& lookID, const std::optional<std::filesystem::path>& file);
    // Saves a smoothed copy of an inspected cube as a new look of the user's own, "<name>
    // (smoothed)", appends it and says so; the failure's sentence otherwise (nothing added).
    // With `reference`, the change from it is smoothed (a log table's, as it was judged).
    std::optional<std::string> saveSmoothedLook(const std::vector<float>& cube, int n, const std::string& name,
                                                double amount, const std::vector<float>& reference = {});
    // The look the stress test tries: the edit's look as it is, or one baked from the edit
    // ("stress-test") when there is none or the look controls shape it.
    std::optional<Look> lookUnderTest() const;
    // Tries the look under test on the photos one after another in the background, each result
    // and the progress published as it comes; refused while a run is under way.
    void runStressTest(const std::vector<QUrl>& urls);
    // Stops a run between two photos; the results so far stay.
    void stopStressTest();
    // The edit rendered with the look on the open photo's proxy, at most `longEdge` long, handed
    // to `done` on the main thread; none without a photo, or when the photo changed meanwhile.
    void previewRender(const EditSettings& settings, const std::optional<Look>& look, double longEdge,
                       std::function<void(std::optional<QImage>)> done);
    // The 33-point blend of two looks (0: all a, 1: all b).
    static std::vector<float> blendCube(const Look& a, const Look& b, double t);
    // The temporary look a blend is previewed with.
    static Look blendedLook(const Look& a, const Look& b, double t, const std::string& name);
    // Saves the blend as a new look of the user's own, applies it and says so.
    void saveBlend(const Look& a, const Look& b, double t, const std::string& name);

    // ---- editing a saved look (looks.cpp) ----
    // Reopens a look of the user's own on the open photo: its base cube as the photo's look
    // and its recipe in the look controls, as one undo step.
    void editLook(const Look& look);
    // Ends look editing: save writes the look as a new version of itself, otherwise the
    // photo's edit goes back to what it was before.
    void finishEditingLook(bool save);

    // ---- look tiles, the hover preview and the palette (look_thumbs.cpp) ----
    // Renders every look on the open photo after `delaySeconds`, not while a slider is held.
    void refreshLookThumbs(double delaySeconds);
    // A look tile's pointer report: the look now under the pointer (none: it left `from`).
    void hoverLook(const std::optional<std::string>& id, const std::string& from);
    static constexpr Millis hoverShowDelay{110};
    static constexpr Millis hoverClearDelay{60};
    static constexpr double lookThumbEdge = 240;

Q_SIGNALS:
    // Every write of an observed row, after its handler.
    void changed(LooksProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class MatchModel;
    ModelState& m_;
    void renderLookThumbs();
    void showHoveredLook();
    // Saves a new look of the user's own and adds it to the looks; none, with the failure
    // shown, when it cannot be written. `keepRecipe` stores the edit's look controls with it.
    std::optional<Look> addNewLook(const std::string& name, const std::string& note, const std::vector<float>& cube,
                                   int n, const std::optional<FilmPreset>& film,
                                   const std::optional<std::string>& source, const ColourCube& base, bool keepRecipe);
    // Applies a look just saved at full strength with neutral look controls, as one undo
    // step, and (unless told not to) shows it on the Looks tab.
    void applyNewLook(const Look& saved, bool showTab = true);
    // Sets the look at full strength with neutral look controls, as one undo step.
    void applyAtFullStrength(const std::string& id);
    // Saves a learned look in My Looks and applies it when the photo it was learned on is
    // still open; the applied look, or none.
    std::optional<Look> keepLearnedLook(const std::string& name, const std::string& note,
                                        const std::vector<float>& cube, const std::optional<std::string>& source,
                                        LoadToken learnedOn);
    // The edit base of a look whose editing has ended, by its "edit-base:" id: a photo left
    // in the middle of editing keeps showing the base its edit names. Dropped with the list.
    std::optional<Look> editBaseAfterEditing(const std::string& id) const;
    mutable std::map<std::string, std::optional<Look>> editBases_;
    K58_LOOKS_ROWS(K58_ROW_HANDLER)
    LooksState state_;
};

namespace core_calls {
// The core's LooksModel (ModelState::looksModel), for a view that holds only the core.
LooksModel& looksModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
