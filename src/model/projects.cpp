// Shot lists and shared projects on the window's model: the model's side of the shot list and
// the project sync; the work itself is in src/projects.
#include "model/projects_model.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/model_state.h"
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

constexpr const char* kLastPlace = "project.place";

ProjectMarks marksOf(const PhotoMeta& meta) { return {meta.rating, meta.flag, meta.label, meta.keywords}; }

}  // namespace

ProjectsModel::ProjectsModel(ModelState& model) : m_(model) {
    slateReader = [](const fs::path& file) { return Slate::codes(file); };
    // The list that was open last time opens again.
    state_.shotList = ShotListStore::loadActive(&m_.defaults());
    QPointer<ModelState> self(&m_);
    ProjectSync::Hooks hooks;
    hooks.endEdit = [self] {
        if (!self) return;
        if (!self->currentURL()) return;
        self->editModel().commit();
        self->photosModel().saveCurrent();
    };
    hooks.applyChange = [self](const QUrl& photo, const ProjectChange& change) {
        if (!self) return;
        // The path comes from the project file: an edit or marks are stored only for a photo
        // that is here (shown, on disk or as a working copy), never beside any other path.
        std::error_code ec;
        const fs::path file = pathOfUrl(photo);
        bool known = fs::is_regular_file(file, ec) || OfflineStore::has(photo);
        for (const auto& item : self->photos()) known = known || item.url == photo;
        if (!known) {
            self->showToast("“" + file.filename().string() + "” isn't here, so its edit wasn't taken.");
            return;
        }
        if (change.takesMarks && change.marks) self->projectsModel().takeMarks(photo, *change.marks);
        if (!change.takesEdit) return;
        const auto current = self->currentURL();
        if (current && sameFile(pathOfUrl(*current).string(), pathOfUrl(photo).string())) {
            self->editModel().commit();
            self->setSettings(change.settings);
            self->editModel().commit();
            return;
        }
        EditStore::save(change.settings, photo);
        UrlSet edited = self->editedURLs();
        edited.insert(photo);
        self->setEditedURLs(std::move(edited));
        self->photosModel().refreshStripThumbs({photo});
    };
    hooks.marks = [self](const QUrl& photo) -> std::optional<ProjectMarks> {
        if (!self) return std::nullopt;
        return marksOf(self->catalogueModel().meta(photo));
    };
    hooks.toast = [self](const std::string& t) {
        if (self) self->showToast(t);
    };
    hooks.changed = [self] {
        if (self) self->projectsModel().mirror();
    };
    hooks.opened = [self](const SharedProject& project) {
        if (!self) return;
        std::vector<std::string> paths;
        for (const ProjectPhoto& p : project.file().photos) paths.push_back(p.original);
        self->catalogueModel().openSource(LibrarySource::found("Project: " + project.file().name, std::move(paths)));
    };
    hooks.sheetShown = [self] { return self && self->sheetsModel().showingProject(); };
    hooks.notice = [self](const std::string& n) {
        std::fprintf(stderr, "K-58: %s\n", n.c_str());
        if (self) self->showToast(n);
    };
    sync_ = std::make_unique<ProjectSync>(m_.scheduler(), m_.defaults(), ProjectPlaces::standard(), std::move(hooks));
}

ProjectsModel::~ProjectsModel() {
    if (createStop_) createStop_->request_stop();
}

// ---- shot lists ----

void ProjectsModel::storeList(const ShotList& list) {
    setShotList(list);
    ShotListStore::save(list, &m_.defaults());
}

void ProjectsModel::importShotList(const fs::path& file, const std::string& name, const std::vector<std::string>& angles) {
    const std::uint64_t run = ++importRun_;
    setShotListImporting(true);
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ShotListImport>(
        TaskPriority::userInitiated, [file, name, angles] { return k58::importShotList(file, name, angles); },
        [self, run](TaskResult<ShotListImport> done) {
            if (!self || self->projectsModel().importRun_ != run) return;
            self->projectsModel().setShotListImporting(false);
            if (!done.value) {
                self->showToast(done.error);
                return;
            }
            if (done.value->list) self->projectsModel().storeList(*done.value->list);
            self->showToast(done.value->message);
        },
        "Couldn't read that file.");
}

void ProjectsModel::cancelShotListImport() {
    if (!shotListImporting()) return;
    ++importRun_;
    setShotListImporting(false);
}

std::vector<fs::path> ProjectsModel::fileToShotList(const std::vector<fs::path>& arrivals) {
    if (!shotList() || arrivals.empty()) return arrivals;
    Filing filed = k58::fileToShotList(*shotList(), arrivals, slateReader);
    storeList(filed.list);
    for (const std::string& message : filed.messages) m_.showToast(message);
    return filed.files;
}

void ProjectsModel::stepShot(int step) {
    if (!shotList()) return;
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

void ProjectsModel::turnOffShotList() {
    setShotList(std::nullopt);
    ShotListStore::turnOff(&m_.defaults());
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

void ProjectsModel::takeMarks(const QUrl& photo, const ProjectMarks& marks) {
    const std::string key = LibraryStore::key(photo);
    m_.catalogueModel().recordLibrary("Take Theirs", [&](CatalogueEdit& e) {
        PhotoMeta meta = e.meta(key);
        meta.rating = marks.rating;
        meta.flag = marks.flag;
        meta.label = marks.label;
        meta.keywords = marks.keywords;
        e.setMeta(key, std::move(meta));
    });
    std::error_code ec;
    if (fs::is_regular_file(pathOfUrl(photo), ec)) xmpSidecarWriter()(photo, m_.catalogueModel().meta(photo));
    m_.editModel().refreshUndoFlags();
}

std::string ProjectsModel::me() const {
    auto v = m_.defaults().text("project.me");
    if (v && !trimmedName(*v).empty()) return *v;
    return "Me";
}

void ProjectsModel::setMe(const std::string& name) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty()) return;
    const std::string before = personFolderName(me()), after = personFolderName(trimmed);
    if (before != after) {
        DefaultsArray former;
        if (auto list = m_.defaults().array(ProjectSync::formerNamesKey))
            for (const DefaultsValue& v : *list)
                if (const auto* n = std::get_if<std::string>(&v.value); n && *n != after && *n != before)
                    former.push_back(DefaultsValue(*n));
        former.push_back(DefaultsValue(before));
        m_.defaults().set(ProjectSync::formerNamesKey, DefaultsValue(std::move(former)));
    }
    m_.defaults().set("project.me", DefaultsValue(trimmed));
    if (auto p = sync_->project()) openProject(p->folder());
}

std::optional<fs::path> ProjectsModel::suggestedPlace() const {
    auto v = m_.defaults().text(kLastPlace);
    if (v && !v->empty()) {
        std::error_code ec;
        if (const fs::path place = pathOfStoredText(*v); fs::is_directory(place, ec)) return place;
    }
    return SharedProject::defaultLocation();
}

void ProjectsModel::createProject(const std::string& name, const fs::path& in, const std::string& me) {
    if (projectProgress()) return;
    std::vector<QUrl> all, selection;
    for (const auto& p : m_.photos()) all.push_back(p.url);
    for (const auto& u : m_.photos())
        if (m_.selection().count(u.url)) selection.push_back(u.url);
    const std::vector<QUrl> photos = projectPhotos(all, selection);
    if (photos.empty()) {
        m_.showToast(kNothingToShare);
        return;
    }
    if (m_.currentURL()) {
        m_.editModel().commit();
        m_.photosModel().saveCurrent();
    }
    m_.defaults().set("project.me", DefaultsValue(me));
    m_.defaults().set(kLastPlace, DefaultsValue(storedPathText(in)));
    const std::string folderName = projectFolderName(name);
    const fs::path folder = in / folderName;
    const ProjectFile file = newProjectFile(name, me, photos);
    // The catalogue belongs to this thread: the marks go to the worker as they are now.
    std::map<std::string, ProjectMarks> marks;
    for (const ProjectPhoto& p : file.photos)
        marks.emplace(p.id, marksOf(m_.catalogueModel().meta(urlOfPath(p.original))));
    setProjectProgress(0.0);
    auto stop = std::make_shared<std::stop_source>();
    createStop_ = stop;
    const std::uint64_t run = ++createRun_;
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    std::shared_ptr<const Engine> engine = m_.engine();
    const ProjectPlaces places = ProjectPlaces::standard();
    const auto progress = [self, scheduler, run](std::size_t done, std::size_t count) {
        const double p = count ? double(done) / double(count) : 1.0;
        scheduler->post([self, run, p] {
            if (self && self->projectsModel().createRun_ == run && self->projectsModel().projectProgress()) self->projectsModel().setProjectProgress(p);
        });
    };
    m_.scheduler().run<bool>(
        TaskPriority::userInitiated,
        [folder, file, me, engine, places, progress, stop, marks] {
            writeNewProject(folder, file, me, engine.get(), places, progress, stop->get_token(), marks);
            return !stop->stop_requested();
        },
        [self, run, folder, name, folderName, count = photos.size()](TaskResult<bool> done) {
            if (!self || self->projectsModel().createRun_ != run) return;
            self->projectsModel().setProjectProgress(std::nullopt);
            self->projectsModel().createStop_.reset();
            if (!done.value) {
                self->showToast(done.error);
                return;
            }
            if (!*done.value) {
                self->showToast("Stopped sharing \u201C" + name + "\u201D; the folder keeps what was written.");
                return;
            }
            self->projectsModel().openProject(folder);
            self->showToast(sharedMessage(name, count, folderName));
        },
        "Couldn't make the project.");
}

void ProjectsModel::cancelCreateProject() {
    if (createStop_) createStop_->request_stop();
}

void ProjectsModel::openProject(const fs::path& folder) { sync_->open(folder); }

bool ProjectsModel::named() const {
    auto v = m_.defaults().text("project.me");
    return v && !trimmedName(*v).empty();
}

void ProjectsModel::requestOpenProject(const fs::path& folder) {
    if (named()) {
        openProject(folder);
        return;
    }
    m_.sheetsModel().setNamingForProject(folder.string());
}

void ProjectsModel::nameMeAndOpen(const std::string& name) {
    const auto folder = m_.sheetsModel().namingForProject();
    const std::string trimmed = trimmedName(name);
    if (!folder || trimmed.empty()) return;
    m_.defaults().set("project.me", DefaultsValue(trimmed));
    m_.sheetsModel().setNamingForProject(std::nullopt);
    openProject(*folder);
}

void ProjectsModel::cancelNaming() { m_.sheetsModel().setNamingForProject(std::nullopt); }

void ProjectsModel::reopenLastProject() { sync_->reopenLast(); }

bool ProjectsModel::isProjectFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::string name = folder.filename().string();
    if (name.empty()) name = folder.parent_path().filename().string();
    const std::string suffix = ".k58project";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    auto bytes = readFile(folder / "project.json", readLimit::store);
    return bytes && decodeProjectFile(*bytes).has_value();
}
void ProjectsModel::syncProject() { sync_->sync(); }
void ProjectsModel::takeChange(const ProjectChange& change) { sync_->take(change); }
void ProjectsModel::ignoreChange(const ProjectChange& change) { sync_->ignore(change); }
void ProjectsModel::addProjectComment(const std::string& text) { sync_->addComment(text, m_.currentURL()); }
void ProjectsModel::resolveComment(const ProjectComment& comment) { sync_->resolve(comment); }
void ProjectsModel::closeProject() { sync_->close(); }

std::optional<ProjectPhoto> ProjectsModel::currentProjectPhoto() const { return sync_->currentPhoto(m_.currentURL()); }

bool ProjectsModel::projectWorking() const { return sync_->working() || projectProgress().has_value(); }

}  // namespace k58
