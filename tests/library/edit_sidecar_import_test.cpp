/*
 * Checks that an import turns sidecars into stored edits just for photos that have none yet, and
 * returns the photos it filled. The import runs over one mixed list, then the store and a sidecar
 * are read back. Later steps build on what the first import saved, so their order matters.
 */
#include "library/edit_sidecar_import.h"

#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/edit_store.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace k58;

namespace edit_sidecar_import_test {
namespace {

using k58::test::urlOf;

EditSettings edited(double exposure) {
    EditSettings s;
    s.exposure = exposure;
    return s;
}

}  // namespace

TEST(EditSidecarImport, SidecarsGiveEditsOnlyToPhotosWithoutOne) {
    test::TempDir dir;
    const QUrl stored = urlOf(dir / "stored.ARW"), fresh = urlOf(dir / "fresh.ARW"), copy = urlOf(dir / "fresh.ARW", 1),
               partial = urlOf(dir / "partial.jpg"), none = urlOf(dir / "none.jpg");
    // The stored 0.5 and the sidecar's 2 differ, so the checks below can tell which of them was
    // kept.
    EditStore::save(edited(0.5), stored);
    writeFileAtomically(EditSidecar::file(stored), edited(2).json(true));
    writeFileAtomically(EditSidecar::file(fresh), edited(1).json(true));
    writeFileAtomically(EditSidecar::file(copy), edited(1.5).json(true));
    // Only two keys are given; the result must still equal edited(0.25), so keys left out have to
    // read as defaults.
    writeFileAtomically(EditSidecar::file(partial), "{\"exposure\": 0.25, \"filmOn\": false}");
    std::vector<QUrl> skipped;
    // Sidecars that must give no edit: default settings, an empty file, and JSON whose top level
    // is an array.
    for (std::string body : {EditSettings().json(true), std::string(), std::string("[1]")}) {
        skipped.push_back(urlOf(dir / ("skipped" + std::to_string(skipped.size()) + ".jpg")));
        writeFileAtomically(EditSidecar::file(skipped.back()), body);
    }

    std::vector<QUrl> shown = {stored, fresh, copy, partial, none};
    shown.insert(shown.end(), skipped.begin(), skipped.end());
    EXPECT_EQ(importEditSidecars(shown), (std::vector<QUrl>{fresh, copy, partial}));
    EXPECT_EQ(EditStore::load(stored), edited(0.5)) << "the stored edit wins";
    EXPECT_EQ(EditSidecar::read(stored), edited(2)) << "and its sidecar is left as it was";
    EXPECT_EQ(EditStore::load(fresh), edited(1));
    EXPECT_EQ(EditStore::load(copy), edited(1.5)) << "a copy takes its own numbered sidecar";
    EXPECT_EQ(EditStore::load(partial), edited(0.25));
    for (const QUrl& s : skipped) EXPECT_EQ(EditStore::load(s), std::nullopt);

    EXPECT_TRUE(importEditSidecars(shown).empty()) << "a second showing finds edits for all";
    const QUrl later = urlOf(dir / "later.ARW");
    writeFileAtomically(EditSidecar::file(later), edited(3).json(true));
    // The stop is requested before the call, so even a photo with a usable sidecar must stay
    // without an edit.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(importEditSidecars({later}, stop.get_token()).empty()) << "a stopped import takes nothing";
    EXPECT_EQ(EditStore::load(later), std::nullopt);
}
}  // namespace edit_sidecar_import_test
