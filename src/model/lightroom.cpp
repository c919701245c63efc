// Lightroom and Camera Raw from the window: the grade as a profile and preset, its export and
// hand-off, every look of the user's handed off at once, importing Lightroom files, the
// Classic plug-in, and saving an edit back into the photo's own file.
#include "model/lightroom_model.h"
#include "model/model_handle.h"

#include "model/edit_model.h"
#include "model/export_model.h"
#include "model/looks_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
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

// Turns the current grade into a Lightroom profile and preset, and moves looks, presets and
// finished pixels between the window and files. grade() feeds both the export and the single
// hand-off, which run directly. The hand-off of all looks and the import run on workers between
// startWork and finishWork, share working_ and stop_, and so exclude each other. Their progress
// and results come back through the scheduler's post, where the model handle is checked before the
// model is touched. saveBack also uses a worker, but marks itself busy through the export
// progress.
std::string quotedLightroom(const std::string& s) { return "\u201C" + s + "\u201D"; }

Lightroom::Package packageOf(const LightroomGrade& g) { return {g.profile, g.preset, g.group}; }

// Whether the film colour (density, dye, paper) is part of the grade, so a look's ready-made
// profile no longer matches it.
bool filmColourSet(const EditSettings& e) {
    // The paper tone counts on either side of zero, density and rolloff only above it.
    return e.density > 0 || e.dye != DyeResponse::none || e.paper != Paper::none || e.rolloff > 0 || e.paperTone != 0;
}

// Gives the text only if decoding and encoding it again yields the same bytes. A lone byte FF, for
// example, decodes to the replacement character and comes back as EF BF BD, so the file is refused
// and grade() builds a profile instead.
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
    // The other callbacks start empty, which is why each caller tests its own before use.
    openFolder = openWithDesktop;
}
LightroomModel::~LightroomModel() {
    // Only asks the worker to stop and does not wait for it; closures posted later return at their
    // handle check.
    if (stop_) stop_->request_stop();
}

LightroomGrade LightroomModel::grade() const {
    const EditSettings& s = core_calls::settings(m_);
    // With the film switched off its sections are bypassed, so leftover film values neither reach
    // the preset nor rule out the look's own profile.
    const EditSettings effective = s.filmOn ? s : s.bypassing(EditSettings::filmSections());
    const FilmPreset film = FilmPreset::of(effective);
    const std::optional<Look> look = core_calls::look(m_, s.lookID);
    const bool shaped = core_calls::lookIsShaped(m_);
    LightroomGrade g;
    // The look's ready-made profile is used only while it still describes the picture: the look is
    // the one asked for, unshaped, without film colour, and its profile file is readable.
    // Otherwise control falls through to a profile built from the cube.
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
    g.cube = core_calls::looksModel(m_).creativeCube(true);
    // Has to agree with the edge length of the cube from creativeCube, as package() and the export
    // take the two together.
    g.n = 33;
    bool mono = false;
    if (look && s.lookID == look->id && !shaped) {
        g.name = look->name;
        g.group = look->lightroomGroup;
        mono = look->isMono;
    } else {
        // A shaped look called Dusk becomes "Dusk (custom)"; with no look at all the name is "K-58
        // (custom)".
        g.name = (look ? look->name : std::string("K-58")) + " (custom)";
        g.group = "K-58 \u2013 My Looks";
        // The look's own mono flag may no longer hold once it is shaped, so the cube itself is
        // judged.
        mono = LookLibrary::isMono(g.cube);
    }
    const Lightroom::Package p = Lightroom::package(g.name, g.group, g.cube, g.n, mono, film);
    g.profile = p.profile;
    g.preset = p.preset;
    return g;
}

void LightroomModel::exportLook() {
    if (!chooseFolder) return;
    // Taken before the dialog opens, because the message needs its name; the files then hold this
    // same grade.
    const LightroomGrade g = grade();
    const auto folder = chooseFolder("Choose where to save " + quotedLightroom(g.name) + " (.cube + Lightroom profile and preset)", "Export Here");
    if (!folder) return;
    try {
        const fs::path written = Lightroom::exportFolder(packageOf(g), g.name, g.cube, g.n, *folder);
        if (core_calls::exportModel(m_).revealFiles) core_calls::exportModel(m_).revealFiles({written});
    } catch (const std::exception& e) {
        core_calls::showToast(m_, e.what());
    }
}

void LightroomModel::addToLightroom() {
    const LightroomGrade g = grade();
    try {
        const Lightroom::Package p = packageOf(g);
        Lightroom::install(p, g.name);
        const fs::path zip = Lightroom::importZip({{p, g.name}}, g.name);
        // Set last, so a throw from the install or the zip leads to the toast and no hand-off.
        core_calls::looksModel(m_).setLightroomHandoff(LightroomHandoff{Uuid::random(), g.name, g.group, zip, 1});
    } catch (const std::exception& e) {
        core_calls::showToast(m_, e.what());
    }
}

void LightroomModel::addAllMyLooksToLightroom() {
    std::vector<Look> mine;
    // Looks without cube values are left out; if none remain, the call ends without a message.
    for (const Look& l : core_calls::looksModel(m_).looks())
        if (l.isMine && l.cube.values) mine.push_back(l);
    if (mine.empty() || working()) return;
    const LookWork shown{"Adding your looks to Lightroom", 0, "Starting"};
    auto stop = startWork(shown);
    ModelHandle self(m_);
    // The worker posts through this pointer rather than through the model, which may be gone by
    // then.
    Scheduler* scheduler = &core_calls::scheduler(m_);
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, stop, mine = std::move(mine), shown, this] {
        std::optional<LightroomHandoff> handoff;
        std::string error;
        try {
            handoff = Lightroom::handOffLooks(
                mine,
                [&](double fraction, const std::string& status) {
                    scheduler->post([self, stop, shown, fraction, status] {
                        // A report can arrive after the job was stopped or finished. Without these
                        // checks it would bring the cleared progress display back.
                        if (!self || stop->stop_requested() || !core_calls::looksModel(*self).lookWork()) return;
                        core_calls::looksModel(*self).setLookWork(LookWork{shown.title, fraction, status});
                    });
                },
                stop->get_token());
        } catch (const std::exception& e) {
            // The error travels as text to the closure below, because the toast belongs to the
            // model and not to the worker.
            error = e.what();
        }
        scheduler->post([self, handoff, error, this] {
            if (!self) return;
            // Runs on success, failure and stop alike; without it working() would stay true and
            // later jobs would be refused.
            finishWork();
            if (!error.empty()) core_calls::showToast(*self, error);
            else if (handoff) core_calls::looksModel(*self).setLightroomHandoff(*handoff);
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
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    std::vector<std::string> names;
    // The names are gathered before the worker starts, so the job does not read the model's list
    // while it may change.
    for (const Look& l : core_calls::looksModel(m_).looks()) names.push_back(l.name);
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, stop, inputs, names = std::move(names), shown, this] {
        const LightroomImportJob job{inputs, names};
        // Starts at -1 so that the first report, step 0, differs and gets through. It is shared
        // and atomic because reports come from the worker's side.
        auto reported = std::make_shared<std::atomic<int>>(-1);
        LightroomImportResult result = job.run(
            [&](int done, int total) {
                // Whole steps of a hundredth only: a folder of thousands of presets should
                // not queue thousands of repaints.
                const int step = total > 0 ? done * 100 / total : 0;
                // With a total of 3000, done 0 to 29 all give step 0 and only the first is posted;
                // done 30 gives step 1.
                if (reported->exchange(step) == step) return;
                scheduler->post([self, stop, shown, done, total] {
                    if (!self || stop->stop_requested() || !core_calls::looksModel(*self).lookWork()) return;
                    // Each file counts three steps: read, made into a look, made into a preset.
                    const int files = total / 3;
                    // A total of 12 with 6 done shows one half and "4 files"; a total of 3 reads
                    // "1 file".
                    core_calls::looksModel(*self).setLookWork(LookWork{shown.title, total > 0 ? double(done) / double(total) : 0,
                                               std::to_string(files) + (files == 1 ? " file" : " files")});
                });
            },
            stop->get_token());
        // The stop request is not tested here, so looks and presets finished before a stop are
        // still added.
        scheduler->post([self, result = std::move(result), this] {
            if (!self) return;
            finishWork();
            if (!result.looks.empty()) {
                // Read afresh instead of kept from the start, so looks added while the import ran
                // are not lost.
                std::vector<Look> list = core_calls::looksModel(*self).looks();
                list.insert(list.end(), result.looks.begin(), result.looks.end());
                core_calls::looksModel(*self).setLooks(std::move(list));
                core_calls::looksModel(*self).refreshLookThumbs(0);
            }
            bool saved = true;
            int presets = 0;
            if (!result.presets.empty()) {
                std::vector<EditPreset> list = core_calls::presets(*self);
                list.insert(list.end(), result.presets.begin(), result.presets.end());
                // Stored before shown: if the save fails, the model keeps its old preset list and
                // the toast gets a preset count of 0.
                saved = PresetStore::save(list);
                if (saved) {
                    core_calls::setPresets(*self, std::move(list));
                    presets = int(result.presets.size());
                }
            }
            core_calls::showToast(*self, LightroomImportJob::toast(int(result.looks.size()), presets, result.skipped, saved));
        });
    });
}

// Hides the progress at once, but working_ stays true until the job's last closure calls
// finishWork, so a new job is refused while the old one winds down.
void LightroomModel::stopWork() {
    if (stop_) stop_->request_stop();
    core_calls::looksModel(m_).setLookWork(std::nullopt);
}

// Callers check working() first, since a second start would replace stop_ and leave the first job
// without a way to be stopped. The source is shared so the worker's copy outlives the reset in
// finishWork.
std::shared_ptr<std::stop_source> LightroomModel::startWork(const LookWork& shown) {
    core_calls::looksModel(m_).setLookWork(shown);
    auto stop = std::make_shared<std::stop_source>();
    stop_ = stop;
    working_ = true;
    return stop;
}

void LightroomModel::finishWork() {
    working_ = false;
    stop_.reset();
    core_calls::looksModel(m_).setLookWork(std::nullopt);
}

void LightroomModel::installPlugin() {
    try {
        Lightroom::installClassicPlugin();
        core_calls::showToast(m_, "Installed for Lightroom Classic. Restart it, then use Library \u203A Plug-in Extras \u203A Apply K-58 Look.");
    } catch (const std::exception& e) {
        core_calls::showToast(m_, e.what());
    }
}

void LightroomModel::openCameraRawFolder() {
    if (isSupportRun() || !openFolder) return;
    const fs::path folder = Lightroom::cameraRawSettings();
    std::error_code ec;
    // The error_code form keeps a failed creation from throwing; the open call follows either way.
    fs::create_directories(folder, ec);
    openFolder(folder);
}

void LightroomModel::showHandoffZip(const fs::path& zip) {
    if (isSupportRun() || !core_calls::exportModel(m_).revealFiles) return;
    core_calls::exportModel(m_).revealFiles({zip});
}

bool LightroomModel::canSaveBack() const {
    const auto url = core_calls::currentURL(m_);
    return core_calls::hasPhoto(m_) && url && SaveBack::canSaveBack(*url);
}

void LightroomModel::saveBack() {
    // Export progress doubles as the busy mark, so a save-back does not start during an export or
    // another save-back.
    if (!canSaveBack() || export_calls::exportProgress(m_)) return;
    const QUrl url = *core_calls::currentURL(m_);
    core_calls::editModel(m_).commit();
    // An unset callback counts as a no, so the photo's file is not written without an answer.
    if (!confirmSaveBack || !confirmSaveBack(fileOnly(url).fileName().toStdString())) return;
    const EditSettings settings = core_calls::settings(m_);
    const std::optional<Look> look = core_calls::look(m_, settings.lookID);
    const fs::path file = pathOfUrl(url);
    // Read before the worker starts, because the worker writes into this same file.
    const PixelSpace space = SaveBack::fileColourSpace(file);
    export_calls::setExportProgress(m_, Progress{0, 1});
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<bool>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), url, settings, look, space] {
            // The look is captured by value, so the pointer stays valid during the render even if
            // the look list changes.
            return SaveBack::write(*engine, url, settings, look ? &*look : nullptr, space);
        },
        [self, url](TaskResult<bool> r) {
            if (!self) return;
            export_calls::setExportProgress(*self, std::nullopt);
            // No value means the task failed and its error is shown; a value of false ends
            // quietly. In both cases the stored edit stays as it was.
            if (!r.value || !*r.value) {
                if (!r.value) core_calls::showToast(*self, r.error);
                return;
            }
            // The pixels now contain the edit, so leaving it stored would apply it a second time.
            EditStore::save(EditSettings(), url);
            UrlSet edited = core_calls::editedURLs(*self);
            edited.erase(url);
            core_calls::setEditedURLs(*self, std::move(edited));
            // Another photo may have been opened during the render; only the saved one is
            // reloaded.
            if (core_calls::currentURL(*self) == url) core_calls::photosModel(*self).load(url, EditSettings());
            core_calls::showToast(*self, "Saved. Lightroom will show the update.");
        },
        "Couldn't save the edit into the photo.");
}

}  // namespace k58
