// The grade-match benchmark: how close a match to another photo graded with the same look
// comes to the photo's own graded version, against the older colour transfer and no match.
#include "tools/grade_match.h"
#include "platform/printed.h"

#include "colour/color_match.h"
#include "colour/color_space.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace k58 {

namespace {

using LabGradeMatchBench = GradeMatch::Lab;
// Stands for a distance that cannot be computed, so a pair that does not compare is never read as
// a perfect 0. Ordinary comparisons with it are false, so code that ranks or takes a maximum has
// to test with std::isnan first.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The size test comes first because the sizes are unsigned: with a suffix longer than the name the
// subtraction would wrap to a huge position.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

double distanceGradeMatchBench(const LabGradeMatchBench& a, const LabGradeMatchBench& b) {
    return 100 * std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Mean distance of colours paired by index, so both lists must hold the same pixels in the same
// order. Lists that are empty or of unequal length give nan, since no pairing would mean anything.
double diff(const std::vector<LabGradeMatchBench>& a, const std::vector<LabGradeMatchBench>& b) {
    if (a.empty() || a.size() != b.size()) return nan;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += distanceGradeMatchBench(a[i], b[i]);
    return sum / double(a.size());
}

// The 99th percentile of the distances, so a few stray pixels do not decide the figure. The index
// is cut down to a whole number: 11 distances give 10 × 0.99 = 9.9, so entry 9, the second
// largest. Unlike the mean above, lists of unequal length are compared over their common start.
double worst(const std::vector<LabGradeMatchBench>& a, const std::vector<LabGradeMatchBench>& b) {
    std::vector<double> d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d.push_back(distanceGradeMatchBench(a[i], b[i]));
    if (d.empty()) return nan;
    std::sort(d.begin(), d.end());
    return d[std::size_t(double(d.size() - 1) * 0.99)];
}

// The sRGB transfer function, mirrored for negative input: a colour outside the gamut has negative
// linear channels, and std::pow of those would give nan. The curve therefore runs on the magnitude
// and the sign is put back; 0.5 gives about 0.735 and −0.5 about −0.735.
double encode(double x) {
    const double m = std::fabs(x);
    const double e = m <= 0.0031308 ? 12.92 * m : 1.055 * std::pow(m, 1 / 2.4) - 0.055;
    return std::copysign(e, x);
}

// Share of colours at an end of the range, 0…1. An empty list gives 0 here, not nan.
double clipped(const std::vector<LabGradeMatchBench>& a) {
    if (a.empty()) return 0;
    std::size_t n = 0;
    for (const LabGradeMatchBench& c : a) {
        const Vec3 lin = CS::fromOKLab({c[0], c[1], c[2]});
        const double top = std::max({encode(lin[0]), encode(lin[1]), encode(lin[2])});
        // One full channel is enough, so a strongly coloured highlight counts as well as white.
        // The dark end is judged by OKLab lightness instead, and a colour is counted once
        // whichever test it meets.
        if (top > 0.998 || c[0] < 0.01) ++n;
    }
    return double(n) / double(a.size());
}


// Formatted strings as a list: ["a", "b"].
std::string quoted(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// The separator depends on the text so far being non-empty, not on the position, so the formatter
// passed in must return some text for its first value or the space after it is lost.
template <class Range, class F>
std::string joined(const Range& values, F each) {
    std::string out;
    for (const auto& v : values) out += (out.empty() ? "" : " ") + each(v);
    return out;
}

std::string q(const GradeMatch::Analysis& a) {
    return joined(a.q, [](double v) { return printed("%.2f", v); });
}
std::string n(const GradeMatch::Analysis& a) {
    return joined(a.neutral, [](const GradeMatch::AB& v) { return printed("(%.3f,%.3f)", v[0], v[1]); });
}
std::string f(const std::array<double, 8>& values) {
    return joined(values, [](double v) { return printed("%6.3f", v); });
}
// A family without a wanted value prints as a dash padded to six characters, the width of a
// formatted number, so the columns stay under those of the plain version above.
std::string fo(const std::array<std::optional<double>, 8>& values) {
    return joined(values, [](const std::optional<double>& v) { return v ? printed("%6.3f", *v) : std::string("     -"); });
}

// "wheels [...] sat 4.0 mixer [...]" of a recipe.
std::string recipeText(const GradeMatch::Recipe& r) {
    std::vector<std::string> wheels, mixer;
    for (const GradeWheel& w : r.wheels) wheels.push_back(printed("%.0f/%.1f", w.hue, w.sat));
    for (const MixerBand& b : r.mixer) mixer.push_back(printed("%.0f/%.0f", b.hue, b.sat));
    return "wheels " + quoted(wheels) + " sat " + printed("%.1f", r.saturation) + " mixer " + quoted(mixer);
}
std::string curveText(const GradeMatch::Recipe& r) {
    std::vector<std::string> points;
    for (const Point& p : r.curve) points.push_back(printed("%.2f>%.2f", p.x, p.y));
    return quoted(points);
}

using Strengths = GradeMatch::Strengths;
struct Named {
    const char* name;
    Strengths strengths;
};
// Each triple is in the order tone, colour, saturation. The "start" entry is a literal copy of the
// defaults in Strengths and has to be changed along with them.
constexpr Named namedStrengths[] = {{"off", {0, 0, 0}},    {"start", {1.0, 0.3, 0.25}}, {"full", {1, 1, 1}},
                                    {"tone", {1, 0, 0}},   {"colour", {0, 1, 0}},       {"sat", {0, 0, 1}}};

// The strengths grid: the mean distance to the truth of every case at each of 60 strengths,
// the best twelve printed.
void printGrid(const std::vector<std::tuple<GradeMatch, std::vector<LabGradeMatchBench>, std::vector<LabGradeMatchBench>>>& cases,
               const std::function<void(const std::string&)>& print) {
    std::vector<std::pair<double, std::string>> lines;
    for (double tone : {0.8, 1.0})
        for (double colour : {0.0, 0.2, 0.35, 0.5, 0.75, 1.0})
            for (double saturation : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                // The largest loss starts at 0, so strengths that bring no case further from its
                // truth than the untouched photo print +0.00.
                double sum = 0, largest = 0;
                for (const auto& [match, source, truth] : cases) {
                    // The recipe is already fitted; each grid point only applies it again at other
                    // strengths, which keeps 60 points per case affordable.
                    const double m = diff(GradeMatch::evaluate(source, match.recipe, {tone, colour, saturation}), truth);
                    const double b = diff(source, truth);
                    sum += m;
                    // A positive difference means the match moved the photo away from its truth:
                    // 6.0 matched against 4.5 unmatched counts as 1.5. The nan test guards only
                    // this maximum; the sum above takes nan in and passes it on to the mean.
                    if (!std::isnan(m - b)) largest = std::max(largest, m - b);
                }
                const double mean = cases.empty() ? nan : sum / double(cases.size());
                lines.emplace_back(mean, printed("strengths tone %.1f colour %.2f saturation %.2f \u2192 %.2f (worst vs "
                                                "unmatched %+.2f)",
                                                tone, colour, saturation, mean, largest));
            }
    // Means that are not numbers last, so the order stays a strict one.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) {
        // A nan never sorts before anything and a number always sorts before a nan, so all nans
        // rank as equals and the stable sort leaves them in grid order.
        if (std::isnan(x.first)) return false;
        return std::isnan(y.first) || x.first < y.first;
    });
    for (std::size_t i = 0; i < std::min<std::size_t>(12, lines.size()); ++i) print("  grid " + lines[i].second);
}

// The thirteen diagnostic lines of one case.
void printDiagnostics(const std::string& photo, const std::string& reference, const std::string& look,
                      const GradeMatch& match, const std::vector<LabGradeMatchBench>& source, const std::vector<LabGradeMatchBench>& truth,
                      const std::function<void(const std::string&)>& print) {
    const std::string label = photo + " \u2190 " + reference + " " + look;
    print("    RECIPE " + label + ": " + recipeText(match.recipe));
    print("    RECIPE curve " + curveText(match.recipe));
    const std::string tight = photo + "\u2190" + reference + " " + look;
    for (const Named& s : namedStrengths) {
        const GradeMatch::Score sc = match.score(s.strengths, {});
        print(printed("    SCORE %s %-6s overall %3.0f tone %3.0f colour %3.0f sat %3.0f", tight.c_str(), s.name, sc.overall,
                     sc.tone, sc.colour, sc.saturation));
    }
    // A second match whose reference is the photo's own graded version. It shows how near the
    // controls come when the answer itself is given, which separates their limits from what is
    // lost by learning from another photo. It costs one more full fit per case.
    const GradeMatch oracle(source, truth);
    // Mean distance to the truth of the photo put through a recipe at given strengths; with one
    // strength at 1 and the others at 0 it shows what that part does alone.
    auto off = [&](const GradeMatch::Recipe& r, Strengths st) { return diff(GradeMatch::evaluate(source, r, st), truth); };
    print(printed("    tone %.2f  colour %.2f  sat %.2f  | same-photo oracle %.2f (tone %.2f colour %.2f sat %.2f)",
                 off(match.recipe, {1, 0, 0}), off(match.recipe, {0, 1, 0}), off(match.recipe, {0, 0, 1}),
                 off(oracle.recipe, {1, 1, 1}), off(oracle.recipe, {1, 0, 0}), off(oracle.recipe, {0, 1, 0}),
                 off(oracle.recipe, {0, 0, 1})));
    const GradeMatch::Analysis truthA(truth);
    print("    q photo " + q(match.source) + "\n    q ref   " + q(match.reference) + "\n    q truth " + q(truthA) +
          "\n    want    " + joined(match.wantQ, [](double v) { return printed("%.2f", v); }));
    print("    neutral photo " + n(match.source) + "  ref " + n(match.reference) + "  truth " + n(truthA));
    print(printed("    chroma photo %.3f ref %.3f truth %.3f", match.source.colourfulChroma, match.reference.colourfulChroma,
                 truthA.colourfulChroma));
    // What the oracle's fitted recipe really yields at full strength. Set beside the wanted values
    // below, it tells a plan that aimed wrong from a fit that did not reach its aim.
    const GradeMatch::Analysis got(oracle.output(oracle.recipe, {1, 1, 1}));
    std::vector<std::string> wantNeutral;
    for (const auto& v : oracle.wantNeutral) wantNeutral.push_back(printed("(%.3f,%.3f)", v[0], v[1]));
    print("    ORACLE neutral want " + quoted(wantNeutral) + " got " + n(got));
    const std::string more = "\n                  ";
    print("    ORACLE hue    photo " + f(oracle.source.hue) + more + "want " + fo(oracle.wantHue) + more + "got  " +
          f(got.hue) + more + "truth" + f(truthA.hue));
    print("    ORACLE chroma photo " + f(oracle.source.chroma) + more + "want " + fo(oracle.wantChroma) + more + "got  " +
          f(got.chroma) + more + "truth" + f(truthA.chroma));
    print("    ORACLE weight photo " + f(oracle.source.weight) + "  truth " + f(truthA.weight));
    print("    ORACLE recipe " + recipeText(oracle.recipe));
    print("    ORACLE curve " + curveText(oracle.recipe));
}

}  // namespace

std::vector<GradeMatch::BenchRow> GradeMatch::benchmark(const std::filesystem::path& folder, const Engine&,
                                                        const std::function<void(const std::string&)>& given) {
    // Calling an empty std::function throws, so a default printer takes its place. It flushes
    // after each line, so progress shows during a long run even when the output is piped.
    const std::function<void(const std::string&)> print = given ? given : [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    std::vector<BenchRow> rows;
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path().filename().string());
    // The error_code forms report a missing or unreadable folder here instead of throwing. An
    // error partway through the listing also ends with no rows, as the names gathered so far may
    // be incomplete.
    if (ec) return rows;
    const std::string original = "-original.jpg";
    // The set removes duplicates and sorts, so which two names are taken does not depend on the
    // order the file system lists them in.
    std::set<std::string> nameSet;
    for (const auto& f : files)
        if (endsWith(f, original)) {
            std::string n = f;
            for (std::size_t at; (at = n.find(original)) != std::string::npos;) n.erase(at, original.size());
            nameSet.insert(n);
        }
    if (nameSet.size() < 2) return rows;
    const std::string a = *nameSet.begin(), b = *std::next(nameSet.begin());
    // Cuts the look out of a file name: for the name "sea", "sea-warm.jpg" has 12 characters, less
    // 3 for the name, 1 for the hyphen and 4 for the extension, which leaves the 4 of "warm".
    auto looks = [&files, &original](const std::string& name) {
        std::set<std::string> out;
        for (const auto& f : files)
            if (f.rfind(name + "-", 0) == 0 && endsWith(f, ".jpg") && !endsWith(f, original) &&
                f.size() >= name.size() + 1 + 4)
                out.insert(f.substr(name.size() + 1, f.size() - name.size() - 1 - 4));
        return out;
    };
    std::vector<std::string> shared;
    // std::set_intersection needs both ranges sorted, which sets are; the shared looks, and so the
    // rows, come out in sorted order.
    const auto la = looks(a), lb = looks(b);
    std::set_intersection(la.begin(), la.end(), lb.begin(), lb.end(), std::back_inserter(shared));

    // Each file is decoded once though it serves several cases: the grading that is the reference
    // in one direction is the truth in the other. Returning a reference into the map is sound
    // because later insertions into a std::map do not move its elements.
    std::map<std::string, std::vector<LabGradeMatchBench>> cache;
    auto samples = [&](const std::string& file) -> const std::vector<LabGradeMatchBench>& {
        auto it = cache.find(file);
        if (it != cache.end()) return it->second;
        std::vector<LabGradeMatchBench> out;
        try {
            DecodeKey key;
            key.noiseReduction = 0;
            key.lensCorrection = false;
            key.temp = key.tint = key.exposure = 0;
            key.flat = false;
            const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / file).string()));
            for (const auto& c : Offscreen::labSamples(Decoding::decode(url, 600, key, 0))) out.push_back(c);
        } catch (const std::exception&) {
            // Drops a list left half filled by the exception. The empty list is cached like any
            // other, so the file is not tried again and its cases are skipped when the rows are
            // built.
            out.clear();
        }
        return cache.emplace(file, std::move(out)).first->second;
    };
    // Only the variable's presence counts; setting it to an empty value or to 0 also turns the
    // grid on.
    if (std::getenv("QUILLFERN_MATCH_GRID")) {
        // Every case, none skipped, each fitted once; only the recipe is applied again.
        std::vector<std::tuple<GradeMatch, std::vector<LabGradeMatchBench>, std::vector<LabGradeMatchBench>>> cases;
        for (const auto& look : shared)
            for (const auto& [photo, reference] : {std::pair{a, b}, std::pair{b, a}}) {
                const auto source = samples(photo + original);
                const auto truth = samples(photo + "-" + look + ".jpg");
                const auto ref = samples(reference + "-" + look + ".jpg");
                cases.emplace_back(GradeMatch(source, ref, true), source, truth);
            }
        printGrid(cases, print);
        // These shares are static and so outlive this call. The values repeat the initial ones in
        // the header, and the two places have to change together; the rows below then run with
        // them whatever was set before.
        castShare = 1.0;
        hueShare = 0.6;
        chromaShare = 0.7;
        saturationShare = 0.5;
    }
    const Strengths off{0, 0, 0}, full{1, 1, 1};
    for (const auto& look : shared)
        for (const auto& [photo, reference] : {std::pair{a, b}, std::pair{b, a}}) {
            const auto source = samples(photo + original);
            const auto truth = samples(photo + "-" + look + ".jpg");
            const auto ref = samples(reference + "-" + look + ".jpg");
            // The truth must match the photo pixel for pixel, so a differing count rules the case
            // out. The reference shows another picture and may be of any size, as long as it
            // decoded to something.
            if (source.empty() || source.size() != truth.size() || ref.empty()) continue;
            std::vector<Vec3> s3, r3;
            for (const auto& c : source) s3.push_back({c[0], c[1], c[2]});
            for (const auto& c : ref) r3.push_back({c[0], c[1], c[2]});
            const ColorMatch transfer(s3, r3, false);
            std::vector<LabGradeMatchBench> oldOut;
            // Transferred colour by colour in the photo's order, which the comparison by index
            // with the truth relies on.
            for (const auto& c : s3) {
                const Vec3 v = transfer.apply(c);
                oldOut.push_back({v[0], v[1], v[2]});
            }
            const GradeMatch match(source, ref, true);  // its gradings are JPEGs
            // Uses the match's own starting strengths, not the fixed defaults, so a
            // black-and-white reference is measured at full strength.
            const auto now = evaluate(source, match.recipe, match.start());
            BenchRow row;
            row.name = photo + " \u2190 " + reference + " " + look;
            row.before = diff(source, truth);
            row.old = diff(oldOut, truth);
            row.now = diff(now, truth);
            row.worstBefore = worst(source, truth);
            row.worstNew = worst(now, truth);
            row.clipBefore = clipped(source);
            row.clipNew = clipped(now);
            row.clipTruth = clipped(truth);
            row.recipe = match.recipe;
            row.mono = match.mono;
            // The three scores come from the match itself at zero, starting and full strengths,
            // without pins; the truth samples enter none of them.
            row.scores.photo = match.score(off, {}).overall;
            row.scores.matched = match.score(match.start(), {}).overall;
            row.scores.truth = match.score(full, {}).overall;
            // The row is moved from here and must not be read afterwards; the diagnostics take the
            // match instead.
            rows.push_back(std::move(row));
            if (std::getenv("QUILLFERN_MATCH_DEBUG")) printDiagnostics(photo, reference, look, match, source, truth, print);
        }
    return rows;
}

}  // namespace k58
