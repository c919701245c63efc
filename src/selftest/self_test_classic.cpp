// The classic checks the driver makes itself: edit history and saved looks; paste, sync and
// the square crop; a raw photo's histogram, automatic light and white balance and rotation;
// subject masks, film character, match and calibration.
#include <algorithm>
#include <cmath>

#include <QUrl>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/histogram.h"
#include "export/export_job.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_current_index.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"
#include "model/snapshots_calls.h"
#include "model/export_calls.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

// Drives the model through the steps a user would take and checks the state after them. The four
// parts run in a fixed order and hand state on: the look left selected by the first is copied and
// synced in the second, the third clears the edit, and the fourth picks its own looks. Commits
// around the changes make them separate steps in the history, and background work is awaited with
// a limit before its result is read.
long rounded(double v) { return std::lround(v); }

// The cropped frame in whole pixels.
std::pair<long, long> croppedSize(const ModelState& m) {
    // The crop rectangle is held as fractions of the frame: on a 6000 × 4000 frame, a rectangle
    // 0.5 wide and 0.75 high gives 3000 × 3000.
    return {rounded(core_calls::frameSize(m).width * core_calls::settings(m).crop.rect.size.width),
            rounded(core_calls::frameSize(m).height * core_calls::settings(m).crop.rect.size.height)};
}

// Edit history, the stored edit and saved looks.
Task historyAndLooks(ModelState& m) {
    using T = SelfTest;
    // Read before any change, so a render that finishes during the undo and redo steps below still
    // counts.
    const int baseline = core_calls::renderCount(m);
    core_calls::editModel(m).commit();
    SelfTest::change(m, [](EditSettings& s) { s.exposure = 1.0; });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).commit();
    SelfTest::change(m, [](EditSettings& s) { s.lookID = "nocturne-cine"; });
    core_calls::editModel(m).commit();
    T::check(core_calls::undoStack(m).size() > 1, "edits recorded in history");
    // One undo has to take away the look and leave the exposure at 1, which relies on the commit
    // between the two changes.
    core_calls::editModel(m).undo();
    T::check(!core_calls::settings(m).lookID && core_calls::settings(m).exposure == 1.0, "undo restores the previous step");
    core_calls::editModel(m).redo();
    T::check(core_calls::settings(m).lookID == "nocturne-cine", "redo");
    T::check(co_await T::waitFor(30, [&m, baseline] { return core_calls::renderCount(m) > baseline; }),
             "preview re-renders after an edit");
    if (auto url = core_calls::currentURL(m)) {
        // Reads the store rather than the model, and after the redo, so the look must have been
        // written by then.
        auto stored = EditStore::load(*url);
        T::check(stored && stored->lookID == "nocturne-cine", "edit saved for this photo");
    }
    core_calls::editModel(m).commit();
    // These adjustments lie outside the look, so saving has to bake them in: the check below wants
    // the new look selected and warmth and fade back at 0, or they would count twice.
    SelfTest::change(m, [](EditSettings& s) {
        s.warmth = 40;
        s.fade = 30;
        s.gradeShadows.hue = 200;
        s.gradeShadows.sat = 40;
    });
    core_calls::editModel(m).commit();
    const std::size_t before = core_calls::looksModel(m).looks().size();
    core_calls::looksModel(m).saveLook("Test Look");
    T::check(core_calls::looksModel(m).looks().size() == before + 1 && core_calls::looksModel(m).looks().back().isMine, "Save as look adds to My Looks");
    {
        // An empty list leaves this without a value instead of calling back() on nothing.
        std::optional<std::string> last;
        if (!core_calls::looksModel(m).looks().empty()) last = core_calls::looksModel(m).looks().back().id;
        T::check(core_calls::settings(m).lookID == last && core_calls::settings(m).warmth == 0 && core_calls::settings(m).fade == 0,
                 "new look selected, shaping baked in");
    }
    {
        // Asks the library anew, not the model's list, so the look must have reached storage.
        auto mine = LookLibrary::mine();
        T::check(std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.name == "Test Look"; }),
                 "saved look reloads from disk");
    }
    if (auto cube = T::value("--cube")) {
        core_calls::looksModel(m).importCubes({std::filesystem::path(*cube)});
        bool ok = !core_calls::looksModel(m).looks().empty() && core_calls::looksModel(m).looks().back().isMine && core_calls::settings(m).lookID == core_calls::looksModel(m).looks().back().id;
        T::check(ok, "import .cube adds and selects it");
    }
    LooksOutChecks::addToLightroom(m);
}

// Paste, sync and the square crop.
Task pasteSyncAndCrop(ModelState& m) {
    using T = SelfTest;
    core_calls::editModel(m).commit();
    // One value that paste must carry and one it must leave out: the next photo has to end with an
    // exposure of 0.4 and an angle of 0.
    SelfTest::change(m, [](EditSettings& s) {
        s.exposure = 0.4;
        s.crop.angle = 2.0;
    });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).copyEdit(everythingButCrop());
    // A copy, because settings(m) follows the current photo and the next steps switch to another.
    const EditSettings copied = core_calls::settings(m);
    if (core_calls::photos(m).size() >= 2) {
        // Wraps round at the end: with three photos, index 2 leads to (2 + 1) % 3 = 0. With no
        // current photo it goes to 1.
        int next = int((core_calls::currentIndex(m).value_or(0) + 1) % int(core_calls::photos(m).size()));
        core_calls::photosModel(m).select(next);
        T::check(co_await T::waitFor(30, [&m] { return !core_calls::isLoading(m) && core_calls::hasPhoto(m); }), "switch photo");
        core_calls::editModel(m).pasteEdit(std::nullopt);
        T::check(core_calls::settings(m).lookID == copied.lookID && core_calls::settings(m).exposure == 0.4 && core_calls::settings(m).crop.angle == 0,
                 "paste edit (everything but the crop)");
        UrlSet all;
        for (const PhotoItem& p : core_calls::photos(m)) all.insert(p.url);
        core_calls::setSelection(m, all);
        core_calls::editModel(m).sync(everythingButCrop());
        std::vector<QUrl> others;
        for (const PhotoItem& p : core_calls::photos(m))
            if (p.url != core_calls::currentURL(m)) others.push_back(p.url);
        // A photo without a stored edit counts as having no look, so it fails here as long as the
        // copied edit has one. The current photo is left out, since the sync starts from it.
        bool synced = std::all_of(others.begin(), others.end(), [&](const QUrl& u) {
            auto stored = EditStore::load(u);
            return (stored ? stored->lookID : std::nullopt) == copied.lookID;
        });
        T::check(synced, "sync to " + std::to_string(others.size()) + " selected photos");
    }
    {
        std::vector<QUrl> urls;
        for (const PhotoItem& p : core_calls::photos(m)) urls.push_back(p.url);
        const std::filesystem::path out = T::outputFolder();
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        ExportOptions options;
        options.format = ExportFormat::jpeg;
        options.colorSpace = ExportColorSpace::sRGB;
        options.longEdge = 1200;
        options.quality = 0.92;
        options.suffix = " – test";
        options.videoCodec = VideoCodec::prores422;
        export_calls::exportPhotos(m, urls, options, out);
        // all_of is true for an empty list, so there must also be a job; otherwise the wait could
        // end before the export had begun.
        auto idle = [&m] {
            const auto& jobs = export_calls::exportJobs(m);
            return !jobs.empty() &&
                   std::all_of(jobs.begin(), jobs.end(), [](const ExportJob& j) { return j.finished; });
        };
        T::check(co_await T::waitFor(120, idle), "batch export finishes (in the background queue)");
        int written = 0;
        // Must match the suffix and format set above. Other files with this ending already in the
        // folder would be counted too, so it has to start without them.
        const std::string ending = " – test.jpg";
        for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
            const std::string name = entry.path().filename().string();
            // The length is tested first because the subtraction is unsigned and would wrap round
            // for a shorter name.
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                ++written;
        }
        T::check(written == int(urls.size()), "batch export wrote " + std::to_string(urls.size()) + " files");
    }
    // The ratio is set between two toggles that form a pair, so the crop tool ends in the state it
    // had before.
    core_calls::renderModel(m).toggleCrop();
    core_calls::editModel(m).setCropRatio(CropRatio::square);
    auto [w, h] = croppedSize(m);
    T::check(std::abs(w - h) <= 2, "1:1 crop gives a square (" + std::to_string(w) + "×" + std::to_string(h) + ")");
    core_calls::renderModel(m).toggleCrop();
}

// A raw photo: histogram, automatic light and white balance, and a quarter turn.
Task rawPhoto(ModelState& m) {
    using T = SelfTest;
    // Takes the first raw photo and stops. With none in the list the loop changes nothing, and the
    // checks below run on the photo already open.
    for (std::size_t i = 0; i < core_calls::photos(m).size(); ++i) {
        if (!Decoding::isRAW(core_calls::photos(m)[i].url)) continue;
        if (core_calls::currentIndex(m) != int(i)) {
            core_calls::photosModel(m).select(int(i));
            co_await T::waitFor(30, [&m] { return !core_calls::isLoading(m) && core_calls::hasPhoto(m); });
        }
        break;
    }
    core_calls::editModel(m).commit();
    // Starting from default settings ties the values checked below to the automatic steps rather
    // than to edits left by the earlier parts.
    core_calls::setSettings(m, EditSettings());
    core_calls::editModel(m).commit();
    T::check(co_await T::waitFor(30, [&m] { return core_calls::histogram(m).has_value(); }), "histogram computed");
    core_calls::editModel(m).autoLight();
    {
        const EditSettings& s = core_calls::settings(m);
        T::check(s.exposure != 0 || s.highlights != 0 || s.shadows != 0,
                 "Auto light sets a starting point (" + T::shortest(s.exposure) + " EV, hi " + T::shortest(s.highlights) +
                     ", sh " + T::shortest(s.shadows) + ")");
    }
    core_calls::editModel(m).autoWhiteBalance();
    {
        const EditSettings& s = core_calls::settings(m);
        // Only the range is checked; 0 passes, as a neutral photo may need no shift.
        T::check(std::abs(s.temp) <= 100 && std::abs(s.tint) <= 100,
                 "Auto white balance (temp " + T::shortest(s.temp) + ", tint " + T::shortest(s.tint) + ")");
    }
    auto [w0, h0] = croppedSize(m);
    // A quarter turn exchanges the sides: 6000 × 4000 must become 4000 × 6000, give or take 2
    // pixels for rounding. The opposite turn below brings the frame back.
    core_calls::editModel(m).rotate(1);
    auto [w1, h1] = croppedSize(m);
    T::check(std::abs(w0 - h1) <= 2 && std::abs(h0 - w1) <= 2,
             "rotate swaps the frame (" + std::to_string(w1) + "×" + std::to_string(h1) + ")");
    core_calls::editModel(m).rotate(-1);
}

// Subject masks for looks aimed at the background and for glow protection, film character,
// film colour and print, and (given the photos) matching and calibrating.
Task masksAndFilm(ModelState& m) {
    using T = SelfTest;
    // Not loading is also true before a search has begun, so the mask itself must be there too.
    auto maskReady = [&m] { return !masks_calls::maskLoading(m) && masks_calls::subjectMask(m) != nullptr; };
    core_calls::editModel(m).commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.lookID = "nocturne-cine";
        s.lookTarget = LookTarget::background;
    });
    core_calls::editModel(m).commit();
    T::check(co_await T::waitFor(20, maskReady), "subject found for a background-only look");
    core_calls::editModel(m).commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.lookID = std::nullopt;
        s.lookTarget = LookTarget::all;
    });
    core_calls::editModel(m).commit();
    if (auto ref = T::value("--ref")) {
        const std::size_t before = core_calls::looksModel(m).looks().size();
        core_calls::matchModel(m).startMatch(QUrl::fromLocalFile(QString::fromStdString(*ref)));
        // Matching opens a session on the photo; saving it as a look is the user's next step.
        bool made = co_await T::waitFor(30, [&m] { return !core_calls::looksModel(m).matching(); });
        // Passing true keeps the result as a look. The session is tested first, because the end of
        // matching alone does not show that one was opened.
        if (made && snapshots_calls::matchSessionOpen(m)) core_calls::matchModel(m).finishMatch(true);
        made = made && core_calls::looksModel(m).looks().size() == before + 1;
        T::check(made, "Match a photo makes a look");
        if (!core_calls::looksModel(m).looks().empty()) {
            // A copy, since updating the look below may change the list entry that a reference
            // would point to.
            const Look matched = core_calls::looksModel(m).looks().back();
            // rfind from position 0 can match only at the start, so this is a prefix test.
            T::check(matched.name.rfind("Match", 0) == 0 && core_calls::settings(m).lookID == matched.id, "matched look applied");
            core_calls::looksModel(m).editLook(matched);
            T::check(core_calls::looksModel(m).editingLook().has_value() && core_calls::look(m, core_calls::settings(m).lookID).has_value(), "Edit look reopens it");
            core_calls::editModel(m).commit();
            SelfTest::change(m, [](EditSettings& s) {
                s.strength = 70;
                s.warmth = 30;
            });
            core_calls::editModel(m).commit();
            core_calls::looksModel(m).finishEditingLook(true);
            // Stays false if editing has not ended, the id is not found or no recipe can be read;
            // otherwise the warmth of 30 set above must come back.
            bool saved = false;
            if (!core_calls::looksModel(m).editingLook())
                for (const Look& l : core_calls::looksModel(m).looks())
                    if (l.id == matched.id)
                        if (const auto editable = LookLibrary::editable(l)) saved = editable->second.warmth == 30;
            T::check(saved, "Update look saves the new recipe");
        }
    }
    core_calls::looksModel(m).selectLook(std::string("tungsten-800"));
    {
        const EditSettings& s = core_calls::settings(m);
        T::check(s.grainType == GrainType::particle && s.halationProtect && s.dye == DyeResponse::negative &&
                     s.halationHue == 80,
                 "choosing a look applies its film character");
    }
    T::check(co_await T::waitFor(20, maskReady), "subject found for glow protection");
    core_calls::editModel(m).commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.dissolve = 40;
        s.colorUnity = 60;
        s.paper = Paper::matte;
        s.paperTone = 40;
    });
    core_calls::editModel(m).commit();
    // Read after the commit with no wait in between, so a render already counted does not satisfy
    // the check; one more has to finish.
    const int renders = core_calls::renderCount(m);
    T::check(co_await T::waitFor(10, [&m, renders] { return core_calls::renderCount(m) > renders; }),
             "film colour, print and dissolve render");
    if (auto scan = T::value("--scan")) {
        const std::size_t before = core_calls::looksModel(m).looks().size();
        core_calls::matchModel(m).calibrate(QUrl::fromLocalFile(QString::fromStdString(*scan)));
        // The flag alone would not tell a failed calibration from a good one, so the list must
        // also be exactly one longer.
        T::check(co_await T::waitFor(30, [&m, before] { return !core_calls::looksModel(m).calibrating() && core_calls::looksModel(m).looks().size() == before + 1; }),
                 "calibrating from a film scan makes a look");
        bool ok = !core_calls::looksModel(m).looks().empty() && core_calls::looksModel(m).looks().back().name.rfind("Film – ", 0) == 0 &&
                  core_calls::settings(m).lookID == core_calls::looksModel(m).looks().back().id;
        T::check(ok, "calibrated look applied");
    }
}

}  // namespace

Task SelfTest::classic(ModelState& model) {
    // Each part is awaited to its end before the next begins, as they share the model's current
    // photo, selection and edit.
    co_await historyAndLooks(model);
    co_await pasteSyncAndCrop(model);
    co_await rawPhoto(model);
    co_await masksAndFilm(model);
}

}  // namespace k58
