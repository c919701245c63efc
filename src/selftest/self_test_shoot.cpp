// The shooting-workflow group: so far photos that moved and folders that got a new name, with
// their edits, marks and collections following them, and edits kept next to photos.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/edit_store.h"
#include "edit/prefs.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_source.h"
#include "library/library_undo.h"
#include "library/relink.h"
#include "model/app_model.h"
#include "platform/defaults_store.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

QUrl urlOf(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The catalogue's form of a folder path: a temporary folder's "/private" prefix dropped.
std::string normalised(const std::string& path) {
    for (const char* p : {"/private/tmp/", "/private/var/", "/private/etc/"})
        if (path.rfind(p, 0) == 0) return path.substr(8);
    return path;
}

bool knows(const AppModel& m, const std::string& key) {
    return m.catalogue().read([&](const LibraryData& d) { return d.known.count(key) > 0; });
}

}  // namespace

Task SelfTest::relinkTests(AppModel& m) {
    std::error_code ec;
    const fs::path root = workFolder("relink");
    const fs::path a = root / "Shoot A", b = root / "Shoot B", c = root / "Shoot C", renamed = root / "Renamed C";
    fs::create_directories(a, ec);
    writeTestPhoto(a / "photo1.jpg", "2026:11:30 10:00:01", 1);
    writeTestPhoto(a / "photo2.jpg", "2026:11:30 10:00:02", 2);
    const QUrl a1 = urlOf(a / "photo1.jpg"), b1 = urlOf(b / "photo1.jpg");
    const QUrl c3 = urlOf(c / "photo3.jpg"), r3 = urlOf(renamed / "photo3.jpg");
    const std::string keyA1 = LibraryStore::key(a1), keyB1 = LibraryStore::key(b1);
    m.openSource(LibrarySource::folder(a.string()));
    co_await waitFor(15, [&] { return knows(m, keyA1); });
    EditSettings brighter;
    brighter.exposure = 1.0;
    EditStore::save(brighter, a1);
    m.catalogue().commit([&](CatalogueEdit& e) {
        PhotoMeta marks;
        marks.rating = 4;
        marks.flag = 1;
        marks.keywords = {"moved"};
        e.setMeta(keyA1, marks);
        e.setCollection("Relink test", {keyA1});
    });
    m.catalogue().flush();
    fs::rename(a, b, ec);
    m.openSource(LibrarySource::folder(b.string()));
    const bool followed = co_await waitFor(15, [&] { return present(EditStore::file(b1)); });
    {
        auto edit = followed ? EditStore::load(b1) : std::nullopt;
        check(edit && edit->exposure == 1.0, "a moved photo is recognised and its edit follows it");
    }
    {
        const PhotoMeta marks = m.meta(b1);
        auto collection = m.catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
            auto it = d.collections.find("Relink test");
            if (it == d.collections.end()) return std::nullopt;
            return it->second;
        });
        check(marks.rating == 4 && marks.flag == 1 && marks.keywords == std::vector<std::string>{"moved"} &&
                  collection && *collection == std::vector<std::string>{keyB1},
              "…with its stars, flag, keywords and collections");
    }
    check(!knows(m, keyA1) && !present(EditStore::file(a1)), "…and nothing is left at the old place");

    fs::create_directories(c, ec);
    writeTestPhoto(c / "photo3.jpg", "2026:11:30 10:00:03", 3);
    const std::string keyC3 = LibraryStore::key(c3);
    m.openSource(LibrarySource::folder(c.string()));
    co_await waitFor(15, [&] { return knows(m, keyC3); });
    EditStore::save(brighter, c3);
    const std::string oldFolder = keyC3.substr(0, keyC3.rfind('/'));
    fs::rename(c, renamed, ec);
    {
        auto missing = m.catalogue().read([](const LibraryData& d) { return Relink::missingFolders(d); });
        bool listed = std::any_of(missing.begin(), missing.end(), [&](const Relink::MissingFolder& f) {
            return normalised(f.path) == normalised(oldFolder) && f.edited == 1;
        });
        check(listed, "a missing folder is listed, with how many photos were edited");
    }
    {
        const std::string chosen = renamed.string();
        std::vector<KeyMove> pairs;
        m.catalogue().commit([&](CatalogueEdit& e) { pairs = Relink::locatePairs(e, oldFolder, chosen); });
        m.catalogue().flush();
        auto recent = m.catalogue().read([](const LibraryData& d) { return d.recentFolders; });
        bool remembered = std::any_of(recent.begin(), recent.end(),
                                      [&](const std::string& f) { return normalised(f) == normalised(chosen); });
        check(pairs.size() == 1 && present(EditStore::file(r3)) && remembered,
              "locating a missing folder reconnects its photos (" + std::to_string(pairs.size()) + ")");
    }
    Prefs::shared().set("edits.nextToPhotos", true);
    EditSettings contrasty;
    contrasty.contrast = 30;
    EditStore::save(contrasty, r3);
    check(present(EditSidecar::file(r3)), "with “Keep edits next to photos”, each edit also goes beside its photo");
    fs::remove(EditStore::file(r3), ec);
    m.openSource(LibrarySource::folder(renamed.string()));
    const bool picked = co_await waitFor(10, [&] {
        auto edit = EditStore::load(r3);
        return edit && edit->contrast == 30;
    });
    check(picked, "an edit next to a photo is picked up when its folder is opened");
    Prefs::shared().set("edits.nextToPhotos", false);
}

Task SelfTest::shootWorkflow(AppModel& m) {
    std::optional<QUrl> photo;
    if (auto open = value("--open")) photo = QUrl::fromLocalFile(QString::fromStdString(*open));
    else if (auto current = m.currentURL()) photo = *current;
    if (!photo) {
        check(false, "shoot: a photo is open");
        co_return;
    }
    print("SKIP  shooting workflow: import rules and client picks, palette and camera browser, portrait, chart, look "
          "tools and print checks: not built yet");
    co_await relinkTests(m);
    // The sub-groups open folders of their own: the photo under test comes back.
    m.open({*photo});
    co_await waitFor(30, [&m] { return m.hasPhoto() && !m.isLoading() && m.proxy(); });
}

}  // namespace k58
