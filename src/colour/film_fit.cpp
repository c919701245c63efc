#include "colour/film_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "colour/cube_sampler.h"
#include "colour/lut_builder.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

namespace k58::FilmCalibration {

namespace {

constexpr int kBins = 24;
constexpr std::size_t kMinBinCount = 6;
constexpr std::size_t kMinCurvePoints = 4;
constexpr double kSigma = 0.09;
constexpr double kPrior = 3;

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// The tone curve of one channel from the film values binned by the affine prediction;
// none with fewer than four well-filled bins.
std::optional<Curve1D> channelCurve(const std::vector<ColourPair>& pairs, const std::vector<Vec3>& affine, int c) {
    std::array<std::vector<double>, kBins> bins, inputs;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const double q = affine[k][c] * kBins;
        // The integer part, limited to the bins (the clamp first keeps the cast defined).
        const int bin = std::clamp(static_cast<int>(std::clamp(q, -1.0, double(kBins))), 0, kBins - 1);
        bins[bin].push_back(pairs[k].film[c]);
        inputs[bin].push_back(affine[k][c]);
    }
    std::vector<double> xs, ys, weights;
    for (int j = 0; j < kBins; ++j) {
        if (bins[j].size() < kMinBinCount) continue;
        // The point sits at the median input of its bin, not the bin's centre: a photo's
        // colours come in clumps, and a clump at one edge of a bin would move the curve by
        // up to half a bin there.
        const double lo = j / double(kBins), hi = (j + 1) / double(kBins);
        xs.push_back(std::clamp(medianOf(std::move(inputs[j])), lo, hi));
        weights.push_back(static_cast<double>(bins[j].size()));
        ys.push_back(medianOf(std::move(bins[j])));
    }
    if (xs.size() < kMinCurvePoints) return std::nullopt;
    ys = GlobalModel::isotonic(ys, weights);

    const std::size_t last = xs.size() - 1;
    const double y0 = ys[0] - xs[0] * (ys[1] - ys[0]) / std::max(xs[1] - xs[0], 0.001);
    const double y1 =
        ys[last] + (ys[last] - ys[last - 1]) / std::max(xs[last] - xs[last - 1], 0.001) * (1 - xs[last]);
    std::vector<std::pair<double, double>> points;
    points.reserve(xs.size() + 2);
    points.emplace_back(0.0, clamp01(y0));
    for (std::size_t i = 0; i < xs.size(); ++i) points.emplace_back(xs[i], ys[i]);
    points.emplace_back(1.0, clamp01(y1));
    return Curve1D(Curve1D::monotone(std::move(points)));
}

}  // namespace

std::optional<std::array<double, 4>> GlobalModel::solve4(const std::array<std::array<double, 4>, 4>& matrix,
                                                         const std::array<double, 4>& rhs) {
    std::array<std::array<double, 5>, 4> a;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) a[r][c] = matrix[r][c];
        a[r][4] = rhs[r];
    }
    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        for (int r = i + 1; r < 4; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        if (!(std::fabs(a[pivot][i]) > 1e-12)) return std::nullopt;
        std::swap(a[pivot], a[i]);
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            const double factor = a[j][i] / a[i][i];
            for (int c = i; c < 5; ++c) a[j][c] -= factor * a[i][c];
        }
    }
    return std::array<double, 4>{a[0][4] / a[0][0], a[1][4] / a[1][1], a[2][4] / a[2][2], a[3][4] / a[3][3]};
}

std::vector<double> GlobalModel::isotonic(const std::vector<double>& values, const std::vector<double>& weights) {
    struct Block {
        double mean, weight;
        std::size_t count;
    };
    std::vector<Block> blocks;
    blocks.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        blocks.push_back({values[i], i < weights.size() ? weights[i] : 1.0, 1});
        while (blocks.size() > 1 && blocks.back().mean < blocks[blocks.size() - 2].mean) {
            const Block top = blocks.back();
            blocks.pop_back();
            Block& below = blocks.back();
            const double weight = below.weight + top.weight;
            below.mean = weight > 0 ? (below.mean * below.weight + top.mean * top.weight) / weight
                                    : (below.mean + top.mean) / 2;
            below.weight = weight;
            below.count += top.count;
        }
    }
    std::vector<double> out;
    out.reserve(values.size());
    for (const Block& b : blocks) out.insert(out.end(), b.count, b.mean);
    return out;
}

namespace {

// The least-squares affine part of the model (matrix and offset, no curves).
GlobalModel affineFit(const std::vector<ColourPair>& pairs) {
    std::array<std::array<double, 4>, 4> normal{};
    std::array<std::array<double, 4>, 3> rhs{};
    for (const ColourPair& p : pairs) {
        const std::array<double, 4> x{p.digital[0], p.digital[1], p.digital[2], 1};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) normal[r][c] += x[r] * x[c];
            for (int ch = 0; ch < 3; ++ch) rhs[ch][r] += p.film[ch] * x[r];
        }
    }
    for (int i = 0; i < 4; ++i) normal[i][i] += 0.001;  // ridge

    GlobalModel model;
    std::array<Vec3, 3> rows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    for (int ch = 0; ch < 3; ++ch) {
        if (const auto beta = GlobalModel::solve4(normal, rhs[ch])) {
            rows[ch] = {(*beta)[0], (*beta)[1], (*beta)[2]};
            model.offset[ch] = (*beta)[3];
        }
    }
    model.matrix = Mat3::fromRows(rows[0], rows[1], rows[2]);
    return model;
}

// The tone curves of a model's affine part, fitted to the pairs.
void fitCurves(GlobalModel& model, const std::vector<ColourPair>& pairs) {
    std::vector<Vec3> affine;
    affine.reserve(pairs.size());
    for (const ColourPair& p : pairs) {
        const Vec3 v = model.matrix * p.digital;
        affine.push_back({v[0] + model.offset[0], v[1] + model.offset[1], v[2] + model.offset[2]});
    }
    for (int ch = 0; ch < 3; ++ch) model.curves[ch] = channelCurve(pairs, affine, ch);
}

}  // namespace

GlobalModel GlobalModel::fit(const std::vector<ColourPair>& pairs) {
    GlobalModel model = affineFit(pairs);
    fitCurves(model, pairs);
    return model;
}

Vec3 GlobalModel::apply(const Vec3& digital) const {
    Vec3 v = matrix * digital;
    for (int c = 0; c < 3; ++c) {
        v[c] += offset[c];
        if (curves[c]) v[c] = curves[c]->value(v[c]);
    }
    return v;
}

Vec3 Residual::sample(const Vec3& colour) const {
    const auto need = static_cast<std::size_t>(4 * n * n * n);
    if (n < 2 || grid.size() != need) return {0, 0, 0};
    return sampleCube(grid.data(), n, colour);
}

namespace {

// What the global model leaves of each pair's film colour.
std::vector<Vec3> residualsOf(const std::vector<ColourPair>& pairs, const GlobalModel& model) {
    std::vector<Vec3> out;
    out.reserve(pairs.size());
    for (const ColourPair& p : pairs) {
        const Vec3 m = model.apply(p.digital);
        out.push_back({p.film[0] - m[0], p.film[1] - m[1], p.film[2] - m[2]});
    }
    return out;
}

// A residual grid filled point by point from each point's colour (blue slices in parallel).
template <class At>
Residual gridOf(At&& at) {
    Residual out;
    const std::int64_t n = out.n;
    out.grid.assign(static_cast<std::size_t>(4 * n * n * n), 0.0f);
    const double top = static_cast<double>(n - 1);
    float* grid = out.grid.data();
    parallelFor(static_cast<std::size_t>(n), [&](std::size_t slice) {
        const auto b = static_cast<std::int64_t>(slice);
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r) {
                const Vec3 p{static_cast<double>(r) / top, static_cast<double>(g) / top, static_cast<double>(b) / top};
                const Vec3 c = at(p);
                float* e = grid + cubeIndex(n, r, g, b);
                for (int k = 0; k < 3; ++k) e[k] = static_cast<float>(c[k]);
            }
    });
    return out;
}

}  // namespace

Residual residualGrid(const std::vector<ColourPair>& pairs, const GlobalModel& model) {
    const std::vector<Vec3> residuals = residualsOf(pairs, model);
    const double cutoff = 9 * kSigma * kSigma;
    const double twoSigma2 = 2 * kSigma * kSigma;
    return gridOf([&](const Vec3& p) {
        double weight = 0;
        Vec3 sum{0, 0, 0};
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const Vec3& d = pairs[k].digital;
            const double dr = d[0] - p[0], dg = d[1] - p[1], db = d[2] - p[2];
            const double s = dr * dr + dg * dg + db * db;
            if (s > cutoff) continue;
            const double w = std::exp(-s / twoSigma2);
            weight += w;
            for (int c = 0; c < 3; ++c) sum[c] += w * residuals[k][c];
        }
        return Vec3{sum[0] / (weight + kPrior), sum[1] / (weight + kPrior), sum[2] / (weight + kPrior)};
    });
}

std::vector<float> lookCube(const GlobalModel& model, const Residual& residual) {
    return LUTBuilder::bake(33, [&](const Vec3& c) {
        const Vec3 m = model.apply(c), r = residual.sample(c);
        return Vec3{clamp01(m[0] + r[0]), clamp01(m[1] + r[1]), clamp01(m[2] + r[2])};
    });
}

double colourError(const std::vector<ColourPair>& pairs, const std::vector<Vec3>& predicted) {
    const std::size_t count = std::min(pairs.size(), predicted.size());
    if (count == 0) return 0;
    double sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Vec3 a = CS::toOKLab(CS::toLinear(predicted[k]));
        const Vec3 b = CS::toOKLab(CS::toLinear(pairs[k].film));
        const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
        sum += std::sqrt(dl * dl + da * da + db * db);
    }
    return sum / static_cast<double>(count) * 100;
}

double medianLuma(const std::vector<Vec3>& encoded) {
    std::vector<double> lumas;
    lumas.reserve(encoded.size());
    for (const Vec3& c : encoded) lumas.push_back(dot(CS::toLinear(c), CS::lumaSRGB));
    return medianOf(std::move(lumas));
}

Vec3 exposed(const Vec3& encoded, double gain) {
    const Vec3 lin = CS::toLinear(encoded);
    const Vec3 out = CS::toEncoded(Vec3{lin[0] * gain, lin[1] * gain, lin[2] * gain});
    return {clamp01(out[0]), clamp01(out[1]), clamp01(out[2])};
}

namespace {

// A colour with chroma below this (OKLab) counts as grey; the rest fall in hue sectors.
constexpr double kGreyChroma = 0.025;
constexpr int kSectors = 12;  // 30° each
// A hue sector (or the greys) is held out only with this many pairs.
constexpr std::size_t kMinHeldOut = 24;
// The held-out check runs on at most this many pairs, spread evenly over them.
constexpr std::size_t kMaxChecked = 4000;
constexpr std::array<double, 5> kMatrixShares{0, 0.25, 0.5, 0.75, 1};
constexpr std::array<double, 3> kCurveShares{0, 0.5, 1};
// The local correction's kernel in OKLab: wide along lightness, narrow across hue and chroma.
constexpr double kSigmaL = 0.08;
constexpr double kSigmaAB = 0.02;

Vec3 okLabOf(const Vec3& encoded) { return CS::toOKLab(CS::toLinear(encoded)); }

// The hue sector of an OKLab colour, −1 for a grey.
int hueSector(const Vec3& lab) {
    if (std::hypot(lab[1], lab[2]) < kGreyChroma) return -1;
    double h = std::atan2(lab[2], lab[1]);
    if (h < 0) h += 2 * M_PI;
    return std::min(static_cast<int>(h / (2 * M_PI) * kSectors), kSectors - 1);
}

// The affine part taken `share` of the way from the identity, then tone curves fitted after
// it, themselves taken `curveShare` of the way from straight.
GlobalModel shrunk(const GlobalModel& affine, double share, double curveShare, const std::vector<ColourPair>& pairs) {
    GlobalModel m;
    const Mat3 identity = Mat3::identity();
    for (std::size_t i = 0; i < 9; ++i) m.matrix.m[i] = identity.m[i] + share * (affine.matrix.m[i] - identity.m[i]);
    for (int c = 0; c < 3; ++c) m.offset[c] = share * affine.offset[c];
    if (curveShare <= 0) return m;
    fitCurves(m, pairs);
    if (curveShare < 1)
        for (auto& curve : m.curves)
            if (curve) {
                const Curve1D full = *curve;
                curve = Curve1D([&](double x) { return x + curveShare * (full.value(x) - x); });
            }
    return m;
}

double kernelWeight(const Vec3& a, const Vec3& b) {
    const double dl = (a[0] - b[0]) / kSigmaL, da = (a[1] - b[1]) / kSigmaAB, db = (a[2] - b[2]) / kSigmaAB;
    const double s = dl * dl + da * da + db * db;
    return s > 9 ? 0 : std::exp(-s / 2);  // cut at three sigmas
}

// The local correction at an OKLab colour: the kernel-weighted residuals of the pairs near
// it, pulled toward 0 by the prior weight where few are near.
Vec3 localCorrection(const Vec3& lab, const std::vector<Vec3>& labs, const std::vector<Vec3>& residuals) {
    double weight = 0;
    Vec3 sum{0, 0, 0};
    for (std::size_t k = 0; k < labs.size(); ++k) {
        const double w = kernelWeight(lab, labs[k]);
        if (w == 0) continue;
        weight += w;
        for (int c = 0; c < 3; ++c) sum[c] += w * residuals[k][c];
    }
    return {sum[0] / (weight + kPrior), sum[1] / (weight + kPrior), sum[2] / (weight + kPrior)};
}

double okDistance(const Vec3& a, const Vec3& b) {
    const Vec3 x = okLabOf(a), y = okLabOf(b);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

struct Shares {
    double matrix = 0, curves = 0;
};

// The strengths of the global components that carry over between the hue ranges of the
// pairs: for each held-out sector, the model fitted on the others is scored on it.
Shares heldOutShares(const std::vector<ColourPair>& all) {
    std::vector<ColourPair> pairs;
    const std::size_t step = (all.size() + kMaxChecked - 1) / kMaxChecked;
    for (std::size_t k = 0; k < all.size(); k += std::max<std::size_t>(step, 1)) pairs.push_back(all[k]);

    std::vector<Vec3> labs;
    std::vector<int> sectors;
    std::array<std::size_t, kSectors + 1> counts{};
    for (const ColourPair& p : pairs) {
        labs.push_back(okLabOf(p.digital));
        sectors.push_back(hueSector(labs.back()));
        ++counts[static_cast<std::size_t>(sectors.back() + 1)];
    }
    std::vector<int> folds;
    std::size_t hueFolds = 0;
    for (int s = -1; s < kSectors; ++s)
        if (counts[static_cast<std::size_t>(s + 1)] >= kMinHeldOut) {
            folds.push_back(s);
            hueFolds += s >= 0;
        }
    // One hue range has nothing to be checked against.
    if (hueFolds < 2) return {};

    constexpr std::size_t nm = kMatrixShares.size(), nc = kCurveShares.size();
    // errors[fold][i * nc + j]: the held-out error sum of matrix share i and curve share j.
    std::vector<std::array<double, nm * nc>> errors(folds.size());
    std::vector<std::size_t> sizes(folds.size());
    parallelFor(folds.size(), [&](std::size_t f) {
        std::vector<ColourPair> train, test;
        std::vector<Vec3> trainLabs, testLabs;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const bool out = sectors[k] == folds[f];
            (out ? test : train).push_back(pairs[k]);
            (out ? testLabs : trainLabs).push_back(labs[k]);
        }
        sizes[f] = test.size();
        // The kernel weights do not depend on the model: the near training pairs of each
        // held-out one, found once.
        struct Near {
            std::size_t index;
            double weight;
        };
        std::vector<std::vector<Near>> near(test.size());
        for (std::size_t t = 0; t < test.size(); ++t)
            for (std::size_t k = 0; k < train.size(); ++k)
                if (const double w = kernelWeight(testLabs[t], trainLabs[k]); w > 0) near[t].push_back({k, w});
        const GlobalModel affine = affineFit(train);
        for (std::size_t i = 0; i < nm; ++i)
            for (std::size_t j = 0; j < nc; ++j) {
                const GlobalModel m = shrunk(affine, kMatrixShares[i], kCurveShares[j], train);
                const std::vector<Vec3> residuals = residualsOf(train, m);
                double sum = 0;
                for (std::size_t t = 0; t < test.size(); ++t) {
                    double weight = kPrior;
                    Vec3 r{0, 0, 0};
                    for (const Near& e : near[t]) {
                        weight += e.weight;
                        for (int c = 0; c < 3; ++c) r[c] += e.weight * residuals[e.index][c];
                    }
                    const Vec3 v = m.apply(test[t].digital);
                    Vec3 out;
                    for (int c = 0; c < 3; ++c) out[c] = clamp01(v[c] + r[c] / weight);
                    sum += okDistance(out, test[t].film);
                }
                errors[f][i * nc + j] = sum;
            }
    });

    // The lowest held-out error among the strengths that leave no held-out range worse than
    // the local correction alone (index 0).
    Shares best;
    double lowest = 0;
    for (std::size_t f = 0; f < folds.size(); ++f) lowest += errors[f][0];
    for (std::size_t i = 0; i < nm; ++i)
        for (std::size_t j = 0; j < nc; ++j) {
            const std::size_t at = i * nc + j;
            double total = 0;
            bool everyRange = true;
            for (std::size_t f = 0; f < folds.size(); ++f) {
                total += errors[f][at];
                everyRange = everyRange && errors[f][at] <= errors[f][0] + 1e-12 * double(sizes[f]);
            }
            if (everyRange && total < lowest - 1e-9) {
                lowest = total;
                best = {kMatrixShares[i], kCurveShares[j]};
            }
        }
    return best;
}

}  // namespace

Residual localResidual(const std::vector<ColourPair>& pairs, const GlobalModel& model) {
    const std::vector<Vec3> residuals = residualsOf(pairs, model);
    std::vector<Vec3> labs;
    labs.reserve(pairs.size());
    for (const ColourPair& p : pairs) labs.push_back(okLabOf(p.digital));
    return gridOf([&](const Vec3& p) { return localCorrection(okLabOf(p), labs, residuals); });
}

CameraFit fitCamera(const std::vector<ColourPair>& pairs) {
    const Shares shares = heldOutShares(pairs);
    CameraFit out;
    out.matrixShare = shares.matrix;
    out.curveShare = shares.curves;
    out.model = shrunk(affineFit(pairs), shares.matrix, shares.curves, pairs);
    out.residual = localResidual(pairs, out.model);
    return out;
}

}  // namespace k58::FilmCalibration
