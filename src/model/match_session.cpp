// The match session: a reference picture's grade fitted onto the open photo, applied at three
// strengths, adjusted by match points, and ended by cancelling, keeping or saving a look.
#include "edit/edit_store.h"
#include "edit/look_recipe.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "model/looks_model.h"
#include "model/match_session.h"
#include "platform/error.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

std::string curlyMatchSession(const std::string& name) { return "\u201C" + name + "\u201D"; }

std::string fileName(const QUrl& url) { return fileOnly(url).fileName().toStdString(); }

std::string stem(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

struct Fitted {
    std::shared_ptr<const GradeMatch> match;
    std::shared_ptr<const Pixels> photoPixels, refPixels;
};

}  // namespace

std::optional<std::array<double, 3>> MatchSpots::average(const Pixels* grid, Point at) {
    if (!grid || grid->width <= 0 || grid->height <= 0) return std::nullopt;
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const double cx = std::trunc(grid->width * at.x), cy = std::trunc(grid->height * at.y);
    if (std::fabs(cx) > 1e9 || std::fabs(cy) > 1e9) return std::nullopt;
    const long x0 = std::max(long(cx) - 3, 0L), x1 = std::min(long(grid->width) - 1, long(cx) + 3);
    const long y0 = std::max(long(cy) - 3, 0L), y1 = std::min(long(grid->height) - 1, long(cy) + 3);
    if (x0 > x1 || y0 > y1) return std::nullopt;
    std::array<double, 3> sum{};
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            const float* p = &grid->rgba[(std::size_t(y) * std::size_t(grid->width) + std::size_t(x)) * 4];
            for (int k = 0; k < 3; ++k) sum[std::size_t(k)] += p[k];
        }
    const double n = double((x1 - x0 + 1) * (y1 - y0 + 1));
    for (auto& v : sum) v = std::clamp(v / n, 0.0, 1.0);
    return sum;
}

void MatchModel::startMatch(const QUrl& url) {
    if (!m_.proxy() || !m_.frameInfo() || m_.looksModel().matching()) return;
    if (m_.snapshotsModel().matchSession()) cancelMatch();
    m_.looksModel().leaveLookEditing();
    m_.editModel().commit();
    m_.looksModel().setMatching(true);
    const EditSettings base = m_.settings().lookFree(), backup = m_.settings();
    const EditSettings refEdit = EditStore::load(url).value_or(EditSettings());
    m_.snapshotsModel().setReference(url);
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
        Job{m_.engine(), base, m_.proxy(), *m_.frameInfo(), m_.proxyDecoded(), refEdit, m_.look(refEdit.lookID), url});
    const LoadToken token = m_.loadToken();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::optional<Fitted>>(
        TaskPriority::userInitiated,
        [job]() -> std::optional<Fitted> {
            const Engine& engine = *job->engine;
            const Cubes cubes = engine.cubes(job->base, nullptr, nullptr);
            ProcessOptions cropped;
            ProcessOptions whole;
            whole.stage.raw = RenderStage::effects | RenderStage::detail;
            const auto seen = engine.process(*job->proxy, job->base, cubes, job->info, job->decoded, cropped);
            const auto frame = engine.process(*job->proxy, job->base, cubes, job->info, job->decoded, whole);
            std::optional<Image> reference;
            try {
                const SourceInfo info = SourceInfo::read(job->url);
                const DecodeKey key = job->refEdit.decodeKey(info.isRAW);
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
            f.match = std::make_shared<const GradeMatch>(
                source, target, GradeMatch::lossyFile(job->url.toLocalFile().toStdString()), std::size_t(width));
            if (auto p = Offscreen::pixels(*frame, 600, PixelSpace::sRGB)) f.photoPixels = std::make_shared<Pixels>(*p);
            if (auto p = Offscreen::pixels(*reference, 600, PixelSpace::sRGB))
                f.refPixels = std::make_shared<Pixels>(*p);
            return f;
        },
        [self, token, url, base, backup](TaskResult<std::optional<Fitted>> done) {
            if (!self) return;
            ModelState& m = *self;
            m.looksModel().setMatching(false);
            // Fitted to the edit of a photo that is no longer open: it belongs to no one now.
            if (!(m.loadToken() == token)) return;
            if (!done.value || !*done.value) {
                m.snapshotsModel().setReference(std::nullopt);
                m.showToast("Couldn't read that photo.");
                return;
            }
            Fitted& f = **done.value;
            MatchSession session;
            session.ref = url;
            session.match = f.match;
            session.strengths = f.match->start();
            session.base = base;
            session.backup = backup;
            session.photoPixels = f.photoPixels;
            session.refPixels = f.refPixels;
            m.snapshotsModel().setMatchSession(std::move(session));
            m.matchModel().applyMatch(true);
            const auto replaced = m.look(backup.lookID);
            m.showToast("Matched to " + curlyMatchSession(fileName(url)) +
                        ": set how much of its tone, colour and saturation to use" +
                        (replaced ? " (it replaces the look " + curlyMatchSession(replaced->name) + ")" : std::string()));
        });
}

void MatchModel::applyMatch(bool commitStep) {
    if (!m_.snapshotsModel().matchSession() || !m_.snapshotsModel().matchSession()->match) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    const GradeMatch& match = *session.match;
    std::vector<ColorPin> pins;
    for (const auto& p : session.points) pins.push_back(p.pin);
    EditSettings edit = session.base;
    match.recipe.apply(edit, session.strengths);
    edit.colour.pins = pins;
    m_.setSettings(edit);
    session.score = match.score(session.strengths, pins);
    m_.snapshotsModel().setMatchSession(std::move(session));
    if (commitStep) m_.editModel().commit();
}

void MatchModel::setMatchStrength(MatchStrength which, double value, bool commitStep) {
    if (!m_.snapshotsModel().matchSession()) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.5) : 0.0;
    switch (which) {
    case MatchStrength::tone: session.strengths.tone = v; break;
    case MatchStrength::colour: session.strengths.colour = v; break;
    case MatchStrength::saturation: session.strengths.saturation = v; break;
    }
    m_.snapshotsModel().setMatchSession(std::move(session));
    applyMatch(commitStep);
}

void MatchModel::cancelMatch() {
    if (!m_.snapshotsModel().matchSession()) return;
    const EditSettings backup = m_.snapshotsModel().matchSession()->backup;
    m_.snapshotsModel().setMatchSession(std::nullopt);
    m_.snapshotsModel().setReference(std::nullopt);
    m_.setSettings(backup);
    m_.editModel().commit();
}

void MatchModel::leaveMatch() {
    if (!m_.snapshotsModel().matchSession()) return;
    m_.editModel().commit();
    m_.snapshotsModel().setMatchSession(std::nullopt);
    m_.snapshotsModel().setReference(std::nullopt);
}

void MatchModel::finishMatch(bool asLook) {
    if (!m_.snapshotsModel().matchSession()) return;
    const QUrl ref = m_.snapshotsModel().matchSession()->ref;
    const auto before = m_.look(m_.snapshotsModel().matchSession()->backup.lookID);
    m_.editModel().commit();
    m_.snapshotsModel().setMatchSession(std::nullopt);
    m_.snapshotsModel().setReference(std::nullopt);
    if (!asLook) {
        // The match starts from the edit without its look: say which look it replaced.
        m_.showToast(std::string("The match is on this photo's curve, colour grading and mixer") +
                     (before ? ", in place of the look " + curlyMatchSession(before->name) : std::string()));
        return;
    }
    const std::string file = fileName(ref), name = "Match \u2013 " + stem(file);
    auto& looks = m_.looksModel();
    const auto saved = looks.addNewLook(name, "Matched to the grade of " + file + ".", looks.creativeCube(false), 33,
                                        std::nullopt, file, ColourCube(17, identityCube(17)), true);
    if (!saved) return;
    looks.applyNewLook(*saved, false);
    m_.showToast("Saved " + curlyMatchSession(saved->name) + " to My Looks. Edit Look shows its curve, wheels and mixer.");
}

void MatchModel::startMatchPoint() {
    if (!m_.snapshotsModel().matchSession()) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    session.pickingPhoto = true;
    session.pendingPhoto.reset();
    m_.snapshotsModel().setMatchSession(std::move(session));
    m_.showToast("Click a spot on your photo (skin, sky, a wall)\u2026");
}

void MatchModel::matchPhotoClick(Point spot) {
    if (!m_.snapshotsModel().matchSession() || !m_.snapshotsModel().matchSession()->pickingPhoto) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    session.pickingPhoto = false;
    session.pendingPhoto = spot;
    m_.snapshotsModel().setMatchSession(std::move(session));
    m_.showToast("\u2026then the same kind of spot on the reference");
}

void MatchModel::matchRefClick(Point spot) {
    if (!m_.snapshotsModel().matchSession() || !m_.snapshotsModel().matchSession()->pendingPhoto || !m_.snapshotsModel().matchSession()->match) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    const Point photo = *session.pendingPhoto;
    session.pendingPhoto.reset();
    m_.snapshotsModel().setMatchSession(session);  // a click that makes no point still ends the half-made one
    const auto from = MatchSpots::average(session.photoPixels.get(), photo);
    const auto to = MatchSpots::average(session.refPixels.get(), spot);
    if (!from || !to) return;
    const GradeMatch& match = *session.match;
    const int number = int(session.points.size()) + 1;
    ColorPin pin = GradeMatch::pin(match.graded(*from, session.strengths), GradeMatch::labOf(*to), photo);
    pin.name = "Match point " + std::to_string(number);
    session.points.push_back(MatchPoint{Uuid::random(), photo, spot, pin});
    m_.snapshotsModel().setMatchSession(std::move(session));
    applyMatch(true);
    m_.showToast("Match point " + std::to_string(number) + " added: that colour now goes toward the reference's");
}

void MatchModel::removeMatchPoint(const Uuid& id) {
    if (!m_.snapshotsModel().matchSession()) return;
    MatchSession session = *m_.snapshotsModel().matchSession();
    std::erase_if(session.points, [&id](const MatchPoint& p) { return p.id == id; });
    m_.snapshotsModel().setMatchSession(std::move(session));
    applyMatch(true);
}

MatchModel::MatchModel(ModelState& model) : m_(model) {}

MatchModel::~MatchModel() = default;

}  // namespace k58
