#include "projects/project_sync.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>

#include <QCryptographicHash>

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "platform/defaults_store.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/log.h"
#include "projects/folder_stamp.h"
#include "projects/project_identity.h"
#include "projects/shared_project.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

std::string hexDigest(const std::string& text, int bytes) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256)
        .left(bytes)
        .toHex()
        .toStdString();
}

QUrl urlOf(const std::string& path) { return urlOfPath(path); }

std::string trimmedSpacesAndTabs(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// My stored edit; `damaged` when something is stored and none of it reads.
EditSettings readStored(const fs::path& file, const fs::path& lastGood, const std::string& name, bool& damaged) {
    damaged = false;
    auto bytes = readFile(file, readLimit::recipe);
    if (bytes && !bytes->empty())
        if (auto edit = EditSettings::decode(*bytes)) return *edit;
    if (!bytes && !bytes.unreadableFile()) return EditSettings();  // never edited here
    if (auto good = readFile(lastGood, readLimit::recipe); good && !good->empty()) {
        if (auto edit = EditSettings::decode(*good)) {
            logLine("the edit file for " + name + " was damaged; opened its last good copy");
            return *edit;
        }
    }
    damaged = (bytes && !bytes->empty()) || bytes.unreadableFile();
    return EditSettings();
}

}  // namespace

// ---- Places ----

ProjectPlaces ProjectPlaces::standard() { return {supportDirectory()}; }

fs::path ProjectPlaces::editFile(const QUrl& photo) const {
    return support / "Edits" / EditStore::fileName(LibraryStore::key(photo));
}

fs::path ProjectPlaces::lastGoodFile(const QUrl& photo) const {
    return support / "Edits" / "Last good" / EditStore::fileName(LibraryStore::key(photo));
}

fs::path ProjectPlaces::offlineCopies() const { return support / "Offline copies"; }

fs::path ProjectPlaces::commentsLock(const fs::path& project) const {
    return support / "Projects" / (hexDigest(project.string(), 6) + " comments");
}

std::string ProjectPlaces::writer() const { return writerId(support); }

EditSettings storedEdit(const ProjectPlaces& places, const QUrl& photo) {
    bool damaged = false;
    return readStored(places.editFile(photo), places.lastGoodFile(photo), fileOnly(photo).fileName().toStdString(),
                      damaged);
}

std::string projectSeenKey(const std::optional<fs::path>& folder) {
    if (!folder) return "project.seen.";
    return "project.seen." + hexDigest(folder->string(), 6);
}

std::optional<std::string> changesToast(const std::vector<ProjectChange>& fresh) {
    if (fresh.empty()) return std::nullopt;
    std::set<std::string> persons;
    for (const auto& c : fresh) persons.insert(c.shownName());
    std::string who;
    for (const auto& p : persons) who += (who.empty() ? "" : " and ") + p;
    const auto n = fresh.size();
    return who + " changed " + std::to_string(n) + " photo" + (n == 1 ? "" : "s") + " (Studio \u203a Project)";
}

// ---- The line of jobs ----

using Continuation = std::function<void()>;
using WorkerJob = std::function<Continuation()>;

struct ProjectSync::Line : std::enable_shared_from_this<Line> {
    explicit Line(Scheduler& s) : scheduler(s) {}
    Scheduler& scheduler;
    std::deque<std::function<WorkerJob()>> waiting;
    bool running = false;
    bool alive = true;

    void pump() {
        while (alive && !running && !waiting.empty()) {
            auto prepare = std::move(waiting.front());
            waiting.pop_front();
            WorkerJob job = prepare();
            if (!job) continue;
            running = true;
            auto self = shared_from_this();
            scheduler.detach(TaskPriority::userInitiated, [self, job = std::move(job)] {
                Continuation then;
                try {
                    then = job();
                } catch (const std::exception& e) {
                    logLine(std::string("a shared project's work failed: ") + e.what());
                }
                self->scheduler.post([self, then = std::move(then)] {
                    self->running = false;
                    if (self->alive && then) then();
                    self->pump();
                });
            });
        }
    }
};

// What the jobs of one open project share: only one job runs at a time, so no lock.
struct ProjectSync::Work {
    std::shared_ptr<SharedProject> project;
    ProjectPlaces places;
    fs::path lock;
    struct Mine {
        fs::path editFile, lastGood, published;
        Stamp editStamp, lastGoodStamp, publishedStamp;
        PublishedEdit edit;
        bool known = false, damaged = false;
    };
    std::unordered_map<std::string, Mine> mine;  // by photo id
    using Marks = std::unordered_map<std::string, std::optional<ProjectMarks>>;  // by photo id

    // Publishes my edit of every photo whose edit, marks or published file changed since the
    // last pass. A photo I never touched is not published: nothing of it is mine to offer.
    void publishAll(const Marks& marks) {
        const fs::path myFolder = project->folder() / "edits" / project->myKey();
        for (const auto& photo : project->file().photos) {
            auto& m = mine[photo.id];
            if (m.editFile.empty()) {
                const QUrl url = urlOf(photo.original);
                m.editFile = places.editFile(url);
                m.lastGood = places.lastGoodFile(url);
                m.published = myFolder / (photo.id + ".json");
            }
            const Stamp edit = stampAt(m.editFile);
            const Stamp lastGood = stampAt(m.lastGood);
            const Stamp published = stampAt(m.published);
            auto marked = marks.find(photo.id);
            const std::optional<ProjectMarks> myMarks = marked == marks.end() ? std::nullopt : marked->second;
            if (m.known && edit.sameVersion(m.editStamp) && lastGood.sameVersion(m.lastGoodStamp) &&
                published.sameVersion(m.publishedStamp) && m.edit.marks == myMarks)
                continue;
            m.edit = PublishedEdit{readStored(m.editFile, m.lastGood, photo.name, m.damaged), myMarks};
            m.known = true;
            m.editStamp = edit;
            m.lastGoodStamp = lastGood;
            // An edit of mine that no longer reads leaves what I published before.
            if (m.damaged) {
                logLine("the edit of " + photo.name + " doesn't read; its published edit is kept");
            } else if (!m.edit.untouched() || published.exists) {
                project->publish(m.edit, photo);
            }
            m.publishedStamp = stampAt(m.published);
        }
    }

    const PublishedEdit& mineOf(const ProjectPhoto& photo) {
        static const PublishedEdit none;
        auto at = mine.find(photo.id);
        return at == mine.end() ? none : at->second.edit;
    }
};

struct ProjectSync::Pass {
    std::shared_ptr<Work> work;
    std::vector<ProjectChange> changes;
    std::vector<ProjectComment> comments;
    std::vector<std::string> people;
    std::set<std::string> before;  // the ids listed when the pass began
};

// ---- ProjectSync ----

ProjectSync::ProjectSync(Scheduler& scheduler, DefaultsStore& prefs, ProjectPlaces places, Hooks hooks)
    : scheduler_(scheduler), prefs_(prefs), places_(std::move(places)), hooks_(std::move(hooks)),
      line_(std::make_shared<Line>(scheduler)) {}

ProjectSync::~ProjectSync() {
    line_->alive = false;
    timer_.cancel();
}

bool ProjectSync::working() const { return line_->running || !line_->waiting.empty(); }

void ProjectSync::enqueue(std::function<std::function<std::function<void()>()>()> prepare) {
    line_->waiting.push_back(std::move(prepare));
    line_->pump();
}

std::string ProjectSync::seenKey() const {
    return projectSeenKey(project_ ? std::optional<fs::path>(project_->folder()) : std::nullopt);
}

std::map<std::string, double> ProjectSync::seenDates() const {
    std::map<std::string, double> out;
    auto stored = prefs_.dictionary(seenKey());
    if (!stored) return out;
    for (const auto& [key, value] : *stored) {
        const double* date = std::get_if<double>(&value.value);
        if (!date) return {};
        out.emplace(key, *date);
    }
    return out;
}

void ProjectSync::markSeen(const ProjectChange& change) {
    if (!project_) return;
    DefaultsDictionary dates;
    for (const auto& [key, date] : seenDates()) dates.emplace(key, DefaultsValue(date));
    dates[change.id()] = DefaultsValue(change.date);
    prefs_.set(seenKey(), DefaultsValue(std::move(dates)));
    seenEdits_[change.id()] = change.published();
}

namespace {

std::vector<std::string> textsOf(const DefaultsStore& prefs, const char* key) {
    std::vector<std::string> out;
    if (auto list = prefs.array(key))
        for (const DefaultsValue& v : *list)
            if (const auto* s = std::get_if<std::string>(&v.value)) out.push_back(*s);
    return out;
}

}  // namespace

void ProjectSync::open(const fs::path& folder) {
    enqueue([this, folder]() -> WorkerJob {
        auto stored = prefs_.text("project.me");
        const bool unnamed = !stored || stored->empty();
        const std::string me = unnamed ? "Me" : *stored;
        const auto former = textsOf(prefs_, formerNamesKey);
        const ProjectPlaces places = places_;
        return [this, folder, me, unnamed, former, places]() -> Continuation {
            std::vector<std::string> notices;
            std::shared_ptr<SharedProject> project;
            try {
                ProjectFile file = SharedProject::load(folder, &notices);
                project = std::make_shared<SharedProject>(folder, std::move(file), me, places.writer());
            } catch (const std::exception& e) {
                std::string sentence = e.what();
                return [this, sentence] {
                    if (hooks_.toast) hooks_.toast(sentence);
                };
            }
            project->setFormerNames(former);
            try {
                project->announce();
            } catch (const std::exception& e) {
                logLine(e.what());  // tried again at the next opening
            }
            project->installProxies(places.offlineCopies());
            return [this, project, notices, unnamed] {
                if (unnamed) prefs_.set("project.me", DefaultsValue(std::string("Me")));
                timer_.cancel();
                project_ = project;
                work_ = std::make_shared<Work>();
                work_->project = project;
                work_->places = places_;
                work_->lock = places_.commentsLock(project->folder());
                changes_.clear();
                comments_.clear();
                people_.clear();
                seenEdits_.clear();
                syncWaiting_ = false;
                prefs_.set("project.last", DefaultsValue(project->folder().string()));
                if (hooks_.notice)
                    for (const auto& n : notices) hooks_.notice(n);
                if (hooks_.opened) hooks_.opened(*project);
                if (hooks_.changed) hooks_.changed();
                sync();
                armTimer();
            };
        };
    });
}

void ProjectSync::reopenLast() {
    // A project asked for meanwhile (the command line's) is not replaced by the last one.
    if (project_ || working()) return;
    auto last = prefs_.text("project.last");
    if (!last || last->empty()) return;
    open(fs::path(*last));
}

void ProjectSync::sync() {
    if (!work_ || syncWaiting_) return;
    syncWaiting_ = true;
    queueSync(work_, false);
}

void ProjectSync::queueSync(std::shared_ptr<Work> work, bool last) {
    enqueue([this, work, last]() -> WorkerJob {
        if (!last) {
            syncWaiting_ = false;
            if (work != work_) return nullptr;
            if (hooks_.endEdit) hooks_.endEdit();
        }
        // My marks as the catalogue holds them now (it belongs to this thread's side).
        Work::Marks marks;
        if (hooks_.marks)
            for (const auto& photo : work->project->file().photos)
                marks.emplace(photo.id, hooks_.marks(urlOf(photo.original)));
        if (last) {
            // Closing: only what I changed goes out; nothing comes back.
            return [work, marks = std::move(marks)]() -> Continuation {
                work->publishAll(marks);
                return nullptr;
            };
        }
        auto seen = seenDates();
        auto seenEdits = seenEdits_;
        std::set<std::string> before;
        for (const auto& c : changes_) before.insert(c.id());
        return [this, work, seen = std::move(seen), seenEdits = std::move(seenEdits), before = std::move(before),
                marks = std::move(marks)]() -> Continuation {
            auto pass = std::make_shared<Pass>();
            pass->work = work;
            pass->before = before;
            work->publishAll(marks);
            pass->changes = work->project->changes([&](const ProjectPhoto& p) { return work->mineOf(p); }, seen, &seenEdits);
            pass->comments = work->project->comments();
            // The names shown, each once, in listing order.
            for (const auto& key : work->project->people()) {
                std::string name = work->project->personName(key);
                if (std::find(pass->people.begin(), pass->people.end(), name) == pass->people.end())
                    pass->people.push_back(std::move(name));
            }
            return [this, pass] {
                if (pass->work == work_) apply(*pass);
            };
        };
    });
}

void ProjectSync::apply(const Pass& pass) {
    // What was taken or ignored while the pass ran stays away.
    const auto seen = seenDates();
    std::vector<ProjectChange> changes;
    std::vector<ProjectChange> fresh;
    for (const auto& c : pass.changes) {
        if (SharedProject::isSeen(c, seen, &seenEdits_)) continue;
        changes.push_back(c);
        if (!pass.before.count(c.id())) fresh.push_back(c);
    }
    changes_ = std::move(changes);
    comments_ = pass.comments;
    people_ = pass.people;
    const bool sheet = hooks_.sheetShown && hooks_.sheetShown();
    if (!fresh.empty() && (!pass.before.empty() || !sheet))
        if (auto text = changesToast(fresh); text && hooks_.toast) hooks_.toast(*text);
    if (hooks_.changed) hooks_.changed();
}

void ProjectSync::armTimer() {
    timer_.cancel();
    timer_ = TaskHandle::make();
    tick(timer_);
}

void ProjectSync::tick(TaskHandle handle) {
    scheduler_.delay(handle, interval, [this, handle] {
        sync();
        tick(handle);
    });
}

void ProjectSync::take(const ProjectChange& change) {
    if (!project_) return;
    if (hooks_.applyChange) hooks_.applyChange(urlOf(change.photo.original), change);
    markSeen(change);
    sync();
}

void ProjectSync::ignore(const ProjectChange& change) {
    if (!project_) return;
    markSeen(change);
    const std::string id = change.id();
    std::erase_if(changes_, [&](const ProjectChange& c) { return c.id() == id; });
    if (hooks_.changed) hooks_.changed();
}

std::optional<ProjectPhoto> ProjectSync::currentPhoto(const std::optional<QUrl>& current) const {
    if (!project_ || !current || current->isEmpty()) return std::nullopt;
    return project_->photoFor(pathOfUrl(*current).string());
}

void ProjectSync::addComment(const std::string& text, const std::optional<QUrl>& current) {
    if (!work_) return;
    auto photo = currentPhoto(current);
    if (!photo || trimmedSpacesAndTabs(text).empty()) return;
    auto comment = ProjectComment::make(photo->id, project_->me(), text);
    enqueue([this, work = work_, comment]() -> WorkerJob {
        return [this, work, comment]() -> Continuation {
            std::string error;
            try {
                work->project->addComment(comment, work->lock);
            } catch (const std::exception& e) {
                error = e.what();
            }
            auto list = work->project->comments();
            return [this, work, error, list] {
                if (!error.empty() && hooks_.toast) hooks_.toast(error);
                if (work != work_) return;
                comments_ = list;
                if (hooks_.changed) hooks_.changed();
            };
        };
    });
}

void ProjectSync::resolve(const ProjectComment& comment) {
    if (!work_ || !project_->isMine(comment)) return;
    ProjectComment flipped = comment;
    flipped.resolved = !comment.resolved;
    enqueue([this, work = work_, flipped]() -> WorkerJob {
        return [this, work, flipped]() -> Continuation {
            try {
                work->project->addComment(flipped, work->lock);
            } catch (const std::exception& e) {
                logLine(std::string("a resolved mark couldn't be saved: ") + e.what());
            }
            auto list = work->project->comments();
            return [this, work, list] {
                if (work != work_) return;
                comments_ = list;
                if (hooks_.changed) hooks_.changed();
            };
        };
    });
}

void ProjectSync::close() {
    if (!work_) return;
    prefs_.remove("project.last");
    if (hooks_.endEdit) hooks_.endEdit();
    queueSync(work_, true);
    timer_.cancel();
    timer_ = {};
    work_.reset();
    project_.reset();
    changes_.clear();
    comments_.clear();
    people_.clear();
    seenEdits_.clear();
    syncWaiting_ = false;
    if (hooks_.changed) hooks_.changed();
}

}  // namespace k58
