// Client picks pasted back from a web gallery, and deliveries: the photos exported with one
// preset into a dated folder for the client, then the note, the zip and the report.
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/catalogue_model.h"
#include "model/export_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "export/client_delivery.h"
#include "platform/file_url.h"
#include "platform/zip_folder.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/photo_library.h"
#include "platform/error.h"
#include "platform/files.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Tests and scripted runs leave the user's clipboard and file manager alone.
bool supportRun() {
    const char* env = std::getenv("QUILLFERN_SUPPORT");
    // A variable that is set but empty counts as not set.
    return env && *env;
}

QClipboard* clipboardIfAny() {
    // The clipboard belongs to the GUI application, so a run with only a QCoreApplication, or with
    // none, gets null and callers must test for it.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

}  // namespace

// Matches the pasted names against the photos now listed, flags those found, gathers them in a
// collection and opens it. Blank text or no match ends in a toast, before the catalogue is
// touched.
void ExportModel::pasteClientPicks(const std::optional<std::string>& given) {
    std::string text;
    // Given text wins even when it is blank; the clipboard is read only when none was given, and
    // is cut to maxPickText before it is converted.
    if (given) text = *given;
    else if (QClipboard* clip = clipboardIfAny()) text = clip->text().left(int(maxPickText)).toStdString();
    if (blank(text)) {
        core_calls::showToast(m_, "Copy the client's picks first (from the web gallery's \u201CCopy my picks\u201D)");
        return;
    }
    std::vector<QUrl> shown;
    shown.reserve(core_calls::photos(m_).size());
    for (const PhotoItem& p : core_calls::photos(m_)) shown.push_back(p.url);
    const PickMatch match = matchPicks(text, shown);
    const std::optional<std::string> title = library_model_calls::librarySource(m_) ? std::optional(library_model_calls::librarySource(m_)->title()) : std::nullopt;
    if (match.found.empty()) {
        core_calls::showToast(m_, "None of those names are in \u201C" + title.value_or("this folder") + "\u201D");
        return;
    }
    const std::string name = "Client picks \u2013 " + title.value_or("shoot");
    std::vector<std::string> keys;
    for (const QUrl& url : match.found) keys.push_back(LibraryStore::key(url));
    // The flags and the collection go into one recorded change, under one name.
    core_calls::catalogueModel(m_).recordLibrary("Client picks", [&](CatalogueEdit& e) {
        for (const std::string& key : keys) {
            // Edits a copy of the photo's present metadata, so its other fields survive. Flag 1 is
            // also what deliveryTargets() looks for.
            PhotoMeta m = e.meta(key);
            m.flag = 1;
            e.setMeta(key, std::move(m));
        }
        e.setCollection(name, keys);
    });
    // Runs after the change is recorded, because it reads the metadata back from the catalogue and
    // must find the new flag there.
    for (const QUrl& url : match.found) Sidecars::write(url, core_calls::catalogueModel(m_).meta(url));
    core_calls::exportModel(m_).setLastClientPicks(name);
    core_calls::showToast(m_, picksToast(match.found.size(), match.missing));
    // Comes last: the matching and the title above both used the source that was open until now.
    core_calls::catalogueModel(m_).openSource(LibrarySource::collection(name));
}

std::vector<QUrl> ExportModel::deliveryTargets() const {
    std::vector<QUrl> out;
    // A single selected photo does not count as a choice: with one selected and five flagged, the
    // five flagged are delivered; with two selected, just those two, flagged or not. Either way
    // they keep the order of the list.
    const bool selected = core_calls::selection(m_).size() >= 2;
    for (const PhotoItem& p : core_calls::photos(m_))
        if (selected ? core_calls::selection(m_).count(p.url) != 0 : core_calls::catalogueModel(m_).meta(p.url).flag == 1) out.push_back(p.url);
    return out;
}

// Only starts the delivery. The note and the zip choice wait in pendingDeliveries_ under the job's
// id until finishDelivery() takes them up.
void ExportModel::deliver(const std::vector<QUrl>& urls, const ExportPreset& preset, const std::string& client,
                       const std::string& note, bool zip, const fs::path& to) {
    const fs::path folder = to / deliveryFolderName(client, QDate::currentDate(), QLocale());
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made fails the exports, which say so
    const std::string title = "Delivery to " + (client.empty() ? std::string("client") : client);
    // Without a job nothing is left pending.
    if (const auto job = enqueueExport(urls, preset.outputs, title, folder))
        pendingDeliveries_[*job] = PendingDelivery{folder, zip, note};
}

// Returns false for a job that is no delivery, and true once it has handled one, even if the zip
// is still being made.
bool ExportModel::finishDelivery(const ExportJob& job) {
    const auto it = pendingDeliveries_.find(job.id);
    if (it == pendingDeliveries_.end()) return false;
    // Copied before the erase, which would leave a reference into the entry dangling. With the
    // entry gone, a second call for the same job returns false.
    const PendingDelivery delivery = it->second;
    pendingDeliveries_.erase(it);
    const std::size_t count = job.outputs.size();
    const std::string note = filled(delivery.note, "{count}", std::to_string(count));
    // A note that cannot be written is only logged; the clipboard, the toast and the zip still
    // follow.
    try {
        writeFileAtomically(delivery.folder / "Delivery note.txt", note);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "K-58: the delivery note was not written: %s\n", e.what());
    }
    bool onClipboard = false;
    if (!supportRun())
        if (QClipboard* clip = clipboardIfAny()) {
            clip->clear();
            clip->setText(QString::fromStdString(note));
            onClipboard = true;
        }
    core_calls::exportModel(m_).setLastDelivery(urlOfPath(delivery.folder));
    const std::string toast = deliveryToast(count, onClipboard);
    // Shared by both endings, with and without a zip. It holds this, so the zip's completion
    // checks its model handle before calling it.
    auto report = [this, toast](const fs::path& shown, const std::string& zipError) {
        if (!supportRun() && revealFiles) revealFiles({shown});
        core_calls::showToast(m_, zipError.empty() ? toast : toast + " " + zipError);
    };
    if (!delivery.zip) {
        report(delivery.folder, {});
        return true;
    }
    // Zipping a large delivery takes a while: off the main thread, the window stays usable.
    ModelHandle self(m_);
    const fs::path folder = delivery.folder;
    core_calls::scheduler(m_).run<fs::path>(
        TaskPriority::userInitiated, [folder] { return zipFolder(folder); },
        [self, folder, report](TaskResult<fs::path> done) {
            if (!self) return;
            // On success the zip is revealed; on failure the folder is, with the error added to
            // the toast.
            if (done.value) report(*done.value, {});
            else report(folder, done.error);
        },
        "Couldn't make the zip.");
    return true;
}

}  // namespace k58
