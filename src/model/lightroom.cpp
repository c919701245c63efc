// Lightroom and Camera Raw from the window: the grade as a profile and preset, its export and
// hand-off, every look of the user's handed off at once, importing Lightroom files, the
// Classic plug-in, and saving an edit back into the photo's own file.
#include "model/lightroom_model.h"

#include "model/edit_model.h"
#include "model/export_model.h"
#include "model/looks_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/export_calls.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "edit/presets.h"
#include "engine/engine.h"
#include "engine/save_back.h"
#include "looks/cube_file.h"
#include "looks/lightroom_cloud.h"
#include "looks/lightroom_import_job.h"
#include "looks/lightroom_install.h"
#include "looks/lightroom_xmp.h"
#include "platform/desktop_open.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"

#include <QFile>
#include <QUrl>
#include <QPointer>

#include <stop_token>

namespace k58 {

namespace fs = std::filesystem;

namespace {

std::string quotedLightroom(const std::string& s) { return "\u201C" + s + "\u201D"; }

Lightroom::Package packageOf(const LightroomGrade& g) { return {g.profile, g.preset, g.group}; }

// Whether the film colour (density, dye, paper) is part of the grade, so a look's ready-made
// profile no longer matches it.
bool filmColourSet(const EditSettings& e) {
    return e.density > 0 || e.dye != DyeResponse::none || e.paper != Paper::none || e.rolloff > 0 || e.paperTone != 0;
}

std::optional<std::string> readUTF8(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return std::nullopt;
    return bytes.toStdString();
}

}  // namespace

LightroomModel::LightroomModel(ModelState& model) : m_(model) {
    openFolder = openWithDesktop;
}
LightroomModel::~LightroomModel() {
    if (stop_) stop_->request_stop();
}

LightroomGrade LightroomModel::grade() const {
    const EditSettings& s = m_.settings();
    const EditSettings effective = s.filmOn ? s : s.bypassing(EditSettings::filmSections());
    const FilmPreset film = FilmPreset::of(effective);
    const std::optional<Look> look = m_.look(s.lookID);
    const bool shaped = m_.lookIsShaped();
    LightroomGrade g;
    if (look && s.lookID == look->id && !shaped && !filmColourSet(effective) && look->profileURL && look->cube.values) {
        if (auto text = readUTF8(*look->profileURL)) {
            g.profile = *text;
            g.preset = Lightroom::presetXMP(look->name, look->lightroomGroup, look->name, look->lightroomGroup, look->isMono, film);
            g.group = look->lightroomGroup;
            g.name = look->name;
            g.cube = *look->cube.values;
            g.n = look->cube.n;
            return g;
        }
    }
    g.cube = m_.looksModel().creativeCube(true);
    g.n = 33;
    bool mono = false;
    if (look && s.lookID == look->id && !shaped) {
        g.name = look->name;
        g.group = look->lightroomGroup;
        mono = look->isMono;
    } else {
        g.name = (look ? look->name : std::string("K-58")) + " (custom)";
        g.group = "K-58 \u2013 My Looks";
        mono = LookLibrary::isMono(g.cube);
    }
    const Lightroom::Package p = Lightroom::package(g.name, g.group, g.cube, g.n, mono, film);
    g.profile = p.profile;
    g.preset = p.preset;
    return g;
}

void LightroomModel::exportLook() {
    if (!chooseFolder) return;
    const LightroomGrade g = grade();
    const auto folder = chooseFolder("Choose where to save " + quotedLightroom(g.name) + " (.cube + Lightroom profile and preset)", "Export Here");
    if (!folder) return;
    try {
        const fs::path written = Lightroom::exportFolder(packageOf(g), g.name, g.cube, g.n, *folder);
        if (m_.exportModel().revealFiles) m_.exportModel().revealFiles({written});
    } catch (const std::exception& e) {
        m_.showToast(e.what());
    }
}

void LightroomModel::addToLightroom() {
    const LightroomGrade g = grade();
    try {
        const Lightroom::Package p = packageOf(g);
        Lightroom::install(p, g.name);
        const fs::path zip = Lightroom::importZip({{p, g.name}}, g.name);
        m_.looksModel().setLightroomHandoff(LightroomHandoff{Uuid::random(), g.name, g.group, zip, 1});
    } catch (const std::exception& e) {
        m_.showToast(e.what());
    }
}

void LightroomModel::addAllMyLooksToLightroom() {
    std::vector<Look> mine;
    for (const Look& l : m_.looksModel().looks())
        if (l.isMine && l.cube.values) mine.push_back(l);
    if (mine.empty() || working()) return;
    const LookWork shown{"Adding your looks to Lightroom", 0, "Starting"};
    auto stop = startWork(shown);
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, stop, mine = std::move(mine), shown, this] {
        std::optional<LightroomHandoff> handoff;
        std::string error;
        try {
            handoff = Lightroom::handOffLooks(
                mine,
                [&](double fraction, const std::string& status) {
                    scheduler->post([self, stop, shown, fraction, status] {
                        if (!self || stop->stop_requested() || !self->looksModel().lookWork()) return;
                        self->looksModel().setLookWork(LookWork{shown.title, fraction, status});
                    });
                },
                stop->get_token());
        } catch (const std::exception& e) {
            error = e.what();
        }
        scheduler->post([self, handoff, error, this] {
            if (!self) return;
            finishWork();
            if (!error.empty()) self->showToast(error);
            else if (handoff) self->looksModel().setLightroomHandoff(*handoff);
        });
    });
}

void LightroomModel::importLightroomFiles() {
    if (!chooseImports || working()) return;
    const auto chosen = chooseImports("Choose Lightroom or Camera Raw presets and profiles (.xmp files, or folders of them)");
    if (!chosen.empty()) importLightroom(chosen);
}

void LightroomModel::importLightroom(const std::vector<fs::path>& inputs) {
    if (working()) return;
    const LookWork shown{"Importing Lightroom presets and profiles", 0, "Reading the files"};
    auto stop = startWork(shown);
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    std::vector<std::string> names;
    for (const Look& l : m_.looksModel().looks()) names.push_back(l.name);
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, stop, inputs, names = std::move(names), shown, this] {
        const LightroomImportJob job{inputs, names};
        auto reported = std::make_shared<std::atomic<int>>(-1);
        LightroomImportResult result = job.run(
            [&](int done, int total) {
                // Whole steps of a hundredth only: a folder of thousands of presets should
                // not queue thousands of repaints.
                const int step = total > 0 ? done * 100 / total : 0;
                if (reported->exchange(step) == step) return;
                scheduler->post([self, stop, shown, done, total] {
                    if (!self || stop->stop_requested() || !self->looksModel().lookWork()) return;
                    // Each file counts three steps: read, made into a look, made into a preset.
                    const int files = total / 3;
                    self->looksModel().setLookWork(LookWork{shown.title, total > 0 ? double(done) / double(total) : 0,
                                               std::to_string(files) + (files == 1 ? " file" : " files")});
                });
            },
            stop->get_token());
        scheduler->post([self, result = std::move(result), this] {
            if (!self) return;
            finishWork();
            if (!result.looks.empty()) {
                std::vector<Look> list = self->looksModel().looks();
                list.insert(list.end(), result.looks.begin(), result.looks.end());
                self->looksModel().setLooks(std::move(list));
                self->looksModel().refreshLookThumbs(0);
            }
            bool saved = true;
            int presets = 0;
            if (!result.presets.empty()) {
                std::vector<EditPreset> list = self->presets();
                list.insert(list.end(), result.presets.begin(), result.presets.end());
                saved = PresetStore::save(list);
                if (saved) {
                    self->setPresets(std::move(list));
                    presets = int(result.presets.size());
                }
            }
            self->showToast(LightroomImportJob::toast(int(result.looks.size()), presets, result.skipped, saved));
        });
    });
}

void LightroomModel::stopWork() {
    if (stop_) stop_->request_stop();
    m_.looksModel().setLookWork(std::nullopt);
}

std::shared_ptr<std::stop_source> LightroomModel::startWork(const LookWork& shown) {
    m_.looksModel().setLookWork(shown);
    auto stop = std::make_shared<std::stop_source>();
    stop_ = stop;
    working_ = true;
    return stop;
}

void LightroomModel::finishWork() {
    working_ = false;
    stop_.reset();
    m_.looksModel().setLookWork(std::nullopt);
}

void LightroomModel::installPlugin() {
    try {
        Lightroom::installClassicPlugin();
        m_.showToast("Installed for Lightroom Classic. Restart it, then use Library \u203A Plug-in Extras \u203A Apply K-58 Look.");
    } catch (const std::exception& e) {
        m_.showToast(e.what());
    }
}

void LightroomModel::openCameraRawFolder() {
    if (isSupportRun() || !openFolder) return;
    const fs::path folder = Lightroom::cameraRawSettings();
    std::error_code ec;
    fs::create_directories(folder, ec);
    openFolder(folder);
}

void LightroomModel::showHandoffZip(const fs::path& zip) {
    if (isSupportRun() || !m_.exportModel().revealFiles) return;
    m_.exportModel().revealFiles({zip});
}

bool LightroomModel::canSaveBack() const {
    const auto url = m_.currentURL();
    return m_.hasPhoto() && url && SaveBack::canSaveBack(*url);
}

void LightroomModel::saveBack() {
    if (!canSaveBack() || export_calls::exportProgress(m_)) return;
    const QUrl url = *m_.currentURL();
    m_.editModel().commit();
    if (!confirmSaveBack || !confirmSaveBack(fileOnly(url).fileName().toStdString())) return;
    const EditSettings settings = m_.settings();
    const std::optional<Look> look = m_.look(settings.lookID);
    const fs::path file = pathOfUrl(url);
    const PixelSpace space = SaveBack::fileColourSpace(file);
    export_calls::setExportProgress(m_, Progress{0, 1});
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<bool>(
        TaskPriority::userInitiated,
        [engine = m_.engine(), url, settings, look, space] {
            return SaveBack::write(*engine, url, settings, look ? &*look : nullptr, space);
        },
        [self, url](TaskResult<bool> r) {
            if (!self) return;
            export_calls::setExportProgress(*self, std::nullopt);
            if (!r.value || !*r.value) {
                if (!r.value) self->showToast(r.error);
                return;
            }
            EditStore::save(EditSettings(), url);
            UrlSet edited = self->editedURLs();
            edited.erase(url);
            self->setEditedURLs(std::move(edited));
            if (self->currentURL() == url) self->photosModel().load(url, EditSettings());
            self->showToast("Saved. Lightroom will show the update.");
        },
        "Couldn't save the edit into the photo.");
}

}  // namespace k58
