#pragma once
// Cameras on a cable, studio sets, the shoot overlay and the live check, as the window sees
// them. Owned by the window's model (ModelState::cameraModel()). Its state is the camera
// browser's (read through browser()), the sets, the overlay, the live view and the live
// check; every change of any of them emits changed(). The ghost picture is the studio
// model's ghostImage row, and the chosen live reference its liveReference row.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QUrl;

namespace k58 {

class CameraBrowser;
class Engine;
class Image;
struct EditSettings;
struct Look;
class CameraDevice;
class CameraDeviceBrowser;
class LiveChecker;
class LiveView;
class ModelState;
struct LiveCheck;
struct LiveMeasure;
struct ShootOverlay;
struct StudioSet;
struct Uuid;

// The live check's measure of a rendered photo, as the consistency check measures a set: the
// product's exposure and colour and the background's cast; none when nothing is found.
std::optional<LiveMeasure> liveCheckMeasure(const Image& rendered);
// A photo rendered for the live check: its edit without the film's texture (grain, halation,
// bloom) and sharpening, which leave the means the check compares where they were and cost
// most of the render at this size.
std::optional<Image> liveCheckRender(const Engine& engine, const QUrl& photo, const EditSettings& edit,
                                     const Look* look, double longEdge);

class CameraModel : public QObject {
    Q_OBJECT

public:
    explicit CameraModel(ModelState& model);
    ~CameraModel() override;

    // The device browser the camera browser is made over when it is first needed; by default
    // the one the launch options ask for ("--simulated-camera", "--no-cameras").
    void setDeviceBrowser(std::unique_ptr<CameraDeviceBrowser> platform);

    // ---- cameras (camera_model.cpp) ----
    CameraBrowser& browser();
    // The camera shooting tethered; none, also while no browser has been made (asking makes none).
    std::shared_ptr<CameraDevice> tetheringCamera() const;
    // The camera sheet or the Shoot workspace came up: start looking for cameras.
    void startBrowsing();
    // The camera sheet closed: stop looking (and close the sessions) unless a camera tethers.
    void sheetClosed();
    // Downloads what is new on the camera into a temporary folder and hands it to the card
    // import with the import settings; the folder goes once the import has copied the files.
    void importFromCamera(const std::shared_ptr<CameraDevice>& camera);
    // Opens the day's tether folder under the import destination, watches it and tethers.
    void startTethered(const std::shared_ptr<CameraDevice>& camera);
    // Stops tethering and the folder watch.
    void stopTethering();
    void takePicture(const std::shared_ptr<CameraDevice>& camera);
    void reconnect(const std::shared_ptr<CameraDevice>& camera);
    // The number of photos that came in since tethering (or the watch) started.
    int tetheredFrames() const { return frames_; }

    // ---- live view ----
    // A new live view of the camera (ending the one before); the window shows it.
    void openLiveView(const std::shared_ptr<CameraDevice>& camera);
    void closeLiveView();
    LiveView* liveView() const { return live_.get(); }

    // ---- studio sets (camera_sets.cpp) ----
    const std::vector<StudioSet>& sets() const;
    // Replaces the list and saves the whole file.
    void setSets(std::vector<StudioSet> sets);
    // Reads "Sets.json" again.
    void reloadSets();
    // A set from the open photo, put first and saved.
    void saveSetFromCurrent(const std::string& name, const std::string& client, const std::string& notes);
    // The set's edit (each photo keeping its own crop) on the selection of two or more, else
    // the open photo; the other photos' edits before it are kept as snapshots.
    void useSet(const StudioSet& set);
    // The photo file as the set's picture.
    void keepSetPhoto(const Uuid& id, const QUrl& photo);

    // ---- the shoot overlay (camera_sets.cpp) ----
    const ShootOverlay& overlay() const;
    // Stores the overlay under the user default and refreshes the ghost.
    void setOverlay(const ShootOverlay& overlay);
    // The previous strip photo's quick picture into ghostImage for a ghost overlay; cleared
    // otherwise. Only the latest request publishes.
    void refreshGhost();
    // Asks for a PNG (through pngPanel) and shows it as the overlay.
    void chooseCustomOverlay();
    std::function<std::optional<std::filesystem::path>()> pngPanel;

    // ---- the live check ----
    // Measures the open photo against the set's reference while shooting.
    void refreshLiveCheck();
    void useAsSetReference();
    // The photo each frame is checked against; none: the first photo of the strip.
    void setLiveReference(const std::optional<QUrl>& reference);
    const std::optional<LiveCheck>& liveCheck() const;
    LiveChecker& liveChecker() { return *checker_; }

Q_SIGNALS:
    void changed();
    // The live view showed a new frame or missed one (changed() tells of it opening and closing).
    void liveFrame();

private:
    void emitChanged() { Q_EMIT changed(); }
    void tetheredFile();
    void startGhost(const QUrl& photo);
    ModelState& m_;
    std::unique_ptr<CameraDeviceBrowser> platform_;
    std::unique_ptr<CameraBrowser> browser_;
    std::unique_ptr<LiveView> live_;
    std::unique_ptr<LiveChecker> checker_;
    std::unique_ptr<std::vector<StudioSet>> sets_;
    std::unique_ptr<ShootOverlay> overlay_;
    std::uint64_t ghostGeneration_ = 0;
    int frames_ = 0;
};

namespace core_calls {
// The core's CameraModel (ModelState::cameraModel), for a view that holds only the core.
CameraModel& cameraModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
