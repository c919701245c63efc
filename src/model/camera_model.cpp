// Cameras on a cable as the window drives them: the browser, the camera import, tethered
// shooting, live view and the live check of a tethered shoot.
#include "model/camera_model.h"

#include "camera/camera_browser.h"
#include "camera/camera_import.h"
#include "camera/camera_launch.h"
#include "camera/live_check.h"
#include "camera/live_view.h"
#include "camera/shoot_overlay.h"
#include "camera/studio_set.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "import/import_settings.h"
#include "library/catalogue_store.h"
#include "library/photo_item.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/import_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/studio_model.h"
#include "model/library_model.h"
#include "model/library_model_calls.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/model_row_type.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/video.h"
#include "retail/consistency.h"

#include <QCoreApplication>
#include <QPointer>

#include <system_error>

namespace k58 {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> arguments() {
    std::vector<std::string> out;
    for (const QString& a : QCoreApplication::arguments()) out.push_back(a.toStdString());
    return out;
}

// The Shoot workspace does not count while the library grid is shown.
bool shooting(const ModelState& m) { return !library_model_calls::gridMode(m) && m.panelMode() == Workspace::shoot; }

// What the live check is told of the window now.
LiveChecker::Frame windowFrame(const ModelState& m) {
    // A snapshot by value: the open photo is empty when none is open, and the first photo stays
    // unset for an empty list.
    LiveChecker::Frame frame;
    frame.shooting = shooting(m);
    frame.open = m.currentURL();
    frame.openIsVideo = frame.open && Video::isVideo(frame.open->toLocalFile().toStdString());
    frame.openEdit = m.settings();
    if (!m.photos().empty()) frame.firstPhoto = m.photos().front().url;
    return frame;
}

}  // namespace

CameraModel::CameraModel(ModelState& model)
    : m_(model), sets_(std::make_unique<std::vector<StudioSet>>(SetStore::load())),
      overlay_(std::make_unique<ShootOverlay>(ShootOverlay::load(model.defaults()))) {
    // The open photo and the workspace drive the ghost and the live check.
    connect(&m_, &ModelState::photosChanged, this, [this](ModelState::Prop p) {
        // The ghost follows both the selection and the photo list, while the live check follows
        // only the selection.
        if (p != core::currentIndex && p != core::photos) return;
        if (overlay_->kind == OverlayKind::ghost) refreshGhost();
        if (p == core::currentIndex) refreshLiveCheck();
    });
    // One handler serves two signals with different id types, so both are compared as ModelRow. It
    // acts only when the window is in Shoot after the change; leaving Shoot does not stop the
    // browsing here.
    auto workspace = [this](ModelRow p) {
        if (p != ModelRow(core::panelMode) && p != ModelRow(LibraryProp::gridMode)) return;
        if (!shooting(m_)) return;
        startBrowsing();
        refreshLiveCheck();
    };
    connect(&m_, &ModelState::windowChanged, this, [workspace](ModelState::Prop p) { workspace(p); });
    connect(&m_.libraryModel(), &LibraryModel::changed, this, [workspace](LibraryProp p) { workspace(p); });
}

// The live view was built on the browser, so it has to be destroyed first.
CameraModel::~CameraModel() {
    // The live view's loop and the browser's camera work end before the model they call.
    live_.reset();
    browser_.reset();
}

// Has to be called before the first browser(), which moves the device browser into the
// CameraBrowser and does not look for another one later.
void CameraModel::setDeviceBrowser(std::unique_ptr<CameraDeviceBrowser> platform) { platform_ = std::move(platform); }

// Made on first use, so a session that needs no camera does not start one. A device browser
// supplied beforehand is preferred to the platform's own, and both callbacks are in place before
// the caller can start anything.
CameraBrowser& CameraModel::browser() {
    if (!browser_) {
        const CameraLaunch launch = cameraLaunch(arguments());
        if (!platform_) platform_ = cameraDeviceBrowser(m_.scheduler(), launch);
        CameraBrowser::Options options;
        options.noCameras = launch.noCameras;
        browser_ = std::make_unique<CameraBrowser>(m_.scheduler(), std::move(platform_), options);
        browser_->setOnChange([this] { emitChanged(); });
        browser_->onTetheredFile = [this](const fs::path&) { tetheredFile(); };
    }
    return *browser_;
}

// Reads browser_ directly, so that merely asking does not create the browser.
std::shared_ptr<CameraDevice> CameraModel::tetheringCamera() const { return browser_ ? browser_->tethering() : nullptr; }

void CameraModel::startBrowsing() { browser().start(); }

// A tethered shoot needs the browser after the sheet has gone, so it is stopped only when no
// camera is tethered.
void CameraModel::sheetClosed() {
    if (browser_ && !browser_->tethering()) browser_->stop();
}

// The list of earlier imports is read up front and handed on with the camera. The callbacks hold a
// guarded pointer, since the transfer may outlive the model.
void CameraModel::importFromCamera(const std::shared_ptr<CameraDevice>& camera) {
    const std::vector<std::string> imported =
        m_.catalogueModel().catalogue().read([](const LibraryData& d) { return d.imported; });
    QPointer<ModelState> self(&m_);
    // `copied` must be passed on or called on every path: directly when the model has gone or the
    // import is refused, otherwise by way of runImport(). It is therefore not moved into
    // runImport(), as the refusal branch still needs it.
    auto handOver = [self](std::vector<fs::path> files, std::string note, std::function<void()> copied) {
        if (!self) return copied();
        const ImportSettings settings = ImportSettings::load(self->defaults());
        if (!self->importModel().runImport(files, settings, copied, std::move(note))) copied();
    };
    auto toast = [self](const std::string& text) {
        if (self) self->showToast(text);
    };
    k58::importFromCamera(browser(), camera, imported, handOver, toast);
}

void CameraModel::startTethered(const std::shared_ptr<CameraDevice>& camera) {
    if (!camera) return;
    const ImportSettings settings = ImportSettings::load(m_.defaults());
    if (settings.destination.empty()) {
        m_.showToast("Choose where imports go first (File \u203A Import)");
        return;
    }
    const fs::path folder = tetherFolder(settings.destination, Date::now());
    std::error_code ec;
    // A folder that already exists is not an error, so a second shoot can go on in the same one.
    fs::create_directories(folder, ec);
    if (ec) {
        m_.showToast("Couldn't make \u201C" + folder.filename().string() + "\u201D: " + ec.message());
        return;
    }
    const QUrl url = urlOfPath(folder);
    // The folder is opened and watched before tethering begins, so the first frame already has a
    // watched folder to arrive in.
    m_.photosModel().open({url});
    m_.importModel().startWatching(url);
    frames_ = 0;
    browser().startTethering(camera, folder);
    m_.showToast(tetheringToast(camera->name(), folder), folder);
    emitChanged();
}

// The watch is ended even if no browser was ever made.
void CameraModel::stopTethering() {
    if (browser_) browser_->stopTethering();
    m_.importModel().startWatching(std::nullopt);
    emitChanged();
}

void CameraModel::takePicture(const std::shared_ptr<CameraDevice>& camera) {
    if (camera) browser().takePicture(camera);
}

void CameraModel::reconnect(const std::shared_ptr<CameraDevice>& camera) {
    if (camera) browser().reconnect(camera);
}

// The path of the new file is not used: the count goes up and the import model is asked to look
// through the watched folder itself.
void CameraModel::tetheredFile() {
    ++frames_;
    m_.importModel().checkWatchedFolder();
    emitChanged();
}

// ---- live view ----

void CameraModel::openLiveView(const std::shared_ptr<CameraDevice>& camera) {
    if (!camera) return;
    // The old view is destroyed before the new one is built, so two never run on the browser at
    // once.
    live_.reset();
    QPointer<ModelState> self(&m_);
    LiveView::Sources sources;
    // Both sources outlive the model without harm to the view: once it has gone they return a
    // default edit and no look.
    sources.renderSettings = [self] { return self ? self->settings() : EditSettings(); };
    sources.look = [self](const std::string& id) -> std::optional<Look> {
        if (!self) return std::nullopt;
        return self->look(id);
    };
    live_ = std::make_unique<LiveView>(browser(), camera, *m_.engine(), std::move(sources));
    // Connected before start(), so the first frame is not missed.
    live_->setOnChange([this] { Q_EMIT liveFrame(); });
    live_->start();
    emitChanged();
}

void CameraModel::closeLiveView() {
    // Closing twice sends no second change signal.
    if (!live_) return;
    live_.reset();
    emitChanged();
}

// ---- the live check ----

std::optional<Image> liveCheckRender(const Engine& engine, const QUrl& photo, const EditSettings& edit,
                                     const Look* look, double longEdge) {
    // Works on a copy with sharpening, grain, halation and bloom at zero, so these effects do not
    // sway the measured values.
    EditSettings plain = edit;
    plain.sharpening = 0;
    plain.grain = 0;
    plain.halation = 0;
    plain.bloom = 0;
    return engine.processed(photo, plain, look, longEdge);
}

std::optional<LiveMeasure> liveCheckMeasure(const Image& rendered) {
    const auto m = Consistency::measure(rendered);
    if (!m) return std::nullopt;
    // Only the first two components of the background and product values are carried over; a
    // failed measurement has already returned empty.
    return LiveMeasure{m->logY, {m->bg[0], m->bg[1]}, {m->product[0], m->product[1]}};
}

void CameraModel::refreshLiveCheck() {
    if (!checker_) {
        std::shared_ptr<Engine> engine = m_.engine();
        // Without an engine no checker is made, and the next call tries again.
        if (!engine) return;
        // The render callback holds its own share of the engine, so the engine lives as long as a
        // callback that uses it. Looks go through a guarded pointer instead and come back empty
        // once the model has gone.
        checker_ = std::make_unique<LiveChecker>(
            m_.scheduler(),
            [engine](const QUrl& photo, const EditSettings& edit, const Look* look, double longEdge) {
                return liveCheckRender(*engine, photo, edit, look, longEdge);
            },
            [](const Image& rendered) { return liveCheckMeasure(rendered); },
            [](const QUrl& photo) { return EditStore::load(photo); },
            [self = QPointer<ModelState>(&m_)](const std::string& id) -> std::optional<Look> {
                if (!self) return std::nullopt;
                return self->look(id);
            });
        checker_->setOnChange([this] {
            StudioModel& studio = m_.studioModel();
            // Writes the reference to the studio model only when it differs, which spares a
            // needless change.
            if (studio.liveReference() != checker_->liveReference()) studio.setLiveReference(checker_->liveReference());
            emitChanged();
        });
    }
    // Outside the Shoot workspace there is nothing to check, and nothing to clear twice.
    if (!shooting(m_) && !checker_->liveCheck()) return;
    // Also reached outside Shoot while an old check remains, with `shooting` false in the frame.
    checker_->refresh(windowFrame(m_));
}

void CameraModel::useAsSetReference() {
    // refreshLiveCheck() may still leave no checker when there is no engine, hence the second
    // test.
    if (!checker_) refreshLiveCheck();
    if (!checker_) return;
    checker_->useAsReference(windowFrame(m_));
}

void CameraModel::setLiveReference(const std::optional<QUrl>& reference) {
    if (!checker_) refreshLiveCheck();
    if (!checker_) return;
    // The checker takes the open photo as its reference: it is shown one that is open.
    LiveChecker::Frame frame;
    frame.open = reference;
    // The checker has just seen a frame holding nothing but the reference, so the refresh that
    // follows shows it the real window again.
    checker_->useAsReference(frame);
    refreshLiveCheck();
}

const std::optional<LiveCheck>& CameraModel::liveCheck() const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::optional<LiveCheck> none;
    return checker_ ? checker_->liveCheck() : none;
}

}  // namespace k58
