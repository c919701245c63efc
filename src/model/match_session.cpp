// The match session: a reference picture's grade fitted onto the open photo, applied at three
// strengths, adjusted by match points, and ended by cancelling, keeping or saving a look.
#include "edit/edit_store.h"
#include "model/model_handle.h"
#include "edit/look_recipe.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_source.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "model/looks_model.h"
#include "model/match_session.h"
#include "platform/error.h"
#include "model/core_calls_open_photo.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

std::string curlyMatchSession(const std::string& name) { return "\u201C" + name + "\u201D"; }

std::string fileName(const QUrl& url) { return fileOnly(url).fileName().toStdString(); }

// Cuts at the last dot only, so "a.tar.gz" gives "a.tar". A name with no dot, or whose only dot
// leads it, as in ".hidden", comes back whole, so a non-empty name never turns empty.
std::string stem(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// What the worker hands back to startMatch's completion. Either grid may be null when its pixels
// could not be made; the match itself is still usable then.
struct Fitted {
    std::shared_ptr<const GradeMatch> match;
    std::shared_ptr<const Pixels> photoPixels, refPixels;
};

}  // namespace

// Takes the pixel the point falls in and three on each side, cut off at the grid's edges. On a
// grid 600 wide, x = 0.5 gives columns 297 to 303, x = 0 gives 0 to 3 and x = 1 gives 597 to 599;
// the divisor is the count of pixels really read.
std::optional<std::array<double, 3>> MatchSpots::average(const Pixels* grid, Point at) {
    if (!grid || grid->width <= 0 || grid->height <= 0) return std::nullopt;
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const double cx = std::trunc(grid->width * at.x), cy = std::trunc(grid->height * at.y);
    // Bounds the values before the casts below: converting a double that long cannot hold is
    // undefined, and long may have only 32 bits.
    if (std::fabs(cx) > 1e9 || std::fabs(cy) > 1e9) return std::nullopt;
    const long x0 = std::max(long(cx) - 3, 0L), x1 = std::min(long(grid->width) - 1, long(cx) + 3);
    const long y0 = std::max(long(cy) - 3, 0L), y1 = std::min(long(grid->height) - 1, long(cy) + 3);
    // A point well past an edge leaves an empty window: x = 1.01 on 600 columns gives 603 to 599.
    // This also keeps the divisor below from being zero.
    if (x0 > x1 || y0 > y1) return std::nullopt;
    std::array<double, 3> sum{};
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            // Rows lie one after another with four floats to a pixel; the fourth is left out of
            // the mean.
            const float* p = &grid->rgba[(std::size_t(y) * std::size_t(grid->width) + std::size_t(x)) * 4];
            for (int k = 0; k < 3; ++k) sum[std::size_t(k)] += p[k];
        }
    const double n = double((x1 - x0 + 1) * (y1 - y0 + 1));
    for (auto& v : sum) v = std::clamp(v / n, 0.0, 1.0);
    return sum;
}

// Gathers the inputs here, renders and fits in a scheduled job, then opens the session in the
// completion. Until that completion runs there is a reference but no session, so the other match
// operations do nothing.
void MatchModel::startMatch(const QUrl& url) {
    if (!core_calls::proxy(m_) || !core_calls::frameInfo(m_) || core_calls::looksModel(m_).matching()) return;
    // Comes before the settings are read below: cancelling puts the earlier session's backup back,
    // so the new match starts from the user's own edit and not from the previous match's result.
    if (core_calls::snapshotsModel(m_).matchSession()) cancelMatch();
    core_calls::looksModel(m_).leaveLookEditing();
    core_calls::editModel(m_).commit();
    // Refuses a second start while the job runs. The completion clears it before its other checks,
    // so a failed or outdated result frees it too.
    core_calls::looksModel(m_).setMatching(true);
    // Two starting points are kept: applyMatch builds on the look-free one, and cancelMatch
    // restores the one that still has its look.
    const EditSettings base = core_calls::settings(m_).lookFree(), backup = core_calls::settings(m_);
    const EditSettings refEdit = EditStore::load(url).value_or(EditSettings());
    core_calls::snapshotsModel(m_).setReference(url);
    // Holds all the worker reads, collected before it starts, so the job itself never goes to the
    // model. The reference's look is looked up here for the same reason.
    struct Job {
        std::shared_ptr<Engine> engine;
        EditSettings base;
        ImageRef proxy;
        SourceInfo info;
        std::optional<DecodeKey> decoded;
        EditSettings refEdit;
        std::optional<Look> refLook;
        QUrl url;
    };
    auto job = std::make_shared<Job>(
        Job{core_calls::engine(m_), base, core_calls::proxy(m_), *core_calls::frameInfo(m_), core_calls::proxyDecoded(m_), refEdit, core_calls::look(m_, refEdit.lookID), url});
    // Taken before the job starts and compared on completion, which tells whether another photo
    // was loaded in between.
    const LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<Fitted>>(
        TaskPriority::userInitiated,
        [job]() -> std::optional<Fitted> {
            const Engine& engine = *job->engine;
            const Cubes cubes = engine.cubes(job->base, nullptr, nullptr);
            // The photo is rendered twice. The default options give the picture whose colours are
            // fitted; the other run asks for effects and detail without the crop stage, because
            // match points are kept in coordinates of the uncropped photo.
            ProcessOptions cropped;
            ProcessOptions whole;
            whole.stage.raw = RenderStage::effects | RenderStage::detail;
            const auto seen = engine.process(*job->proxy, job->base, cubes, job->info, job->decoded, cropped);
            const auto frame = engine.process(*job->proxy, job->base, cubes, job->info, job->decoded, whole);
            std::optional<Image> reference;
            try {
                const SourceInfo info = SourceInfo::read(job->url);
                const DecodeKey key = job->refEdit.decodeKey(info.isRAW);
                // The reference shrinks in steps: decoded at 1200, scaled to 900 for rendering,
                // then read back at 600. Any exception on the way leaves it empty, and the check
                // after the block turns that into a failed match.
                const Image decoded = Decoding::decode(job->url, 1200, key, 0);
                const Image working = Decoding::scaled(decoded, 900);
                ProcessOptions options;
                options.stage.raw = RenderStage::crop | RenderStage::effects;
                const Look* look = job->refLook ? &*job->refLook : nullptr;
                if (auto r = engine.process(working, job->refEdit, engine.cubes(job->refEdit, look, nullptr), info,
                                            info.isRAW ? std::optional(key) : std::nullopt, options))
                    if (auto small = Offscreen::pixels(*r, 600, PixelSpace::linear))
                        reference = Image::fromPixels({small->width, small->height}, std::move(small->rgba));
            } catch (const std::exception&) {
            }
            if (!seen || !frame || !reference) return std::nullopt;
            std::vector<GradeMatch::Lab> source, target;
            for (const auto& c : Offscreen::labSamples(*seen)) source.push_back(c);
            int width = 0;
            for (const auto& c : Offscreen::labSamples(*reference, &width)) target.push_back(c);
            if (source.empty() || target.empty()) return std::nullopt;
            Fitted f;
            // The width comes from the reference's sampling call above, so the samples have to be
            // collected before this line.
            f.match = std::make_shared<const GradeMatch>(
                source, target, GradeMatch::lossyFile(job->url.toLocalFile().toStdString()), std::size_t(width));
            // A grid that cannot be made does not fail the match. The session still opens, but
            // matchRefClick then finds no colour to average and adds no point.
            if (auto p = Offscreen::pixels(*frame, 600, PixelSpace::sRGB)) f.photoPixels = std::make_shared<Pixels>(*p);
            if (auto p = Offscreen::pixels(*reference, 600, PixelSpace::sRGB))
                f.refPixels = std::make_shared<Pixels>(*p);
            return f;
        },
        [self, token, url, base, backup](TaskResult<std::optional<Fitted>> done) {
            if (!self) return;
            ModelState& m = *self;
            core_calls::looksModel(m).setMatching(false);
            // Fitted to the edit of a photo that is no longer open: it belongs to no one now.
            if (!(core_calls::loadToken(m) == token)) return;
            // The outer value is missing when the task itself failed, the inner one when the job
            // ended without a fit. Both must drop the reference, which was set before the job ran.
            if (!done.value || !*done.value) {
                core_calls::snapshotsModel(m).setReference(std::nullopt);
                core_calls::showToast(m, "Couldn't read that photo.");
                return;
            }
            Fitted& f = **done.value;
            MatchSession session;
            session.ref = url;
            session.match = f.match;
            // The fit proposes its own strengths, which replace the defaults MatchSession
            // declares.
            session.strengths = f.match->start();
            session.base = base;
            session.backup = backup;
            session.photoPixels = f.photoPixels;
            session.refPixels = f.refPixels;
            // The session must be stored first, since applyMatch reads it back from the model.
            core_calls::snapshotsModel(m).setMatchSession(std::move(session));
            core_calls::matchModel(m).applyMatch(true);
            const auto replaced = core_calls::look(m, backup.lookID);
            core_calls::showToast(m, "Matched to " + curlyMatchSession(fileName(url)) +
                        ": set how much of its tone, colour and saturation to use" +
                        (replaced ? " (it replaces the look " + curlyMatchSession(replaced->name) + ")" : std::string()));
        });
}

void MatchModel::applyMatch(bool commitStep) {
    if (!core_calls::snapshotsModel(m_).matchSession() || !core_calls::snapshotsModel(m_).matchSession()->match) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    const GradeMatch& match = *session.match;
    std::vector<ColorPin> pins;
    for (const auto& p : session.points) pins.push_back(p.pin);
    EditSettings edit = session.base;
    match.recipe.apply(edit, session.strengths);
    // The pin list is made wholly from the session's points; with no points left, the edit carries
    // no pins.
    edit.colour.pins = pins;
    core_calls::setSettings(m_, edit);
    session.score = match.score(session.strengths, pins);
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    // With false the settings change without a commit, so a run of values can be applied and
    // closed as one step by a last call with true.
    if (commitStep) core_calls::editModel(m_).commit();
}

void MatchModel::setMatchStrength(MatchStrength which, double value, bool commitStep) {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    // Values are held to 0 to 1.5, so 2 becomes 1.5 and -0.2 becomes 0. NaN would pass through a
    // clamp, so anything not finite, infinity included, becomes 0.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.5) : 0.0;
    switch (which) {
    case MatchStrength::tone: session.strengths.tone = v; break;
    case MatchStrength::colour: session.strengths.colour = v; break;
    case MatchStrength::saturation: session.strengths.saturation = v; break;
    }
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    applyMatch(commitStep);
}

void MatchModel::cancelMatch() {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    // Copied out first, because clearing the session on the next line destroys the backup it
    // holds.
    const EditSettings backup = core_calls::snapshotsModel(m_).matchSession()->backup;
    core_calls::snapshotsModel(m_).setMatchSession(std::nullopt);
    core_calls::snapshotsModel(m_).setReference(std::nullopt);
    core_calls::setSettings(m_, backup);
    core_calls::editModel(m_).commit();
}

// Ends the session but keeps the matched edit: unlike cancelMatch it writes no settings, and
// unlike finishMatch it shows no message.
void MatchModel::leaveMatch() {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    core_calls::editModel(m_).commit();
    core_calls::snapshotsModel(m_).setMatchSession(std::nullopt);
    core_calls::snapshotsModel(m_).setReference(std::nullopt);
}

void MatchModel::finishMatch(bool asLook) {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    // The reference and the replaced look are read now, while the session that names them still
    // exists.
    const QUrl ref = core_calls::snapshotsModel(m_).matchSession()->ref;
    const auto before = core_calls::look(m_, core_calls::snapshotsModel(m_).matchSession()->backup.lookID);
    core_calls::editModel(m_).commit();
    core_calls::snapshotsModel(m_).setMatchSession(std::nullopt);
    core_calls::snapshotsModel(m_).setReference(std::nullopt);
    if (!asLook) {
        // The match starts from the edit without its look: say which look it replaced.
        core_calls::showToast(m_, std::string("The match is on this photo's curve, colour grading and mixer") +
                     (before ? ", in place of the look " + curlyMatchSession(before->name) : std::string()));
        return;
    }
    // "beach.jpg" gives the look the name "Match – beach", while its description keeps the full
    // file name.
    const std::string file = fileName(ref), name = "Match \u2013 " + stem(file);
    auto& looks = core_calls::looksModel(m_);
    const auto saved = looks.addNewLook(name, "Matched to the grade of " + file + ".", looks.creativeCube(false), 33,
                                        std::nullopt, file, ColourCube(17, identityCube(17)), true);
    // When no look comes back, the photo keeps the match: the edit was committed and the session
    // ended above.
    if (!saved) return;
    looks.applyNewLook(*saved, false);
    core_calls::showToast(m_, "Saved " + curlyMatchSession(saved->name) + " to My Looks. Edit Look shows its curve, wheels and mixer.");
}

// First of three steps: this arms the photo, matchPhotoClick stores the spot, and matchRefClick
// pairs it and makes the pin. Starting again drops a spot still waiting for its partner.
void MatchModel::startMatchPoint() {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    session.pickingPhoto = true;
    session.pendingPhoto.reset();
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    core_calls::showToast(m_, "Click a spot on your photo (skin, sky, a wall)\u2026");
}

void MatchModel::matchPhotoClick(Point spot) {
    if (!core_calls::snapshotsModel(m_).matchSession() || !core_calls::snapshotsModel(m_).matchSession()->pickingPhoto) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    // Disarmed at once, so a second click on the photo cannot move the stored spot.
    session.pickingPhoto = false;
    session.pendingPhoto = spot;
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    core_calls::showToast(m_, "\u2026then the same kind of spot on the reference");
}

void MatchModel::matchRefClick(Point spot) {
    if (!core_calls::snapshotsModel(m_).matchSession() || !core_calls::snapshotsModel(m_).matchSession()->pendingPhoto || !core_calls::snapshotsModel(m_).matchSession()->match) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    const Point photo = *session.pendingPhoto;
    session.pendingPhoto.reset();
    core_calls::snapshotsModel(m_).setMatchSession(session);  // a click that makes no point still ends the half-made one
    const auto from = MatchSpots::average(session.photoPixels.get(), photo);
    const auto to = MatchSpots::average(session.refPixels.get(), spot);
    if (!from || !to) return;
    const GradeMatch& match = *session.match;
    const int number = int(session.points.size()) + 1;
    // The pin starts from the photo's colour as the match grades it at the present strengths, not
    // from the raw sample, so it covers only what the grade leaves between the two spots. Pins of
    // earlier points take no part in that start colour.
    ColorPin pin = GradeMatch::pin(match.graded(*from, session.strengths), GradeMatch::labOf(*to), photo);
    pin.name = "Match point " + std::to_string(number);
    session.points.push_back(MatchPoint{Uuid::random(), photo, spot, pin});
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    applyMatch(true);
    core_calls::showToast(m_, "Match point " + std::to_string(number) + " added: that colour now goes toward the reference's");
}

// An id that matches no point leaves the list as it was, but the edit is still rebuilt and
// committed.
void MatchModel::removeMatchPoint(const Uuid& id) {
    if (!core_calls::snapshotsModel(m_).matchSession()) return;
    MatchSession session = *core_calls::snapshotsModel(m_).matchSession();
    std::erase_if(session.points, [&id](const MatchPoint& p) { return p.id == id; });
    core_calls::snapshotsModel(m_).setMatchSession(std::move(session));
    applyMatch(true);
}

MatchModel::MatchModel(ModelState& model) : m_(model) {}

MatchModel::~MatchModel() = default;

}  // namespace k58
