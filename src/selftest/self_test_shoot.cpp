// The shooting-workflow group: so far photos that moved and folders that got a new name, with
// their edits, marks and collections following them, and edits kept next to photos; import
// rules, client picks and delivery.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/edit_store.h"
#include "edit/prefs.h"
#include "export/client_delivery.h"
#include "export/export_preset.h"
#include "import/import_rules.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_source.h"
#include "library/library_undo.h"
#include "library/relink.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// Moves, renames, imports and delivers small test photos in work folders, and checks that edits,
// marks and collections end up where they should. The photos enter the catalogue by opening their
// folder, and the tests wait for the key to be known before they build on it, since the folder is
// read in the background. The relink test goes from a move found by itself, to a folder located by
// hand, to edits kept beside photos. The client test takes its picks from the list on show through
// to a zipped delivery. The last function runs these among the other shoot groups and brings the
// first photo back.
QUrl urlOfShoot(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

// A path that can't be looked at counts as not there, and no exception is thrown.
bool presentShoot(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The catalogue's form of a folder path: a temporary folder's "/private" prefix dropped.
std::string normalised(const std::string& path) {
    // Dropping 8 characters removes "/private" and keeps the next slash: "/private/tmp/x" becomes
    // "/tmp/x". Other paths come back as they are, so both forms of one temporary folder compare
    // equal.
    for (const char* p : {"/private/tmp/", "/private/var/", "/private/etc/"})
        if (path.rfind(p, 0) == 0) return path.substr(8);
    return path;
}

// True once the catalogue has a record under this key; the tests poll it to see that an opened
// folder has been read.
bool knows(const ModelState& m, const std::string& key) {
    return core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& d) { return d.known.count(key) > 0; });
}

}  // namespace

Task SelfTest::relinkTests(ModelState& m) {
    std::error_code ec;
    const fs::path root = workFolder("relink");
    // Only the first folder is made here. "Shoot B" and "Renamed C" come into being by renaming,
    // so nothing at those paths exists before the move.
    const fs::path a = root / "Shoot A", b = root / "Shoot B", c = root / "Shoot C", renamed = root / "Renamed C";
    fs::create_directories(a, ec);
    // The photos differ in capture time and in the number passed, so that a moved one can be told
    // from its neighbour.
    writeTestPhoto(a / "photo1.jpg", "2026:11:30 10:00:01", 1);
    writeTestPhoto(a / "photo2.jpg", "2026:11:30 10:00:02", 2);
    const QUrl a1 = urlOfShoot(a / "photo1.jpg"), b1 = urlOfShoot(b / "photo1.jpg");
    const QUrl c3 = urlOfShoot(c / "photo3.jpg"), r3 = urlOfShoot(renamed / "photo3.jpg");
    const std::string keyA1 = LibraryStore::key(a1), keyB1 = LibraryStore::key(b1);
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(a.string()));
    // The photo must be on record at its old place before the folder moves, or there would be
    // nothing to recognise it by.
    co_await waitFor(15, [&] { return knows(m, keyA1); });
    EditSettings brighter;
    brighter.exposure = 1.0;
    EditStore::save(brighter, a1);
    core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) {
        PhotoMeta marks;
        marks.rating = 4;
        marks.flag = 1;
        marks.keywords = {"moved"};
        e.setMeta(keyA1, marks);
        e.setCollection("Relink test", {keyA1});
    });
    core_calls::catalogueModel(m).catalogue().flush();
    fs::rename(a, b, ec);
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(b.string()));
    // The edit file at the new place is the sign that the move was noticed. It was saved for the
    // old address alone, so it can be there only if it was carried over.
    const bool followed = co_await waitFor(15, [&] { return presentShoot(EditStore::file(b1)); });
    {
        auto edit = followed ? EditStore::load(b1) : std::nullopt;
        check(edit && edit->exposure == 1.0, "a moved photo is recognised and its edit follows it");
    }
    {
        const PhotoMeta marks = core_calls::catalogueModel(m).meta(b1);
        // The list is copied out, because the data is lent only for the length of the read. An
        // empty optional means no such collection, which differs from a collection with nothing in
        // it.
        auto collection = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
            auto it = d.collections.find("Relink test");
            if (it == d.collections.end()) return std::nullopt;
            return it->second;
        });
        // The collection must hold the new key and nothing else: the old key is replaced, not kept
        // beside it.
        check(marks.rating == 4 && marks.flag == 1 && marks.keywords == std::vector<std::string>{"moved"} &&
                  collection && *collection == std::vector<std::string>{keyB1},
              "…with its stars, flag, keywords and collections");
    }
    // The record and the edit must have been moved, not copied, or the photo would be known twice.
    check(!knows(m, keyA1) && !presentShoot(EditStore::file(a1)), "…and nothing is left at the old place");

    fs::create_directories(c, ec);
    writeTestPhoto(c / "photo3.jpg", "2026:11:30 10:00:03", 3);
    const std::string keyC3 = LibraryStore::key(c3);
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(c.string()));
    co_await waitFor(15, [&] { return knows(m, keyC3); });
    EditStore::save(brighter, c3);
    // Cut from the key, not from the path, so the folder has the catalogue's own spelling: a key
    // ending in "/Shoot C/photo3.jpg" gives the folder ending in "/Shoot C".
    const std::string oldFolder = keyC3.substr(0, keyC3.rfind('/'));
    // This time the new folder is not opened, so the photo stays missing until it is located by
    // hand below.
    fs::rename(c, renamed, ec);
    {
        auto missing = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) { return Relink::missingFolders(d); });
        bool listed = std::any_of(missing.begin(), missing.end(), [&](const Relink::MissingFolder& f) {
            // One photo of this folder was given an edit, hence the count of 1. Both paths are
            // normalised, as either may have the "/private" prefix.
            return normalised(f.path) == normalised(oldFolder) && f.edited == 1;
        });
        check(listed, "a missing folder is listed, with how many photos were edited");
    }
    {
        const std::string chosen = renamed.string();
        std::vector<KeyMove> pairs;
        // The pairs are worked out and the catalogue changed in one commit, and the list is taken
        // out for the check: one photo in the folder makes one pair. The chosen folder must also
        // be among the recent ones.
        core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) { pairs = Relink::locatePairs(e, oldFolder, chosen); });
        core_calls::catalogueModel(m).catalogue().flush();
        auto recent = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) { return d.recentFolders; });
        bool remembered = std::any_of(recent.begin(), recent.end(),
                                      [&](const std::string& f) { return normalised(f) == normalised(chosen); });
        check(pairs.size() == 1 && presentShoot(EditStore::file(r3)) && remembered,
              "locating a missing folder reconnects its photos (" + std::to_string(pairs.size()) + ")");
    }
    Prefs::shared().set("edits.nextToPhotos", true);
    EditSettings contrasty;
    // A contrast of 30 tells this edit from the earlier one, which changed the exposure.
    contrasty.contrast = 30;
    EditStore::save(contrasty, r3);
    check(presentShoot(EditSidecar::file(r3)), "with “Keep edits next to photos”, each edit also goes beside its photo");
    // With the stored edit gone, a contrast of 30 can come back only from the file beside the
    // photo.
    fs::remove(EditStore::file(r3), ec);
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(renamed.string()));
    const bool picked = co_await waitFor(10, [&] {
        auto edit = EditStore::load(r3);
        return edit && edit->contrast == 30;
    });
    check(picked, "an edit next to a photo is picked up when its folder is opened");
    // Switched off again, or the edits saved by the groups after this one would also be written
    // beside their photos.
    Prefs::shared().set("edits.nextToPhotos", false);
}

Task SelfTest::rulesAndClientTests(ModelState& m) {
    std::error_code ec;
    const fs::path root = workFolder("client");
    const char* names[] = {"IMG_0101.jpg", "IMG_0102.jpg", "IMG_0103.jpg"};
    // Gives 09:00:00, 09:01:00 and 09:02:00, with the numbers 4 to 6, clear of the 1 to 3 used by
    // the relink test.
    for (int i = 0; i < 3; ++i)
        writeTestPhoto(root / names[i], "2026:11:29 09:0" + std::to_string(i) + ":00", i + 4);
    const QUrl p1 = urlOfShoot(root / names[0]);
    const std::string keyP1 = LibraryStore::key(p1);
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(root.string()));
    co_await waitFor(15, [&] { return knows(m, keyP1); });
    // A copy of the user's own rules, which the test pair replaces until they are put back below.
    const std::vector<ImportRule> users = import_calls::importRules(m);
    ImportRule first, second;
    first.camera = "TEST";
    first.isoMin = 400;
    first.noiseReduction = 40;
    first.keywords = {"rule-kw"};
    first.rating = 2;
    // This rule is meant not to match. If it were applied as well, the noise reduction could come
    // out as 90 and not 40.
    second.camera = "Canon";
    second.noiseReduction = 90;
    import_calls::setImportRules(m, {first, second});
    // Applied to one photo, so one change is expected.
    const int changed = import_calls::applyImportRules(m, {p1});
    {
        auto edit = EditStore::load(p1);
        const PhotoMeta marks = core_calls::catalogueModel(m).meta(p1);
        check(changed == 1 && edit && edit->noiseReduction == 40 &&
                  marks.keywords == std::vector<std::string>{"rule-kw"} && marks.rating == 2,
              "import rules give starting edits by camera and ISO (and only the rules that match)");
    }
    {
        const std::string summary = first.summary({}, {});
        check(summary.find("ISO 400 and up") != std::string::npos && summary.find("noise reduction 40") != std::string::npos,
              "a rule reads as a sentence: " + summary);
    }
    import_calls::setImportRules(m, users);
    // Three cases in one list: a full name, a name in lower case with no extension, and one that
    // is not on show. Two are found, and the third is reported as it was written.
    const std::string list = "IMG_0101.jpg\nimg_0103\nnot-here.jpg\n";
    std::vector<QUrl> shown;
    for (const PhotoItem& p : core_calls::photos(m)) shown.push_back(p.url);
    const PickMatch picks = matchPicks(list, shown);
    check(picks.found.size() == 2 && picks.missing == std::vector<std::string>{"not-here.jpg"},
          "client picks are matched by file name (with or without the extension)");
    export_calls::pasteClientPicks(m, list);
    {
        auto collection = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
            // Found by the start of its name, so whatever follows "Client picks" doesn't matter.
            for (const auto& [name, keys] : d.collections)
                if (name.rfind("Client picks", 0) == 0) return keys;
            return std::nullopt;
        });
        // Holds for an empty list too, so the check also asks for a collection of two.
        bool flagged = std::all_of(picks.found.begin(), picks.found.end(), [&](const QUrl& u) { return core_calls::catalogueModel(m).meta(u).flag == 1; });
        check(collection && collection->size() == 2 && flagged, "pasting client picks flags them and collects them");
    }
    const auto& presets = export_calls::exportPresets(m);
    if (presets.empty()) co_return;
    const ExportPreset* chosen = &presets.front();
    // Prefers a preset with a single JPEG output, because the delivery is judged by counting .jpg
    // files. Without one, the first preset is used.
    for (const ExportPreset& p : presets)
        if (p.outputs.size() == 1 && p.outputs.front().options.format == ExportFormat::jpeg) {
            chosen = &p;
            break;
        }
    // Cleared so that the wait below ends on this delivery and not on an earlier one.
    export_calls::setLastDelivery(m, std::nullopt);
    export_calls::deliver(m, picks.found, *chosen, "Test Client", "Hi, here are your {count} photos.", true, root);
    if (!co_await waitFor(60, [&m] { return export_calls::lastDelivery(m).has_value(); }) || !export_calls::lastDelivery(m)) {
        check(false, "Deliver finishes");
        co_return;
    }
    const fs::path delivered = export_calls::lastDelivery(m)->toLocalFile().toStdString();
    // The folder is announced when its files are in; the zip of it is made after, off the
    // main thread.
    const fs::path zip = delivered.string() + ".zip";
    co_await waitFor(30, [&zip] { return presentShoot(zip); });
    int jpegs = 0;
    // Counts the .jpg files at the top of the folder. If the folder can't be read the count stays
    // 0 and the check fails.
    for (const auto& e : fs::directory_iterator(delivered, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) ++jpegs;
    }
    std::string note;
    {
        // Read as raw bytes, so the note must match to the last character, with {count} replaced
        // by 2. A missing note reads as empty text.
        std::ifstream in(delivered / "Delivery note.txt", std::ios::binary);
        note.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    check(jpegs >= 2 && note == "Hi, here are your 2 photos." && presentShoot(zip),
          "Deliver exports the picks, writes the note and zips the folder");
}

Task SelfTest::shootWorkflow(ModelState& m) {
    std::optional<QUrl> photo;
    // The photo named by --open comes before the current one. Its address is copied now, because
    // the groups below change what is open.
    if (auto open = value("--open")) photo = QUrl::fromLocalFile(QString::fromStdString(*open));
    else if (auto current = core_calls::currentURL(m)) photo = *current;
    if (!photo) {
        check(false, "shoot: a photo is open");
        co_return;
    }
    co_await paletteAndCameraTests(m);
    chartTests(m);
    co_await relinkTests(m);
    co_await rulesAndClientTests(m);
    // The sub-groups open folders of their own: the photo under test comes back.
    core_calls::photosModel(m).open({*photo});
    // Waits for the proxy as well as the photo, so that the portrait, look and print tests start
    // on a picture that is ready.
    co_await waitFor(30, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m) && core_calls::proxy(m); });
    portraitTests(m);
    co_await lookToolsTests(m);
    co_await printTests(m);
}

}  // namespace k58
