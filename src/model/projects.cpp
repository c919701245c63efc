// Shot lists and shared projects on the window's model: the model's side of the shot list and
// the project sync; the work itself is in src/projects.
#include "model/projects_model.h"
#include "model/model_handle.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/sheets_model.h"
#include "platform/defaults_store.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "projects/project_creation.h"
#include "projects/project_records.h"
#include "projects/project_sync.h"
#include "projects/project_views.h"
#include "projects/shared_project.h"
#include "projects/shot_filing.h"
#include "projects/shot_list_store.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Turns shot list edits and shared project actions into observed state, stored defaults and
// background jobs. Shot list edits build a changed list and hand it to storeList, which publishes
// and saves it. Project actions go to a ProjectSync, which reaches back into the model through the
// hooks set in the constructor; its changed hook runs mirror(), which copies the sync's state into
// the properties views read. Importing a list and making a project run on the scheduler, each with
// a run number, so the result of a superseded run is dropped.
constexpr const char* kLastPlace = "project.place";

// The braces fill ProjectMarks by position, so this order has to follow the order of its fields.
ProjectMarks marksOf(const PhotoMeta& meta) { return {meta.rating, meta.flag, meta.label, meta.keywords}; }

}  // namespace

// The hooks are all filled in before sync_ is built at the end, because they are moved into it.
// Each holds a ModelHandle and tests it before touching the model, since the sync's work can call
// back late.
ProjectsModel::ProjectsModel(ModelState& model) : m_(model) {
    slateReader = [](const fs::path& file) { return Slate::codes(file); };
    // The list that was open last time opens again.
    state_.shotList = ShotListStore::loadActive(&core_calls::defaults(m_));
    ModelHandle self(m_);
    ProjectSync::Hooks hooks;
    // Without an open photo there is no edit to end. The commit comes before the save so that the
    // adjustment in progress is part of what is saved.
    hooks.endEdit = [self] {
        if (!self) return;
        if (!core_calls::currentURL(*self)) return;
        core_calls::editModel(*self).commit();
        core_calls::photosModel(*self).saveCurrent();
    };
    hooks.applyChange = [self](const QUrl& photo, const ProjectChange& change) {
        if (!self) return;
        // The path comes from the project file: an edit or marks are stored only for a photo
        // that is here (shown, on disk or as a working copy), never beside any other path.
        std::error_code ec;
        const fs::path file = pathOfUrl(photo);
        bool known = fs::is_regular_file(file, ec) || OfflineStore::has(photo);
        for (const auto& item : core_calls::photos(*self)) known = known || item.url == photo;
        if (!known) {
            core_calls::showToast(*self, "“" + file.filename().string() + "” isn't here, so its edit wasn't taken.");
            return;
        }
        // Marks and edit are taken independently: a change may bring only marks, in which case the
        // next line ends the work.
        if (change.takesMarks && change.marks) core_calls::projectsModel(*self).takeMarks(photo, *change.marks);
        if (!change.takesEdit) return;
        const auto current = core_calls::currentURL(*self);
        // The open photo has a live edit, so its settings go through the edit model rather than
        // straight to the store. Paths are compared with sameFile because the project may spell
        // the path differently from the open URL. The commit before closes the user's own pending
        // edit, and the one after closes the incoming settings as a separate edit.
        if (current && sameFile(pathOfUrl(*current).string(), pathOfUrl(photo).string())) {
            core_calls::editModel(*self).commit();
            core_calls::setSettings(*self, change.settings);
            core_calls::editModel(*self).commit();
            return;
        }
        // Any other photo has no live edit: its settings are stored directly, and the edited set
        // and its strip thumbnail are then brought up to date by hand.
        EditStore::save(change.settings, photo);
        UrlSet edited = core_calls::editedURLs(*self);
        edited.insert(photo);
        core_calls::setEditedURLs(*self, std::move(edited));
        core_calls::photosModel(*self).refreshStripThumbs({photo});
    };
    hooks.marks = [self](const QUrl& photo) -> std::optional<ProjectMarks> {
        if (!self) return std::nullopt;
        return marksOf(core_calls::catalogueModel(*self).meta(photo));
    };
    hooks.toast = [self](const std::string& t) {
        if (self) core_calls::showToast(*self, t);
    };
    hooks.changed = [self] {
        if (self) core_calls::projectsModel(*self).mirror();
    };
    // Shows the project's photos as a found set in the library, using the original paths as the
    // project file records them.
    hooks.opened = [self](const SharedProject& project) {
        if (!self) return;
        std::vector<std::string> paths;
        for (const ProjectPhoto& p : project.file().photos) paths.push_back(p.original);
        core_calls::catalogueModel(*self).openSource(LibrarySource::found("Project: " + project.file().name, std::move(paths)));
    };
    hooks.sheetShown = [self] { return self && core_calls::sheetsModel(*self).showingProject(); };
    // The notice reaches stderr even when the model is gone; only the toast needs it.
    hooks.notice = [self](const std::string& n) {
        std::fprintf(stderr, "K-58: %s\n", n.c_str());
        if (self) core_calls::showToast(*self, n);
    };
    sync_ = std::make_unique<ProjectSync>(core_calls::scheduler(m_), core_calls::defaults(m_), ProjectPlaces::standard(), std::move(hooks));
}

// Only asks a running creation to stop and doesn't wait. The worker shares ownership of the stop
// source, so it can still read the request after this object is destroyed.
ProjectsModel::~ProjectsModel() {
    if (createStop_) createStop_->request_stop();
}

// ---- shot lists ----

void ProjectsModel::storeList(const ShotList& list) {
    setShotList(list);
    ShotListStore::save(list, &core_calls::defaults(m_));
}

// Starting a second import supersedes the first. With run 1 still reading, a new call makes
// importRun_ 2; when run 1 finishes, 1 != 2 and it returns without storing its list or clearing
// the importing flag, which now belongs to run 2.
void ProjectsModel::importShotList(const fs::path& file, const std::string& name, const std::vector<std::string>& angles) {
    const std::uint64_t run = ++importRun_;
    setShotListImporting(true);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<ShotListImport>(
        TaskPriority::userInitiated, [file, name, angles] { return k58::importShotList(file, name, angles); },
        [self, run](TaskResult<ShotListImport> done) {
            if (!self || core_calls::projectsModel(*self).importRun_ != run) return;
            core_calls::projectsModel(*self).setShotListImporting(false);
            if (!done.value) {
                core_calls::showToast(*self, done.error);
                return;
            }
            // An import can succeed without giving a list; the open list then stays and only the
            // message is shown.
            if (done.value->list) core_calls::projectsModel(*self).storeList(*done.value->list);
            core_calls::showToast(*self, done.value->message);
        },
        "Couldn't read that file.");
}

// The worker isn't interrupted. Raising the run number makes its result stale, and since a stale
// completion returns early, the flag has to be cleared here.
void ProjectsModel::cancelShotListImport() {
    if (!shotListImporting()) return;
    ++importRun_;
    setShotListImporting(false);
}

// Callers go on with the returned paths, not with the ones they passed in. Without an open list
// the arrivals come back unchanged.
std::vector<fs::path> ProjectsModel::fileToShotList(const std::vector<fs::path>& arrivals) {
    if (!shotList() || arrivals.empty()) return arrivals;
    Filing filed = k58::fileToShotList(*shotList(), arrivals, slateReader);
    storeList(filed.list);
    for (const std::string& message : filed.messages) core_calls::showToast(m_, message);
    return filed.files;
}

void ProjectsModel::stepShot(int step) {
    if (!shotList()) return;
    // An empty result means there was nothing to change, so the list is neither published nor
    // saved again.
    if (auto moved = k58::stepShot(*shotList(), step)) storeList(*moved);
}

void ProjectsModel::setCurrentShot(const std::optional<Uuid>& id) {
    if (!shotList()) return;
    storeList(k58::setCurrentShot(*shotList(), id));
}

void ProjectsModel::markReshoot(const Uuid& id, bool reshoot) {
    if (!shotList()) return;
    if (auto marked = k58::markReshoot(*shotList(), id, reshoot)) storeList(*marked);
}

std::vector<std::string> ProjectsModel::savedShotLists() const { return ShotListStore::all(); }

void ProjectsModel::openShotList(const std::string& name) {
    auto list = ShotListStore::load(name);
    // A list that doesn't read leaves the open one (the store has logged it).
    if (list) storeList(*list);
}

// Bypasses storeList, which needs a list to save; the state and the store are cleared separately.
void ProjectsModel::turnOffShotList() {
    setShotList(std::nullopt);
    ShotListStore::turnOff(&core_calls::defaults(m_));
}

void ProjectsModel::setShotNaming(const std::string& naming) {
    if (!shotList()) return;
    ShotList list = *shotList();
    list.naming = naming;
    storeList(list);
}

void ProjectsModel::setFramesPerShot(int frames) {
    if (!shotList()) return;
    ShotList list = *shotList();
    // Keeps the count within 0 to 20: -3 becomes 0, 12 stays 12 and 25 becomes 20.
    list.framesPerShot = frames < 0 ? 0 : frames > 20 ? 20 : frames;
    storeList(list);
}

// ---- shared projects ----

void ProjectsModel::mirror() {
    setProject(sync_->project());
    setProjectChanges(sync_->changes());
    setProjectComments(sync_->comments());
    setProjectPeople(sync_->people());
}

// Their marks replace ours and are not merged: with our keywords a and b and theirs c, only c
// remains. The other fields of the photo's meta are kept, because the change starts from the
// stored one.
void ProjectsModel::takeMarks(const QUrl& photo, const ProjectMarks& marks) {
    const std::string key = LibraryStore::key(photo);
    core_calls::catalogueModel(m_).recordLibrary("Take Theirs", [&](CatalogueEdit& e) {
        PhotoMeta meta = e.meta(key);
        meta.rating = marks.rating;
        meta.flag = marks.flag;
        meta.label = marks.label;
        meta.keywords = marks.keywords;
        e.setMeta(key, std::move(meta));
    });
    std::error_code ec;
    // The sidecar is written only where the photo itself is on disk. The meta is read again after
    // the recorded change, so the file gets the new marks.
    if (fs::is_regular_file(pathOfUrl(photo), ec)) xmpSidecarWriter()(photo, core_calls::catalogueModel(m_).meta(photo));
    core_calls::editModel(m_).refreshUndoFlags();
}

std::string ProjectsModel::me() const {
    auto v = core_calls::defaults(m_).text("project.me");
    if (v && !trimmedName(*v).empty()) return *v;
    return "Me";
}

// A person's folder in a project is named after them, so a rename that changes the folder name
// also records the old one. Going from A to B and back to A leaves the list as just B: A is
// dropped as the name in use again, and B is appended once. A blank name changes nothing.
void ProjectsModel::setMe(const std::string& name) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty()) return;
    const std::string before = personFolderName(me()), after = personFolderName(trimmed);
    if (before != after) {
        DefaultsArray former;
        if (auto list = core_calls::defaults(m_).array(ProjectSync::formerNamesKey))
            for (const DefaultsValue& v : *list)
                if (const auto* n = std::get_if<std::string>(&v.value); n && *n != after && *n != before)
                    former.push_back(DefaultsValue(*n));
        former.push_back(DefaultsValue(before));
        core_calls::defaults(m_).set(ProjectSync::formerNamesKey, DefaultsValue(std::move(former)));
    }
    core_calls::defaults(m_).set("project.me", DefaultsValue(trimmed));
    // Opens the current project again so that the sync works under the new name.
    if (auto p = sync_->project()) openProject(p->folder());
}

std::optional<fs::path> ProjectsModel::suggestedPlace() const {
    auto v = core_calls::defaults(m_).text(kLastPlace);
    if (v && !v->empty()) {
        std::error_code ec;
        // The remembered place counts only while it is still a directory; otherwise the default
        // location is suggested.
        if (const fs::path place = pathOfStoredText(*v); fs::is_directory(place, ec)) return place;
    }
    return SharedProject::defaultLocation();
}

void ProjectsModel::createProject(const std::string& name, const fs::path& in, const std::string& me) {
    // Progress has a value for as long as a project is being made, so a second request is ignored
    // until the first has ended.
    if (projectProgress()) return;
    std::vector<QUrl> all, selection;
    for (const auto& p : core_calls::photos(m_)) all.push_back(p.url);
    // Walks the photos rather than the selection set, so the selected ones keep the order of the
    // strip.
    for (const auto& u : core_calls::photos(m_))
        if (core_calls::selection(m_).count(u.url)) selection.push_back(u.url);
    const std::vector<QUrl> photos = projectPhotos(all, selection);
    if (photos.empty()) {
        core_calls::showToast(m_, kNothingToShare);
        return;
    }
    // The open photo's edit is saved before the worker starts, so that what it writes can include
    // the latest adjustments.
    if (core_calls::currentURL(m_)) {
        core_calls::editModel(m_).commit();
        core_calls::photosModel(m_).saveCurrent();
    }
    core_calls::defaults(m_).set("project.me", DefaultsValue(me));
    core_calls::defaults(m_).set(kLastPlace, DefaultsValue(storedPathText(in)));
    const std::string folderName = projectFolderName(name);
    const fs::path folder = in / folderName;
    const ProjectFile file = newProjectFile(name, me, photos);
    // The catalogue belongs to this thread: the marks go to the worker as they are now.
    std::map<std::string, ProjectMarks> marks;
    for (const ProjectPhoto& p : file.photos)
        marks.emplace(p.id, marksOf(core_calls::catalogueModel(m_).meta(urlOfPath(p.original))));
    setProjectProgress(0.0);
    auto stop = std::make_shared<std::stop_source>();
    createStop_ = stop;
    const std::uint64_t run = ++createRun_;
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    std::shared_ptr<const Engine> engine = core_calls::engine(m_);
    const ProjectPlaces places = ProjectPlaces::standard();
    // Called on the worker, so it posts the value to the model's thread. 3 of 4 gives 0.75, and a
    // count of 0 gives 1 instead of dividing by zero. A post may arrive after the job has ended;
    // the test that progress still has a value keeps it from marking the model busy again.
    const auto progress = [self, scheduler, run](std::size_t done, std::size_t count) {
        const double p = count ? double(done) / double(count) : 1.0;
        scheduler->post([self, run, p] {
            if (self && core_calls::projectsModel(*self).createRun_ == run && core_calls::projectsModel(*self).projectProgress()) core_calls::projectsModel(*self).setProjectProgress(p);
        });
    };
    core_calls::scheduler(m_).run<bool>(
        TaskPriority::userInitiated,
        [folder, file, me, engine, places, progress, stop, marks] {
            writeNewProject(folder, file, me, engine.get(), places, progress, stop->get_token(), marks);
            // A stop requested at any time before this line counts as stopped, even if the writing
            // had got to its end.
            return !stop->stop_requested();
        },
        [self, run, folder, name, folderName, count = photos.size()](TaskResult<bool> done) {
            if (!self || core_calls::projectsModel(*self).createRun_ != run) return;
            core_calls::projectsModel(*self).setProjectProgress(std::nullopt);
            core_calls::projectsModel(*self).createStop_.reset();
            if (!done.value) {
                core_calls::showToast(*self, done.error);
                return;
            }
            if (!*done.value) {
                core_calls::showToast(*self, "Stopped sharing \u201C" + name + "\u201D; the folder keeps what was written.");
                return;
            }
            core_calls::projectsModel(*self).openProject(folder);
            core_calls::showToast(*self, sharedMessage(name, count, folderName));
        },
        "Couldn't make the project.");
}

// Progress stays set until the worker notices the request and its completion runs, so a new
// project can't be started before then.
void ProjectsModel::cancelCreateProject() {
    if (createStop_) createStop_->request_stop();
}

void ProjectsModel::openProject(const fs::path& folder) { sync_->open(folder); }

// Reads the stored text rather than me(), whose fallback "Me" would make everyone look named.
bool ProjectsModel::named() const {
    auto v = core_calls::defaults(m_).text("project.me");
    return v && !trimmedName(*v).empty();
}

void ProjectsModel::requestOpenProject(const fs::path& folder) {
    if (named()) {
        openProject(folder);
        return;
    }
    // The folder waits in the sheets model until nameMeAndOpen takes it or cancelNaming drops it.
    core_calls::sheetsModel(m_).setNamingForProject(folder.string());
}

void ProjectsModel::nameMeAndOpen(const std::string& name) {
    const auto folder = core_calls::sheetsModel(m_).namingForProject();
    const std::string trimmed = trimmedName(name);
    // A blank name leaves the folder waiting, so the person can try again.
    if (!folder || trimmed.empty()) return;
    core_calls::defaults(m_).set("project.me", DefaultsValue(trimmed));
    core_calls::sheetsModel(m_).setNamingForProject(std::nullopt);
    openProject(*folder);
}

void ProjectsModel::cancelNaming() { core_calls::sheetsModel(m_).setNamingForProject(std::nullopt); }

void ProjectsModel::reopenLastProject() { sync_->reopenLast(); }

bool ProjectsModel::isProjectFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::string name = folder.filename().string();
    // A path with a trailing slash has an empty filename: for "/a/Trip.k58project/" the name comes
    // from the parent path, "Trip.k58project".
    if (name.empty()) name = folder.parent_path().filename().string();
    const std::string suffix = ".k58project";
    // The name must be longer than the suffix alone. A folder that fails this test can still
    // qualify below by holding a project.json that decodes.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    auto bytes = readFile(folder / "project.json", readLimit::store);
    return bytes && decodeProjectFile(*bytes).has_value();
}
void ProjectsModel::syncProject() { sync_->sync(); }
void ProjectsModel::takeChange(const ProjectChange& change) { sync_->take(change); }
void ProjectsModel::ignoreChange(const ProjectChange& change) { sync_->ignore(change); }
void ProjectsModel::addProjectComment(const std::string& text) { sync_->addComment(text, core_calls::currentURL(m_)); }
void ProjectsModel::resolveComment(const ProjectComment& comment) { sync_->resolve(comment); }
void ProjectsModel::closeProject() { sync_->close(); }

std::optional<ProjectPhoto> ProjectsModel::currentProjectPhoto() const { return sync_->currentPhoto(core_calls::currentURL(m_)); }

// The sync knows nothing of a project still being created, so the creation's progress is asked as
// well.
bool ProjectsModel::projectWorking() const { return sync_->working() || projectProgress().has_value(); }

}  // namespace k58
