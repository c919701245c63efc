// Grade matching: a synthetic fit of a matte, warm reference, then a match session on the open
// photo driven as a user would.
#include "edit/edit_settings.h"
#include "edit/look_recipe.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_compare.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/looks_calls.h"
#include "model/match_session.h"
#include "model/snapshots_calls.h"
#include "platform/uuid.h"
#include "selftest/self_test.h"
#include "tools/grade_match.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace k58 {

namespace {

// 4000 OKLab colours: ten 400-step lightness ramps from lo to hi, four grey (carrying only the
// tint) and six coloured at chroma `sat`.
std::vector<GradeMatch::Lab> ramp(double lo, double hi, GradeMatch::AB tint, double sat) {
    std::vector<GradeMatch::Lab> out;
    out.reserve(4000);
    for (int i = 0; i < 4000; ++i) {
        // The first 400 colours form ramp 0, the next 400 ramp 1, up to ramp 9.
        const int k = i / 400;
        // Dividing by 399 rather than 400 makes the last step of a ramp reach hi exactly.
        const double t = (i % 400) / 399.0;
        // Ramps 0, 3, 6 and 9 are grey. The others step by 36° of hue, giving 36, 72, 144, 180,
        // 252 and 288.
        const double c = k % 3 == 0 ? 0 : sat, h = k * 36 * M_PI / 180;
        out.push_back({lo + (hi - lo) * t, tint[0] + c * std::cos(h), tint[1] + c * std::sin(h)});
    }
    return out;
}

// The benchmark over the folder given with --match-bench: two lines a row, then six checks.
void benchReport(ModelState& m) {
    using T = SelfTest;
    // Without the option there is no output and no check, so callers can call this
    // unconditionally.
    const auto folder = T::value("--match-bench");
    if (!folder) return;
    const auto rows = GradeMatch::benchmark(*folder, *core_calls::engine(m), [](const std::string& line) { T::print(line); });
    for (const auto& r : rows)
        T::print(T::format("    score %3.0f%% \u2192 %3.0f%% (all of it %3.0f%%)", r.scores.photo, r.scores.matched,
                           r.scores.truth));
    for (const auto& r : rows)
        T::print(T::format("  match %-40s before %5.2f  old %5.2f  new %5.2f   worst 1%% %5.1f \u2192 %5.1f   clipped "
                           "%4.1f%% \u2192 %4.1f%% (right answer %4.1f%%)",
                           r.name.c_str(), r.before, r.old, r.now, r.worstBefore, r.worstNew, r.clipBefore * 100,
                           r.clipNew * 100, r.clipTruth * 100));
    // At least 1, so that a folder without pairs gives means of 0 instead of a division by zero.
    const double n = double(std::max<std::size_t>(rows.size(), 1));
    auto mean = [&](auto field) {
        double sum = 0;
        for (const auto& r : rows) sum += field(r);
        return sum / n;
    };
    const double now = mean([](const auto& r) { return r.now; }), old = mean([](const auto& r) { return r.old; }),
                 before = mean([](const auto& r) { return r.before; });
    // Joined to the checks below because an empty list of rows would otherwise satisfy those that
    // just look for exceptions.
    const bool any = !rows.empty();
    T::check(any && now < old,
             T::format("matching a different photo with the same look: closer than before (%.2f, was %.2f, unmatched %.2f)",
                       now, old, before));
    T::check(any && now < before, "\u2026and closer than not matching at all");
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
        return out;
    };
    // Gathers the names of pairs that break a rule, so the message can say which; the later checks
    // clear and reuse it.
    std::vector<std::string> off;
    // The match must beat the unmatched photo, and the true grade may score at most 1 below the
    // match. With photo 40 and matched 70, a truth of 69.5 passes and one of 68 is listed.
    for (const auto& r : rows)
        if (!(r.scores.matched > r.scores.photo && r.scores.truth >= r.scores.matched - 1)) off.push_back(r.name);
    T::check(any && off.empty(),
             T::format("the score goes up with the match on every pair (%.0f%% \u2192 %.0f%%, all of it %.0f%%)",
                       mean([](const auto& r) { return r.scores.photo; }),
                       mean([](const auto& r) { return r.scores.matched; }),
                       mean([](const auto& r) { return r.scores.truth; })) +
                 (off.empty() ? "" : ": not on " + joined(off)));
    off.clear();
    // Up to 3 more than before is tolerated on the worst pixels.
    for (const auto& r : rows)
        if (r.worstNew > r.worstBefore + 3) off.push_back(T::format("%s %.1f \u2192 %.1f", r.name.c_str(), r.worstBefore, r.worstNew));
    T::check(any && off.empty(),
             "no part of a photo is made much worse (the worst 1% of pixels)" + (off.empty() ? "" : ": " + joined(off)));
    off.clear();
    for (const auto& r : rows) {
        // The limit starts from the larger of the two: a photo that clips already, or a true grade
        // that clips, is not held against the match. With 1% before and 4% in the right answer, up
        // to 6% passes, as the values are fractions and 0.02 is two points.
        const double most = r.clipBefore <= r.clipTruth ? r.clipTruth : r.clipBefore;
        if (r.clipNew > most + 0.02)
            off.push_back(T::format("%s %.1f%% \u2192 %.1f%%", r.name.c_str(), r.clipBefore * 100, r.clipNew * 100));
    }
    T::check(any && off.empty(), "a match doesn't clip highlights or shadows" + (off.empty() ? "" : ": " + joined(off)));
    double slope = 0, wheel = 0, mixer = 0;
    bool first = true;
    for (const auto& r : rows) {
        const double s = GradeMatch::steepest(r.recipe.curve);
        // The first row sets the slope outright, so the printed figure comes from a real curve and
        // not from the initial 0.
        slope = first ? s : std::max(slope, s);
        first = false;
        // A black-and-white reference's toning may take the wheels further.
        if (!r.mono)
            for (const auto& w : r.recipe.wheels) wheel = std::max(wheel, w.sat);
        // Hue and saturation shifts can be negative, so their sizes are compared, and both share
        // the limit of 50.
        for (const auto& b : r.recipe.mixer) mixer = std::max({mixer, std::fabs(b.hue), std::fabs(b.sat)});
    }
    T::check(any && slope <= GradeMatch::maximumSlope + 0.05 && wheel <= 30 && mixer <= 50,
             T::format("the controls stay within what an edit would use (curve slope up to %.1f, wheels up to %.0f, "
                       "mixer up to %.0f)",
                       slope, wheel, mixer));
}

}  // namespace

// The synthetic fit needs no photo; the session does, and makes its own reference file from the
// open photo, which is deleted at the end. Along the way the open photo's edit is replaced by a
// small working edit, and the cancel check returns to that one.
Task SelfTest::matchTests(ModelState& m) {
    using T = SelfTest;
    namespace fs = std::filesystem;
    {
        // The reference has a narrower lightness range, with lifted blacks and lowered whites, and
        // a tint toward red and yellow. Chroma is the same in both, so tone and cast are what the
        // fit has to find.
        const auto photo = ramp(0.05, 0.98, {0, 0}, 0.08), reference = ramp(0.22, 0.72, {0.012, 0.02}, 0.08);
        const GradeMatch match(photo, reference);
        const GradeMatch::Strengths full{1, 1, 1}, off{0, 0, 0};
        EditSettings edit;
        match.recipe.apply(edit, full);
        // The recipe's effect on the photo's colours is analysed afresh, so the checks measure the
        // outcome and not the recipe's numbers.
        const GradeMatch::Analysis after(match.output(match.recipe, full));
        // The photo's darkest tones start near 0.05 and the reference's near 0.22, so 0.15 asks
        // for more than half of the lift.
        T::check(after.q[0] > 0.15,
                 T::format("a matte reference lifts the blacks (%.2f \u2192 %.2f)", match.source.q[0], after.q[0]));
        T::check(std::fabs(after.q[4] - match.source.q[4]) < 0.12,
                 T::format("\u2026while the photo keeps its exposure (middle %.2f \u2192 %.2f; the reference's is %.2f)",
                           match.source.q[4], after.q[4], match.reference.q[4]));
        const GradeMatch::Analysis ref(reference);
        // The reference's tint is about 0.023 from neutral. Greys left untouched would be that far
        // off and fail the limit of 0.012.
        T::check(std::hypot(after.neutral[1][0] - ref.neutral[1][0], after.neutral[1][1] - ref.neutral[1][1]) < 0.012,
                 "the reference's warm cast is in the photo's greys");
        // One wheel in use is enough, since the cast need not show in all three tone ranges.
        T::check(!edit.curve.isNeutral() &&
                     (edit.gradeShadows.sat > 0 || edit.gradeMidtones.sat > 0 || edit.gradeHighlights.sat > 0),
                 "the match is made of ordinary controls: a tone curve and colour-grading wheels");
        EditSettings none;
        // Applied to a fresh edit, zero strengths must leave the curve, the wheel and the
        // saturation at their neutral values.
        match.recipe.apply(none, off);
        T::check(none.curve.isNeutral() && none.gradeMidtones.sat == 0 && none.saturation == 0,
                 "each part has its own strength, down to nothing");
        const double matched = match.score(full, {}).overall, unmatched = match.score(off, {}).overall;
        // The match has to gain more than 10 points: from 40% without it, over 50%.
        T::check(unmatched + 10 < matched,
                 T::format("the score shows how close it is (%.0f%% matched, %.0f%% without it)", matched, unmatched));
    }

    const auto open = core_calls::currentURL(m);
    if (!open) {
        // The benchmark works from its own folder, so it still runs when no photo is open.
        benchReport(m);
        co_return;
    }
    const fs::path folder = T::value("--out") ? fs::path(*T::value("--out")) : fs::temp_directory_path();
    // The random part keeps the name from colliding with a file from another run.
    const fs::path file = folder / ("match-ref-" + Uuid::random().text().substr(0, 6) + ".jpg");
    const QUrl refURL = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    {
        EditSettings refEdit;
        // The reference is the open photo itself under a known look, so the grade to be found is
        // real. Mirroring it keeps the two from lining up pixel for pixel.
        refEdit.lookID = "matte-editorial";
        refEdit.crop.flipped = true;
        const auto look = core_calls::look(m, refEdit.lookID);
        ExportOptions options;
        options.format = ExportFormat::jpeg;
        options.colorSpace = ExportColorSpace::sRGB;
        options.longEdge = 900;
        options.quality = 0.92;
        options.suffix = "";
        options.videoCodec = VideoCodec::prores422;
        // An export error is not reported here; the session checks below depend on the file and
        // are where it would show.
        try {
            core_calls::engine(m)->exportPhoto(fileOnly(*open), refEdit, look ? &*look : nullptr, options, file);
        } catch (const std::exception&) {
        }
    }
    core_calls::editModel(m).commit();
    EditSettings working;
    // A value other than zero, so the check below can tell that the match left exposure alone.
    working.exposure = 0.2;
    core_calls::setSettings(m, working);
    core_calls::editModel(m).commit();
    // Read back from the model rather than taken from working, because the cancel check compares
    // whole edits with what the model really held.
    const EditSettings saved = core_calls::settings(m);

    core_calls::matchModel(m).startMatch(refURL);
    // Without a session the steps in the else branch have nothing to act on, so a timeout counts
    // as one failure and they are passed over.
    if (!co_await T::waitFor(30, [&m] { return snapshots_calls::matchSession(m).has_value(); })) {
        T::check(false, "matching shows the reference beside the photo");
    } else {
        T::check(core_calls::referencePhoto(m) == refURL, "matching shows the reference beside the photo");
        // Refers to the model's live settings, so it is read before the strength changes below
        // alter them.
        const EditSettings& e = core_calls::settings(m);
        T::check(!e.lookID && !e.curve.isNeutral() && e.exposure == 0.2,
                 "the match goes onto the photo as a tone curve (its exposure stays)");
        const double score = snapshots_calls::matchSession(m) ? snapshots_calls::matchSession(m)->score.overall : 0;
        T::check(snapshots_calls::matchSession(m) && score > 0, T::format("\u2026with a score (%.0f%% of the reference's grade)", score));
        core_calls::matchModel(m).setMatchStrength(MatchModel::MatchStrength::tone, 0, true);
        T::check(core_calls::settings(m).curve.isNeutral(), "Tone at 0% takes the tone part away");
        // The tone part is put back before the match is saved, because the saved look is later
        // expected to contain a curve.
        core_calls::matchModel(m).setMatchStrength(MatchModel::MatchStrength::tone, 1, true);
        // The order is fixed: start a point, click the photo, then click the reference to complete
        // the pair. At x = 0.5 the mirrored reference shows the same part of the scene, as 1 − 0.5
        // = 0.5.
        core_calls::matchModel(m).startMatchPoint();
        core_calls::matchModel(m).matchPhotoClick({0.5, 0.35});
        core_calls::matchModel(m).matchRefClick({0.5, 0.35});
        T::check(snapshots_calls::matchSession(m) && snapshots_calls::matchSession(m)->points.size() == 1 && core_calls::settings(m).colour.pins.size() == 1,
                 "a match point becomes a colour pin");
        // Saving replaces the session's controls with a look that the edit names by its id, which
        // is how the loop below finds it.
        core_calls::matchModel(m).finishMatch(true);
        std::optional<Look> look;
        if (core_calls::settings(m).lookID)
            for (const auto& l : looks_calls::looks(m))
                if (l.id == *core_calls::settings(m).lookID) {
                    // Copied, because the list of looks is replaced during the clean-up below.
                    look = l;
                    break;
                }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        T::check(look && look->name.rfind("Match \u2013 ", 0) == 0 && !snapshots_calls::matchSession(m) && !core_calls::referencePhoto(m),
                 "Save as Look puts the match in My Looks");
        if (look) {
            const auto again = LookLibrary::editable(*look);
            T::check(again && !again->second.curve.isNeutral(), "\u2026and the look can be edited again, curve and all");
            try {
                // The look was made just for this check. A failed removal is ignored, and the look
                // still leaves the model's list below.
                LookLibrary::remove(*look);
            } catch (const std::exception&) {
            }
            // A copy is edited and handed back through setLooks, which replaces the model's list
            // as a whole.
            auto list = looks_calls::looks(m);
            std::erase_if(list, [&](const Look& l) { return l.id == look->id; });
            looks_calls::setLooks(m, std::move(list));
        }
    }
    // The edit still names the look just removed, so the saved edit is restored before a second
    // session starts.
    core_calls::editModel(m).commit();
    core_calls::setSettings(m, saved);
    core_calls::editModel(m).commit();
    core_calls::matchModel(m).startMatch(refURL);
    if (co_await T::waitFor(30, [&m] { return snapshots_calls::matchSession(m).has_value(); })) {
        core_calls::matchModel(m).cancelMatch();
        // The whole edit is compared, so a leftover curve, wheel or pin from the match makes this
        // fail.
        T::check(core_calls::settings(m) == saved && !snapshots_calls::matchSession(m), "Cancel puts the edit back as it was");
    }
    std::error_code ec;
    // With an error code the call does not throw, even when the export left no file to remove.
    fs::remove(file, ec);
    benchReport(m);
}

}  // namespace k58
