// Importing into the library: the plan made against the catalogue's signatures, the copies on
// a worker with progress, then one main-thread step that records the import, gives the new
// photos the settings' look and preset and the import rules, shows them and reports.
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/import_model.h"
#include "model/snapshots_calls.h"

#include "colour/camera_match.h"
#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "import/import_rules.h"
#include "import/importer.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/photo_library.h"
#include "platform/file_url.h"
#include "platform/video.h"

#include <algorithm>
#include <set>
#include <utility>

namespace k58 {

namespace fs = std::filesystem;

namespace {
QUrl urlOf(const fs::path& p) { return urlOfPath(p); }

// "Imported 2 files; NOTE", "Nothing new to import; NOTE."
std::string withNote(std::string toast, const std::string& note) {
    if (note.empty()) return toast;
    const bool stop = !toast.empty() && toast.back() == '.';
    if (stop) toast.pop_back();
    return toast + "; " + note + (stop ? "." : "");
}
}  // namespace

RuleSources ImportModel::ruleSources() const {
    RuleSources sources;
    // The lookup captures this model, so the sources must not outlive it; both callers here use
    // them up before they return.
    sources.look = [this](const std::string& id) { return core_calls::look(m_, id); };
    sources.presets = core_calls::presets(m_);
    for (const CameraMatch& m : snapshots_calls::cameraMatchList(m_)) sources.cameraMatches.push_back(m.camera);
    return sources;
}

// Returns true once copying has started, and only then is `finished` kept to be called later. On
// false it is dropped uncalled, though the settings have been saved either way.
bool ImportModel::runImport(const std::vector<fs::path>& files, const ImportSettings& settings,
                            std::function<void()> finished, std::string note) {
    settings.save(core_calls::defaults(m_));
    // The known signatures are copied out of the catalogue, so the plan is made from a fixed set
    // after the read has ended.
    const std::set<std::string> known = core_calls::catalogueModel(m_).catalogue().read(
        [](const LibraryData& d) { return std::set<std::string>(d.imported.begin(), d.imported.end()); });
    ImportPlan plan = Importer::plan(files, settings, known);
    if (plan.empty()) {
        core_calls::showToast(m_, withNote(Importer::nothingNew(plan.duplicates), note));
        return false;
    }
    if (importStop_) {
        // One import at a time: a second would race the first's plan. Said, since whoever
        // handed the files over (a camera's download) lets them go.
        core_calls::showToast(m_, "Another import is still copying: import these once it has finished.");
        return false;
    }
    core_calls::importModel(m_).setImportProgress(Progress{0, int(plan.pairs.size())});
    // The stop source also marks an import as running: it is set here, refuses a second import
    // meanwhile and is cleared by finishImport.
    importStop_ = std::make_shared<std::stop_source>();
    importFinished_ = std::move(finished);
    const std::optional<fs::path> backup = settings.backup ? std::optional(fs::path(*settings.backup)) : std::nullopt;
    const fs::path root = settings.destination;
    // Taken out of the plan now, since the plan itself is moved into the worker below.
    const int duplicates = plan.duplicates;
    Scheduler* scheduler = &core_calls::scheduler(m_);
    ModelHandle self(m_);
    auto stop = importStop_;
    core_calls::scheduler(m_).detach(TaskPriority::userInitiated, [=, plan = std::move(plan)] {
        ImportCopies copies = Importer::copy(plan, root, backup, [=](int done, int total) {
            scheduler->post([self, done, total] {
                // Progress is posted from the worker. Finishing clears the progress, and the test
                // here keeps a late post from bringing it back.
                if (self && core_calls::importModel(*self).importProgress()) core_calls::importModel(*self).setImportProgress(Progress{done, total});
            });
        }, stop->get_token());
        scheduler->post([self, settings, duplicates, note, copies = std::move(copies)]() mutable {
            if (self) core_calls::importModel(*self).finishImport(std::move(copies), settings, duplicates, note);
        });
    });
    return true;
}

void ImportModel::cancelImport() {
    // This only asks the copying to stop. finishImport still runs and records what was copied, and
    // until then a new import is refused.
    if (importStop_) importStop_->request_stop();
}

void ImportModel::finishImport(ImportCopies copies, const ImportSettings& settings, int duplicates, const std::string& note) {
    // The stop source is cleared and the callback taken out of its field before it is called, so a
    // callback that starts another import is not refused and does not lose the new one's own
    // callback.
    importStop_.reset();
    core_calls::importModel(m_).setImportProgress(std::nullopt);
    // The files are no longer read: whoever handed them over may remove them now.
    if (auto finished = std::exchange(importFinished_, {})) finished();
    // The signatures are added to those of earlier imports, so the next plan knows these files,
    // while the last import's keys are replaced. This has to be stored before the last import is
    // opened as the source below.
    core_calls::catalogueModel(m_).catalogue().commit([&](CatalogueEdit& edit) {
        auto& imported = edit.imported();
        imported.insert(imported.end(), copies.signatures.begin(), copies.signatures.end());
        std::vector<std::string> keys;
        for (const fs::path& p : copies.copied) keys.push_back(LibraryStore::key(urlOf(p)));
        edit.lastImport() = std::move(keys);
    });
    const RuleSources sources = ruleSources();
    std::vector<QUrl> urls;
    for (const fs::path& p : copies.copied) {
        const QUrl url = urlOf(p);
        urls.push_back(url);
        // Written only when the settings give the photo a starting edit; otherwise its stored edit
        // is left alone.
        if (auto edit = startingEdit(EditStore::load(url), settings, sources)) EditStore::save(*edit, url);
    }
    // The rules load each edit from the store, so they run after the starting edits are saved and
    // build on the look and preset instead of being overwritten by them.
    applyImportRules(urls);
    // The folders the photos went into are listed under Folders, the first of them on top.
    std::vector<std::string> folders;
    for (const fs::path& p : copies.copied) {
        const std::string folder = p.parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    // Remembered in reverse, as the latest one goes on top: folders A, B, C are passed as C, B, A
    // and leave A first.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) core_calls::catalogueModel(m_).rememberFolder(*f);
    core_calls::catalogueModel(m_).openSource(LibrarySource::lastImport());
    std::string toast = Importer::report(int(copies.copied.size()), copies.failed, settings.backup.has_value(), duplicates);
    if (copies.stopped) toast += "; stopped";
    core_calls::showToast(m_, withNote(std::move(toast), note));
}

// Applies the enabled rules and returns how many photos matched at least one, counting those whose
// edit stayed the same.
int ImportModel::applyImportRules(const std::vector<QUrl>& urls) {
    std::vector<ImportRule> rules;
    for (const ImportRule& r : core_calls::importModel(m_).importRules())
        if (r.enabled) rules.push_back(r);
    if (rules.empty()) return 0;
    const bool videosCount = std::any_of(rules.begin(), rules.end(), [](const ImportRule& r) { return r.couldMatchVideo(); });
    const RuleSources sources = ruleSources();
    int count = 0;
    std::vector<std::pair<std::string, PhotoMeta>> marks;
    std::vector<QUrl> marked;
    for (const QUrl& url : urls) {
        // Videos are passed over before any facts are looked up when no enabled rule could match
        // one.
        if (!videosCount && Video::isVideo(pathOfUrl(url))) continue;
        const std::string key = LibraryStore::key(url);
        const std::optional<KnownPhoto> stored = core_calls::catalogueModel(m_).catalogue().read([&](const LibraryData& d) -> std::optional<KnownPhoto> {
            const auto it = d.known.find(key);
            return it == d.known.end() ? std::nullopt : std::optional(it->second);
        });
        // The catalogue's facts go before those read from the file. They are fixed before any rule
        // is applied, so what one rule changes has no influence on which others match.
        const KnownPhoto facts = stored.value_or(KnownPhoto::read(url));
        std::vector<const ImportRule*> matching;
        for (const ImportRule& r : rules)
            if (r.matches(facts)) matching.push_back(&r);
        if (matching.empty()) continue;
        EditSettings edit = EditStore::load(url).value_or(EditSettings());
        const EditSettings before = edit;
        PhotoMeta m = core_calls::catalogueModel(m_).meta(url);
        // Matching rules work on the same edit and marks in list order, so where two set the same
        // value the later one wins.
        for (const ImportRule* r : matching) applyRule(*r, facts, edit, m, sources);
        // Only a changed edit is written, so a damaged one is not replaced by the defaults.
        if (edit != before) EditStore::save(edit, url);
        marks.emplace_back(key, std::move(m));
        marked.push_back(url);
        // Compared with the defaults, not with `before`: a photo that already had an edit, such as
        // the import's preset, counts as edited even if the rules changed only its marks.
        if (!(edit == EditSettings())) {
            UrlSet edited = core_calls::editedURLs(m_);
            edited.insert(url);
            core_calls::setEditedURLs(m_, std::move(edited));
        }
        // The open photo's settings live in the model too, so they are replaced there as well. The
        // first commit closes whatever change was pending, and the second makes the rules' change
        // a step of its own.
        if (core_calls::currentURL(m_) == url && edit != before) {
            core_calls::editModel(m_).commit();
            core_calls::setSettings(m_, edit);
            core_calls::editModel(m_).commit();
        }
        ++count;
    }
    if (count > 0) {
        // One library step, so the marks the rules gave can be undone like any other.
        core_calls::catalogueModel(m_).recordLibrary("Import Rules", [&](CatalogueEdit& e) {
            for (auto& [key, m] : marks) e.setMeta(key, m);
        });
        // Raw files carry their marks beside them too, as every other marking does.
        for (const QUrl& url : marked) Sidecars::write(url, core_calls::catalogueModel(m_).meta(url));
        core_calls::photosModel(m_).refreshStripThumbs(urls);
    }
    return count;
}

void ImportModel::saveImportRules() { ImportRuleStore::save(core_calls::importModel(m_).importRules()); }

}  // namespace k58
