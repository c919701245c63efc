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
#include "export/export_job.h"
#include "looks/look_library.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"
#include "model/snapshots_model.h"
#include "model/export_calls.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

long rounded(double v) { return std::lround(v); }

// The cropped frame in whole pixels.
std::pair<long, long> croppedSize(const ModelState& m) {
    return {rounded(m.frameSize().width * m.settings().crop.rect.size.width),
            rounded(m.frameSize().height * m.settings().crop.rect.size.height)};
}

// Edit history, the stored edit and saved looks.
Task historyAndLooks(ModelState& m) {
    using T = SelfTest;
    const int baseline = m.renderCount();
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) { s.exposure = 1.0; });
    m.editModel().commit();
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) { s.lookID = "nocturne-cine"; });
    m.editModel().commit();
    T::check(m.undoStack().size() > 1, "edits recorded in history");
    m.editModel().undo();
    T::check(!m.settings().lookID && m.settings().exposure == 1.0, "undo restores the previous step");
    m.editModel().redo();
    T::check(m.settings().lookID == "nocturne-cine", "redo");
    T::check(co_await T::waitFor(30, [&m, baseline] { return m.renderCount() > baseline; }),
             "preview re-renders after an edit");
    if (auto url = m.currentURL()) {
        auto stored = EditStore::load(*url);
        T::check(stored && stored->lookID == "nocturne-cine", "edit saved for this photo");
    }
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.warmth = 40;
        s.fade = 30;
        s.gradeShadows.hue = 200;
        s.gradeShadows.sat = 40;
    });
    m.editModel().commit();
    const std::size_t before = m.looksModel().looks().size();
    m.looksModel().saveLook("Test Look");
    T::check(m.looksModel().looks().size() == before + 1 && m.looksModel().looks().back().isMine, "Save as look adds to My Looks");
    {
        std::optional<std::string> last;
        if (!m.looksModel().looks().empty()) last = m.looksModel().looks().back().id;
        T::check(m.settings().lookID == last && m.settings().warmth == 0 && m.settings().fade == 0,
                 "new look selected, shaping baked in");
    }
    {
        auto mine = LookLibrary::mine();
        T::check(std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.name == "Test Look"; }),
                 "saved look reloads from disk");
    }
    if (auto cube = T::value("--cube")) {
        m.looksModel().importCubes({std::filesystem::path(*cube)});
        bool ok = !m.looksModel().looks().empty() && m.looksModel().looks().back().isMine && m.settings().lookID == m.looksModel().looks().back().id;
        T::check(ok, "import .cube adds and selects it");
    }
    LooksOutChecks::addToLightroom(m);
}

// Paste, sync and the square crop.
Task pasteSyncAndCrop(ModelState& m) {
    using T = SelfTest;
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.exposure = 0.4;
        s.crop.angle = 2.0;
    });
    m.editModel().commit();
    m.editModel().copyEdit(everythingButCrop());
    const EditSettings copied = m.settings();
    if (m.photos().size() >= 2) {
        int next = int((m.currentIndex().value_or(0) + 1) % int(m.photos().size()));
        m.photosModel().select(next);
        T::check(co_await T::waitFor(30, [&m] { return !m.isLoading() && m.hasPhoto(); }), "switch photo");
        m.editModel().pasteEdit(std::nullopt);
        T::check(m.settings().lookID == copied.lookID && m.settings().exposure == 0.4 && m.settings().crop.angle == 0,
                 "paste edit (everything but the crop)");
        UrlSet all;
        for (const PhotoItem& p : m.photos()) all.insert(p.url);
        m.setSelection(all);
        m.editModel().sync(everythingButCrop());
        std::vector<QUrl> others;
        for (const PhotoItem& p : m.photos())
            if (p.url != m.currentURL()) others.push_back(p.url);
        bool synced = std::all_of(others.begin(), others.end(), [&](const QUrl& u) {
            auto stored = EditStore::load(u);
            return (stored ? stored->lookID : std::nullopt) == copied.lookID;
        });
        T::check(synced, "sync to " + std::to_string(others.size()) + " selected photos");
    }
    {
        std::vector<QUrl> urls;
        for (const PhotoItem& p : m.photos()) urls.push_back(p.url);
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
        auto idle = [&m] {
            const auto& jobs = export_calls::exportJobs(m);
            return !jobs.empty() &&
                   std::all_of(jobs.begin(), jobs.end(), [](const ExportJob& j) { return j.finished; });
        };
        T::check(co_await T::waitFor(120, idle), "batch export finishes (in the background queue)");
        int written = 0;
        const std::string ending = " – test.jpg";
        for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                ++written;
        }
        T::check(written == int(urls.size()), "batch export wrote " + std::to_string(urls.size()) + " files");
    }
    m.renderModel().toggleCrop();
    m.editModel().setCropRatio(CropRatio::square);
    auto [w, h] = croppedSize(m);
    T::check(std::abs(w - h) <= 2, "1:1 crop gives a square (" + std::to_string(w) + "×" + std::to_string(h) + ")");
    m.renderModel().toggleCrop();
}

// A raw photo: histogram, automatic light and white balance, and a quarter turn.
Task rawPhoto(ModelState& m) {
    using T = SelfTest;
    for (std::size_t i = 0; i < m.photos().size(); ++i) {
        if (!Decoding::isRAW(m.photos()[i].url)) continue;
        if (m.currentIndex() != int(i)) {
            m.photosModel().select(int(i));
            co_await T::waitFor(30, [&m] { return !m.isLoading() && m.hasPhoto(); });
        }
        break;
    }
    m.editModel().commit();
    m.setSettings(EditSettings());
    m.editModel().commit();
    T::check(co_await T::waitFor(30, [&m] { return m.histogram().has_value(); }), "histogram computed");
    m.editModel().autoLight();
    {
        const EditSettings& s = m.settings();
        T::check(s.exposure != 0 || s.highlights != 0 || s.shadows != 0,
                 "Auto light sets a starting point (" + T::shortest(s.exposure) + " EV, hi " + T::shortest(s.highlights) +
                     ", sh " + T::shortest(s.shadows) + ")");
    }
    m.editModel().autoWhiteBalance();
    {
        const EditSettings& s = m.settings();
        T::check(std::abs(s.temp) <= 100 && std::abs(s.tint) <= 100,
                 "Auto white balance (temp " + T::shortest(s.temp) + ", tint " + T::shortest(s.tint) + ")");
    }
    auto [w0, h0] = croppedSize(m);
    m.editModel().rotate(1);
    auto [w1, h1] = croppedSize(m);
    T::check(std::abs(w0 - h1) <= 2 && std::abs(h0 - w1) <= 2,
             "rotate swaps the frame (" + std::to_string(w1) + "×" + std::to_string(h1) + ")");
    m.editModel().rotate(-1);
}

// Subject masks for looks aimed at the background and for glow protection, film character,
// film colour and print, and (given the photos) matching and calibrating.
Task masksAndFilm(ModelState& m) {
    using T = SelfTest;
    auto maskReady = [&m] { return !masks_calls::maskLoading(m) && masks_calls::subjectMask(m) != nullptr; };
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.lookID = "nocturne-cine";
        s.lookTarget = LookTarget::background;
    });
    m.editModel().commit();
    T::check(co_await T::waitFor(20, maskReady), "subject found for a background-only look");
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.lookID = std::nullopt;
        s.lookTarget = LookTarget::all;
    });
    m.editModel().commit();
    if (auto ref = T::value("--ref")) {
        const std::size_t before = m.looksModel().looks().size();
        m.matchModel().startMatch(QUrl::fromLocalFile(QString::fromStdString(*ref)));
        // Matching opens a session on the photo; saving it as a look is the user's next step.
        bool made = co_await T::waitFor(30, [&m] { return !m.looksModel().matching(); });
        if (made && m.snapshotsModel().matchSession()) m.matchModel().finishMatch(true);
        made = made && m.looksModel().looks().size() == before + 1;
        T::check(made, "Match a photo makes a look");
        if (!m.looksModel().looks().empty()) {
            const Look matched = m.looksModel().looks().back();
            T::check(matched.name.rfind("Match", 0) == 0 && m.settings().lookID == matched.id, "matched look applied");
            m.looksModel().editLook(matched);
            T::check(m.looksModel().editingLook().has_value() && m.look(m.settings().lookID).has_value(), "Edit look reopens it");
            m.editModel().commit();
            SelfTest::change(m, [](EditSettings& s) {
                s.strength = 70;
                s.warmth = 30;
            });
            m.editModel().commit();
            m.looksModel().finishEditingLook(true);
            bool saved = false;
            if (!m.looksModel().editingLook())
                for (const Look& l : m.looksModel().looks())
                    if (l.id == matched.id)
                        if (const auto editable = LookLibrary::editable(l)) saved = editable->second.warmth == 30;
            T::check(saved, "Update look saves the new recipe");
        }
    }
    m.looksModel().selectLook(std::string("tungsten-800"));
    {
        const EditSettings& s = m.settings();
        T::check(s.grainType == GrainType::particle && s.halationProtect && s.dye == DyeResponse::negative &&
                     s.halationHue == 80,
                 "choosing a look applies its film character");
    }
    T::check(co_await T::waitFor(20, maskReady), "subject found for glow protection");
    m.editModel().commit();
    SelfTest::change(m, [](EditSettings& s) {
        s.dissolve = 40;
        s.colorUnity = 60;
        s.paper = Paper::matte;
        s.paperTone = 40;
    });
    m.editModel().commit();
    const int renders = m.renderCount();
    T::check(co_await T::waitFor(10, [&m, renders] { return m.renderCount() > renders; }),
             "film colour, print and dissolve render");
    if (auto scan = T::value("--scan")) {
        const std::size_t before = m.looksModel().looks().size();
        m.matchModel().calibrate(QUrl::fromLocalFile(QString::fromStdString(*scan)));
        T::check(co_await T::waitFor(30, [&m, before] { return !m.looksModel().calibrating() && m.looksModel().looks().size() == before + 1; }),
                 "calibrating from a film scan makes a look");
        bool ok = !m.looksModel().looks().empty() && m.looksModel().looks().back().name.rfind("Film – ", 0) == 0 &&
                  m.settings().lookID == m.looksModel().looks().back().id;
        T::check(ok, "calibrated look applied");
    }
}

}  // namespace

Task SelfTest::classic(ModelState& model) {
    co_await historyAndLooks(model);
    co_await pasteSyncAndCrop(model);
    co_await rawPhoto(model);
    co_await masksAndFilm(model);
}

}  // namespace k58
