// The grade-match benchmark: how close a match to another photo graded with the same look
// comes to the photo's own graded version, against the older colour transfer and no match.
#include "tools/grade_match.h"

#include "colour/color_match.h"
#include "colour/color_space.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace k58 {

namespace {

using Lab = GradeMatch::Lab;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

double distance(const Lab& a, const Lab& b) {
    return 100 * std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double diff(const std::vector<Lab>& a, const std::vector<Lab>& b) {
    if (a.empty() || a.size() != b.size()) return nan;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += distance(a[i], b[i]);
    return sum / double(a.size());
}

double worst(const std::vector<Lab>& a, const std::vector<Lab>& b) {
    std::vector<double> d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d.push_back(distance(a[i], b[i]));
    if (d.empty()) return nan;
    std::sort(d.begin(), d.end());
    return d[std::size_t(double(d.size() - 1) * 0.99)];
}

double encode(double x) {
    const double m = std::fabs(x);
    const double e = m <= 0.0031308 ? 12.92 * m : 1.055 * std::pow(m, 1 / 2.4) - 0.055;
    return std::copysign(e, x);
}

double clipped(const std::vector<Lab>& a) {
    if (a.empty()) return 0;
    std::size_t n = 0;
    for (const Lab& c : a) {
        const Vec3 lin = CS::fromOKLab({c[0], c[1], c[2]});
        const double top = std::max({encode(lin[0]), encode(lin[1]), encode(lin[2])});
        if (top > 0.998 || c[0] < 0.01) ++n;
    }
    return double(n) / double(a.size());
}

}  // namespace

std::vector<GradeMatch::BenchRow> GradeMatch::benchmark(const std::filesystem::path& folder, const Engine&) {
    std::vector<BenchRow> rows;
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path().filename().string());
    if (ec) return rows;
    const std::string original = "-original.jpg";
    std::set<std::string> nameSet;
    for (const auto& f : files)
        if (endsWith(f, original)) {
            std::string n = f;
            for (std::size_t at; (at = n.find(original)) != std::string::npos;) n.erase(at, original.size());
            nameSet.insert(n);
        }
    if (nameSet.size() < 2) return rows;
    const std::string a = *nameSet.begin(), b = *std::next(nameSet.begin());
    auto looks = [&files, &original](const std::string& name) {
        std::set<std::string> out;
        for (const auto& f : files)
            if (f.rfind(name + "-", 0) == 0 && endsWith(f, ".jpg") && !endsWith(f, original) &&
                f.size() >= name.size() + 1 + 4)
                out.insert(f.substr(name.size() + 1, f.size() - name.size() - 1 - 4));
        return out;
    };
    std::vector<std::string> shared;
    const auto la = looks(a), lb = looks(b);
    std::set_intersection(la.begin(), la.end(), lb.begin(), lb.end(), std::back_inserter(shared));

    std::map<std::string, std::vector<Lab>> cache;
    auto samples = [&](const std::string& file) -> const std::vector<Lab>& {
        auto it = cache.find(file);
        if (it != cache.end()) return it->second;
        std::vector<Lab> out;
        try {
            DecodeKey key;
            key.noiseReduction = 0;
            key.lensCorrection = false;
            key.temp = key.tint = key.exposure = 0;
            key.flat = false;
            const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / file).string()));
            for (const auto& c : Offscreen::labSamples(Decoding::decode(url, 600, key, 0))) out.push_back(c);
        } catch (const std::exception&) {
            out.clear();
        }
        return cache.emplace(file, std::move(out)).first->second;
    };
    const Strengths start{1.0, 0.3, 0.25}, off{0, 0, 0}, full{1, 1, 1};
    for (const auto& look : shared)
        for (const auto& [photo, reference] : {std::pair{a, b}, std::pair{b, a}}) {
            const auto source = samples(photo + original);
            const auto truth = samples(photo + "-" + look + ".jpg");
            const auto ref = samples(reference + "-" + look + ".jpg");
            if (source.empty() || source.size() != truth.size() || ref.empty()) continue;
            std::vector<Vec3> s3, r3;
            for (const auto& c : source) s3.push_back({c[0], c[1], c[2]});
            for (const auto& c : ref) r3.push_back({c[0], c[1], c[2]});
            const ColorMatch transfer(s3, r3, false);
            std::vector<Lab> oldOut;
            for (const auto& c : s3) {
                const Vec3 v = transfer.apply(c);
                oldOut.push_back({v[0], v[1], v[2]});
            }
            const GradeMatch match(source, ref);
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
            row.scores.photo = match.score(off, {}).overall;
            row.scores.matched = match.score(match.start(), {}).overall;
            row.scores.truth = match.score(full, {}).overall;
            rows.push_back(std::move(row));
        }
    return rows;
}

}  // namespace k58
