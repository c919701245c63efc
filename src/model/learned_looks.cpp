// Looks learned from outside the edit: a style from reference photos, a film look from a
// scan of the same scene, and the rest of a shoot evened out to the open photo. The work
// runs on a worker; the result is handled on the main thread, and a look learned on a
// photo that is no longer open is saved but not applied to the one that is.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/match_model.h"
#include "model/looks_model.h"

#include "colour/color_match.h"
#include "edit/edit_store.h"
#include "edit/look_recipe.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/film_calibration.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/video.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace k58 {

namespace {

std::string curlyQuoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

// One digit after the point, rounded: 3.14159 gives "3.1".
std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The photo's file decoded small and baked, or none when it cannot be.
std::optional<Image> smallBaked(const QUrl& url, int edge, const DecodeKey& key) {
    // Turns a decoding failure into an empty result, so one unreadable photo can be skipped
    // without ending the whole batch.
    try {
        return Offscreen::bake(Decoding::scaled(Decoding::decode(fileOnly(url), edge, key, 0), edge));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<Vec3> asVec3(const std::vector<std::array<double, 3>>& samples) {
    std::vector<Vec3> out;
    out.reserve(samples.size());
    for (const auto& s : samples) out.push_back({s[0], s[1], s[2]});
    return out;
}

// What the calibration worker hands back: a result, or the message of the error that prevented it.
// With neither, the main thread shows a general message.
struct Calibrated {
    std::optional<FilmCalibration::Result> result;
    std::string error;
};

}  // namespace

// Collects colour samples from two sides, the references as decoded and the shoot as rendered with
// its own edits, and builds a cube that takes the shoot's colours towards the references'. It gets
// everything as arguments and touches no model, so it can run on a worker.
std::optional<MatchModel::LearnedStyle> MatchModel::styleCube(const std::vector<QUrl>& refs,
                                                              const std::vector<std::pair<QUrl, EditSettings>>& shoot,
                                                              const Engine& engine) {
    std::vector<Vec3> reference;
    std::size_t read = 0;
    for (const auto& url : refs) {
        try {
            auto samples = asVec3(Offscreen::labSamples(Decoding::decode(fileOnly(url), 600, DecodeKey(), 0)));
            // A reference that is all clear gives no colours, so it shapes nothing and is not counted.
            if (samples.empty()) continue;
            reference.insert(reference.end(), samples.begin(), samples.end());
            // Reached only when decoding succeeded and gave samples. A reference that throws is
            // skipped, and the count later tells the user how many were used.
            ++read;
        } catch (const std::exception&) {
        }
    }
    std::vector<Vec3> source;
    for (const auto& [url, edit] : shoot) {
        SourceInfo info = SourceInfo::read(fileOnly(url));
        // The look is removed but the other adjustments stay, so the cube is learned from the
        // picture a look would be laid over. Otherwise the present look would be learned into the
        // new one.
        EditSettings own = edit.lookFree();
        DecodeKey key = own.decodeKey(info.isRAW);
        auto baked = smallBaked(url, 600, key);
        if (!baked) continue;
        ProcessOptions options;
        options.stage.raw = RenderStage::crop;
        // The decode key goes along only for a raw file; other files pass none.
        auto decoded = info.isRAW ? std::optional(key) : std::nullopt;
        auto rendered = engine.process(*baked, own, engine.cubes(own, nullptr, nullptr), info, decoded, options);
        if (!rendered) continue;
        auto samples = asVec3(Offscreen::labSamples(*rendered));
        source.insert(source.end(), samples.begin(), samples.end());
    }
    // A match needs colours on both sides, so one empty side means no style at all, even if the
    // other was read.
    if (reference.empty() || source.empty()) return std::nullopt;
    return LearnedStyle{ColorMatch(source, reference, true).cube(33), read};
}

// Measures what the automatic tools would choose for a photo before any edit: exposure,
// temperature and tint. matchedEdit subtracts one photo's values from another's, so both must be
// measured this same way.
std::optional<MatchModel::Baseline> MatchModel::autoBaseline(const QUrl& url, const Engine& engine) {
    SourceInfo info = SourceInfo::read(fileOnly(url));
    EditSettings neutral;
    // These effects are set to zero whatever their defaults are, since they would alter the pixels
    // being measured.
    neutral.grain = 0;
    neutral.halation = 0;
    neutral.vignette = 0;
    DecodeKey key = neutral.decodeKey(info.isRAW);
    auto baked = smallBaked(url, 640, key);
    if (!baked) return std::nullopt;
    ProcessOptions options;
    options.stage.raw = RenderStage::none;
    auto decoded = info.isRAW ? std::optional(key) : std::nullopt;
    // If the engine gives no picture, the baked one is measured instead. A photo that cannot be
    // decoded has already returned nothing.
    Image rendered = engine.process(*baked, neutral, Cubes{}, info, decoded, options).value_or(*baked);
    Baseline b;
    b.exposure = Measure::autoLight(rendered, info.isRAW).exposure;
    // Raw files are measured from their own as-shot temperature, others from 5500.
    std::tie(b.temp, b.tint) = Measure::autoWhiteBalance(rendered, info.isRAW ? info.asShotKelvin : 5500);
    return b;
}

// Carries the open photo's edit to a target, shifted by the difference between their baselines.
// With an open exposure of 0.5, an open baseline of 0.2 and a target baseline of 0.9, the target
// gets 0.5 - 0.2 + 0.9 = 1.2. A sum of 4.5 would be held at 4.0.
EditSettings MatchModel::matchedEdit(const EditSettings& open, const std::optional<Baseline>& openBaseline,
                                   const EditSettings& target, const std::optional<Baseline>& targetBaseline) {
    EditSettings edit = open;
    // Both baselines are needed for a difference. If either is missing, exposure, temperature and
    // tint are copied unchanged.
    if (openBaseline && targetBaseline) {
        edit.exposure = std::clamp(open.exposure - openBaseline->exposure + targetBaseline->exposure, -4.0, 4.0);
        edit.temp = std::clamp(open.temp - openBaseline->temp + targetBaseline->temp, -100.0, 100.0);
        edit.tint = std::clamp(open.tint - openBaseline->tint + targetBaseline->tint, -100.0, 100.0);
    }
    // Brush strokes belong to the places in the picture they were painted on, so the result
    // carries none. The crop is the one thing kept from the target.
    edit.brush = BrushLayer();
    edit.crop = target.crop;
    return edit;
}

// Saves the look and applies it only if the photo it was learned on is still open. A returned look
// means it was both saved and applied. An empty result also covers "saved but not applied", which
// has shown its own toast, so callers must not announce success then.
std::optional<Look> LooksModel::keepLearnedLook(const std::string& name, const std::string& note,
                                              const std::vector<float>& cube,
                                              const std::optional<std::string>& source, LoadToken learnedOn) {
    // The 33 must agree with the size the cube was made with; styleCube asks for the same number.
    const auto saved = addNewLook(name, note, cube, 33, std::nullopt, source, ColourCube(33, cube), false);
    if (!saved) return std::nullopt;
    // Learned on a photo that is no longer open: the look fits that photo, not this one.
    if (!(learnedOn == core_calls::loadToken(m_)) || !core_calls::currentURL(m_)) {
        core_calls::showToast(m_, "Saved " + curlyQuoted(saved->name) +
                  " to My Looks. It wasn't applied: another photo is open now.");
        return std::nullopt;
    }
    applyNewLook(*saved);
    return saved;
}

// Learns a style on a worker from the references and up to eight photos of the shoot. The learning
// flag is set before the work starts and cleared first thing in the completion handler, so a
// second request in between is ignored.
void MatchModel::learnStyle(const std::vector<QUrl>& refs) {
    if (core_calls::looksModel(m_).learningStyle()) return;
    auto open = core_calls::currentURL(m_);
    if (!open) return;
    core_calls::looksModel(m_).setLearningStyle(true);
    // The open photo comes first and so is always included, leaving room for seven others in list
    // order. Videos are passed over and do not use up a place.
    std::vector<QUrl> urls{*open};
    for (const auto& item : core_calls::photos(m_)) {
        if (urls.size() == 8) break;
        if (item.url == *open || Video::isVideo(fileOnly(item.url).toLocalFile().toStdString())) continue;
        urls.push_back(item.url);
    }
    std::vector<std::pair<QUrl, EditSettings>> shoot;
    // The open photo takes its live settings. Another takes its stored edit, or the open photo's
    // settings when it has none.
    for (const auto& url : urls)
        shoot.emplace_back(url, url == *open ? core_calls::settings(m_) : EditStore::load(url).value_or(core_calls::settings(m_)));
    ModelHandle self(m_);
    // Taken before the work starts, so the handler can tell whether another photo was loaded
    // meanwhile.
    LoadToken token = core_calls::loadToken(m_);
    const std::size_t count = refs.size();
    // The worker gets copies of the lists and a shared engine, and never reaches into the model.
    // The handler checks the handle first, as the model may be gone by then.
    core_calls::scheduler(m_).run<std::optional<LearnedStyle>>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), refs, shoot] { return styleCube(refs, shoot, *engine); },
        [self, token, count](TaskResult<std::optional<LearnedStyle>> done) {
            if (!self) return;
            core_calls::looksModel(*self).setLearningStyle(false);
            // There are two ways to have nothing: the task itself gave no value, or styleCube ran
            // and found no usable colours.
            if (!done.value || !*done.value) {
                core_calls::showToast(*self, "Couldn't read those photos.");
                return;
            }
            const LearnedStyle& style = **done.value;
            const std::string n = std::to_string(style.references);
            const std::string name = "Style \u2013 " + n + " photos";
            // styleCube counts each reference at most once, so this cannot go below zero. Five
            // references with three used leave 2, and the toast adds that 2 photos couldn't be
            // read.
            const std::size_t unread = count - style.references;
            const std::string passed = unread == 0 ? std::string()
                                       : unread == 1 ? std::string(" One photo couldn't be read.")
                                                     : " " + std::to_string(unread) + " photos couldn't be read.";
            if (core_calls::looksModel(*self).keepLearnedLook(name, "Learned from " + n + " reference photos.", style.cube, std::nullopt,
                                      token))
                core_calls::showToast(*self, "Learned " + curlyQuoted(name) + " from " + n + " photos." + passed +
                                " Rename it in My Looks.");
        });
}

// Compares the open photo, rendered without its look, with a film scan and keeps the resulting
// cube as a look. The proxy and its info are dereferenced when the task is built, so both must be
// present.
void MatchModel::calibrate(const QUrl& scan) {
    if (!core_calls::proxy(m_) || !core_calls::info(m_)) return;
    if (core_calls::looksModel(m_).calibrating()) return;
    core_calls::looksModel(m_).setCalibrating(true);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<Calibrated>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), proxy = core_calls::proxy(m_), own = core_calls::settings(m_).lookFree(), info = *core_calls::info(m_), decoded = core_calls::proxyDecoded(m_),
         scan] {
            Calibrated out;
            try {
                ProcessOptions options;
                options.stage.raw = RenderStage::none;
                Image digital =
                    engine->process(*proxy, own, engine->cubes(own, nullptr, nullptr), info, decoded, options)
                        .value_or(*proxy);
                Image film = Decoding::decode(fileOnly(scan), 1600, DecodeKey(), 0);
                out.result = FilmCalibration::calibrate({{digital, film}}, true);
            } catch (const QuillfernError& e) {
                out.error = e.message();
            }
            return out;
        },
        [self, token = core_calls::loadToken(m_), scan](TaskResult<Calibrated> done) {
            if (!self) return;
            core_calls::looksModel(*self).setCalibrating(false);
            // A task that ended without a value is turned into the same shape, with the task's own
            // error text, so one branch below handles both kinds of failure.
            const Calibrated got = done.value.value_or(Calibrated{std::nullopt, done.error});
            if (!got.result) {
                core_calls::showToast(*self, got.error.empty() ? "Couldn't calibrate from that scan." : got.error);
                return;
            }
            const FilmCalibration::Result& r = *got.result;
            QFileInfo file(fileOnly(scan).toLocalFile());
            const std::string fileName = file.fileName().toStdString();
            // For a scan "roll.01.tif" the look is named after "roll.01", as only the last suffix
            // is dropped; the note keeps the full file name.
            const std::string name = "Film \u2013 " + file.completeBaseName().toStdString();
            const std::string note = "Calibrated from " + fileName + ". Colour difference " +
                                     oneDecimal(r.errorBefore) + " \u2192 " + oneDecimal(r.errorAfter) + " (" +
                                     std::to_string(r.samples) + " colour pairs).";
            if (!core_calls::looksModel(*self).keepLearnedLook(name, note, r.cube, fileName, token)) return;
            // The look is kept either way, and only the message changes: a remaining difference of
            // 6.4 asks about scene and framing, while 5.2 reports a match to within 5.2.
            if (r.errorAfter > 6)
                core_calls::showToast(*self, "Made " + curlyQuoted(name) + ", but the match is rough (" + oneDecimal(r.errorAfter) +
                                "). Is the scan the same scene and framing?");
            else
                core_calls::showToast(*self, "Made " + curlyQuoted(name) + ": matches the scan to within " +
                                oneDecimal(r.errorAfter) + " (was " + oneDecimal(r.errorBefore) + ").");
        });
}

// Writes the open photo's edit to other photos, evened out for each one's light. Targets are the
// selected photos, or the whole list when nothing besides the open photo is selected.
void MatchModel::matchShootToThis() {
    auto open = core_calls::currentURL(m_);
    if (!open) return;
    if (core_calls::looksModel(m_).matchingShoot()) return;
    // Done before the settings are copied for the worker, so the edit that spreads to the other
    // photos is one already committed here.
    core_calls::editModel(m_).commit();
    std::vector<QUrl> targets;
    for (const auto& url : core_calls::selection(m_))
        if (url != *open) targets.push_back(url);
    if (targets.empty())
        for (const auto& item : core_calls::photos(m_))
            if (item.url != *open) targets.push_back(item.url);
    if (targets.empty()) {
        core_calls::showToast(m_, "Open more photos to match them to this one.");
        return;
    }
    core_calls::looksModel(m_).setMatchingShoot(true);
    struct Matched {
        std::vector<QUrl> stored;  // every target whose new edit is on disk
        int evened = 0;            // of those, the ones whose light could be measured
    };
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<Matched>>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), openURL = *open, edit = core_calls::settings(m_), targets]() -> std::optional<Matched> {
            // Every target is shifted relative to this measurement, so without it the worker stops
            // before writing anything.
            auto openBaseline = autoBaseline(openURL, *engine);
            if (!openBaseline) return std::nullopt;
            Matched out;
            for (const auto& url : targets) {
                // A virtual copy is decoded from its file and stored under its own key.
                EditSettings stored = EditStore::load(url).value_or(EditSettings());
                auto baseline = autoBaseline(fileOnly(url), *engine);
                EditSettings next = matchedEdit(edit, openBaseline, stored, baseline);
                EditStore::save(next, url);
                // The edit is read back to confirm it was stored; only a photo whose stored edit
                // equals the new one is reported. An absent edit counts as default settings, so a
                // default result passes too.
                if (EditStore::load(url).value_or(EditSettings()) != next) continue;
                out.stored.push_back(url);
                if (baseline) ++out.evened;
            }
            return out;
        },
        [self](TaskResult<std::optional<Matched>> done) {
            if (!self) return;
            core_calls::looksModel(*self).setMatchingShoot(false);
            if (!done.value || !*done.value) return;
            const Matched& m = **done.value;
            auto edited = core_calls::editedURLs(*self);
            // A photo whose result equals default settings may have no stored edit although it is
            // in the list, and is then not marked as edited.
            for (const auto& url : m.stored)
                if (EditStore::load(url)) edited.insert(url);
            core_calls::setEditedURLs(*self, std::move(edited));
            core_calls::photosModel(*self).refreshStripThumbs(m.stored);
            const int n = m.evened;
            std::string text = "Matched " + std::to_string(n) + " photo" + (n == 1 ? "" : "s") +
                               " to this one, with exposure and white balance evened out";
            // Photos that took the edit without being measured. With 9 stored and 7 evened, the
            // toast says 7 were matched and 2 took the edit as it is.
            const int unread = int(m.stored.size()) - n;
            if (unread > 0)
                text += "; " + std::to_string(unread) + (unread == 1 ? " photo couldn't" : " photos couldn't") +
                        " be measured and took this edit as it is";
            core_calls::showToast(*self, text);
        });
}

}  // namespace k58
