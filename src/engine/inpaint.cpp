/*
 * Fills a marked hole in a picture with pixels copied from its known part, working from coarse to
 * fine. prepare() moves the values to square roots, builds a pyramid of halved levels and works
 * out the sources, costs, targets and weights of each. fill() gives the coarsest level a first
 * guess, then alternates search(), which improves a field of source positions, with vote(), which
 * repaints the hole from them; a finer level starts from the picture and field of the level before
 * it. Masks hold 0 or 1, and a field entry is y * w + x of a source patch's centre, or -1 for
 * none.
 */
#include "engine/inpaint.h"
#include "platform/split_mix.h"

#include "platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k58::Inpaint {

namespace {

// A patch reaches 3 pixels to each side of its centre, so it is 7 × 7 and patchArea is 49. With
// three channels a whole-patch distance sums 147 squared differences.
constexpr int patchRadius = 3;
constexpr int maxLevels = 9;
constexpr int patchArea = (2 * patchRadius + 1) * (2 * patchRadius + 1);
// What a source patch costs for each squared step of its distance beyond the ring round the
// hole, per pixel and channel of the patch (in the square-root values: about the mismatch of
// a faint texture). A far patch is taken only where it matches clearly better.
constexpr float distanceCost = 0.01f;

using Generator = SplitMix64;

// Looks for the value 1 itself, not for any non-zero byte, so a mask passed here must hold 0 or 1.
// fill() also adds mask bytes up as counts, which needs the same.
bool any(const Mask& m) { return std::find(m.begin(), m.end(), std::uint8_t(1)) != m.end(); }

float signedSqrt(float v) { return v >= 0 ? std::sqrt(v) : -std::sqrt(-v); }
float signedSquare(float s) { return s >= 0 ? s * s : -(s * s); }

// The count follows from the height alone, not from the number of threads. search() seeds a
// generator for each band, so the same picture and seed split in the same way on any machine. With
// minRows 16, 100 rows make 6 bands, and 256 rows or more make 16.
int bandCount(int h, int minRows) { return std::min(16, std::max(1, h / minRows)); }

// Rows [y0, y1) of band b of B over h rows, each ⌈h / B⌉ rows (the last may be shorter or empty).
std::pair<int, int> bandRows(int b, int B, int h) {
    // 100 rows in 6 bands give 17 rows a band: band 0 is [0, 17) and band 5 is [85, 100), cut
    // short by the height.
    const int rows = (h + B - 1) / B;
    return {std::min(h, b * rows), std::min(h, (b + 1) * rows)};
}

// Squared difference of two RGB triples, summed over the channels and not averaged.
float sq3(const float* a, const float* b) {
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Bounding box of the set pixels: x0, y0, x1, y1 (inclusive); x0 > x1 when none.
struct Box {
    int x0, y0, x1, y1;
};
Box bounds(const Mask& m, int w, int h) {
    // The start values lose to the first set pixel in each min and max. With no set pixel they
    // stay as they are, and callers test x1 < x0 to recognise the empty box.
    Box b{w, h, -1, -1};
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = m.data() + std::size_t(y) * w;
        const std::uint8_t* first = std::find_if(row, row + w, [](std::uint8_t v) { return v != 0; });
        if (first == row + w) continue;
        // The row holds at least one set pixel here, so the walk back from the right end stops
        // without a bounds check.
        int last = w - 1;
        while (!row[last]) --last;
        b.x0 = std::min(b.x0, int(first - row));
        b.x1 = std::max(b.x1, last);
        b.y0 = std::min(b.y0, y);
        // Rows are visited downwards, so the last row with a set pixel is the one that remains.
        b.y1 = y;
    }
    return b;
}

// The patch distance of target p = (px, py) against source q = (qx, qy), weighted by the
// confidence, accumulated row by row and abandoned once a row leaves it at or above `limit`.
struct PatchMeter {
    // Both pointers are borrowed, and the meter lives no longer than one search() call. That call
    // leaves the picture and the weights unchanged, so distances measured by different bands
    // agree.
    const float* img;
    const float* conf;
    int w, h;

    float distance(int px, int py, int qx, int qy, float limit) const {
        // Only the target's patch is clipped to the picture. The source is read without a check,
        // so q must be a centre from validSources(), which lies at least 3 pixels inside every
        // edge.
        const int dx0 = std::max(-patchRadius, -px), dx1 = std::min(patchRadius, w - 1 - px);
        float sum = 0;
        for (int dy = -patchRadius; dy <= patchRadius; ++dy) {
            const int y = py + dy;
            if (y < 0 || y >= h) continue;
            const std::size_t prow = std::size_t(y) * w, qrow = std::size_t(qy + dy) * w;
            for (int dx = dx0; dx <= dx1; ++dx) {
                const std::size_t pi = prow + px + dx, qi = qrow + qx + dx;
                sum += conf[pi] * sq3(img + 3 * pi, img + 3 * qi);
            }
            // The terms are not negative, so a sum that has reached the limit cannot come back
            // below it. A result below `limit` is therefore the full distance, while any other
            // result may be partial and is good only for rejecting the source.
            if (!(sum < limit)) return sum;
        }
        return sum;
    }
};

}  // namespace

// Width and height of the hole's bounding box, (0, 0) when nothing is marked. Two separate holes
// count as one box that spans both.
std::pair<int, int> holeExtent(const Mask& hole, int w, int h) {
    const Box b = bounds(hole, w, h);
    if (b.x1 < b.x0) return {0, 0};
    return {b.x1 - b.x0 + 1, b.y1 - b.y0 + 1};
}

Level downsample(const std::vector<float>& img, const Mask& hole, int w, int h) {
    Level out;
    // Rounded up, so an odd last column or row keeps a coarse pixel of its own: 5 columns become
    // 3.
    out.w = (w + 1) / 2;
    out.h = (h + 1) / 2;
    out.img.assign(std::size_t(out.w) * out.h * 3, 0.0f);
    out.hole.assign(std::size_t(out.w) * out.h, 0);
    parallelFor(std::size_t(out.h), [&](std::size_t row) {
        const int Y = int(row);
        for (int X = 0; X < out.w; ++X) {
            // At an odd edge both indices clamp to the same pixel, which then counts twice in the
            // sum and in `known`, leaving the mean right. With w = 5, X = 2 reads column 4 twice.
            const int ys[2] = {std::min(h - 1, 2 * Y), std::min(h - 1, 2 * Y + 1)};
            const int xs[2] = {std::min(w - 1, 2 * X), std::min(w - 1, 2 * X + 1)};
            float sum[3] = {0, 0, 0};
            int known = 0;
            bool isHole = false;
            for (int y : ys)
                for (int x : xs) {
                    const std::size_t i = std::size_t(y) * w + x;
                    // One hole pixel among the four makes the coarse pixel a hole, so a hole never
                    // vanishes on the way down. The mean still takes the known ones: with one hole
                    // pixel and known values 0.2, 0.4 and 0.6, the coarse value is 0.4. Four hole
                    // pixels leave it at 0.
                    if (hole[i]) {
                        isHole = true;
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) sum[c] += img[3 * i + c];
                    ++known;
                }
            const std::size_t o = std::size_t(Y) * out.w + X;
            out.hole[o] = isHole;
            if (known)
                for (int c = 0; c < 3; ++c) out.img[3 * o + c] = sum[c] / float(known);
        }
    });
    return out;
}

Mask validSources(const Mask& hole, int w, int h) {
    Mask valid(std::size_t(w) * h, 0);
    // A 7 × 7 patch does not fit into 6 columns or rows, so there is no source at all.
    if (w <= 6 || h <= 6) return valid;
    const int iw = w + 1;
    // A summed-area table with an extra zero row and column: entry (x, y) counts the hole pixels
    // above and to the left of it. Any patch's count then takes four reads, whatever the patch
    // size, and the zero border spares a special case at the top and left edges.
    std::vector<std::int32_t> integral(std::size_t(iw) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::int32_t run = 0;
        for (int x = 0; x < w; ++x) {
            run += hole[std::size_t(y) * w + x] ? 1 : 0;
            integral[std::size_t(y + 1) * iw + x + 1] = integral[std::size_t(y) * iw + x + 1] + run;
        }
    }
    for (int y = patchRadius; y < h - patchRadius; ++y)
        for (int x = patchRadius; x < w - patchRadius; ++x) {
            // x1 and y1 are one past the patch, as the table's entries exclude their own row and
            // column. For x = 10 the patch covers columns 7 to 13, so x0 is 7 and x1 is 14.
            const int x0 = x - patchRadius, x1 = x + patchRadius + 1, y0 = y - patchRadius, y1 = y + patchRadius + 1;
            const std::int32_t n = integral[std::size_t(y1) * iw + x1] - integral[std::size_t(y0) * iw + x1] -
                                   integral[std::size_t(y1) * iw + x0] + integral[std::size_t(y0) * iw + x0];
            // A source is valid when its whole patch is free of hole pixels, not just its centre.
            // Votes therefore copy known pixels and never feed the hole's own guesses back in.
            valid[std::size_t(y) * w + x] = n == 0;
        }
    return valid;
}

// Grows the mask by a square of the given radius, first along the rows and then along the columns.
// Each pass remembers the nearest set pixel behind it, so the cost does not rise with the radius.
// With radius 3, a single pixel at x = 10 marks 10 to 13 on the way right and 7 to 10 on the way
// left, and the columns make that a 7 × 7 square.
Mask dilate(const Mask& mask, int w, int h, int radius) {
    Mask across(mask.size(), 0), out(mask.size(), 0);
    // Nothing is set beyond the radius round the set pixels' box: only that box is scanned.
    const Box b = bounds(mask, w, h);
    if (b.x1 < b.x0) return out;
    const int cx0 = std::max(0, b.x0 - radius), cx1 = std::min(w - 1, b.x1 + radius);
    const int cy0 = std::max(0, b.y0 - radius), cy1 = std::min(h - 1, b.y1 + radius);
    // Rows outside the set pixels' own box have nothing to spread sideways. The rows up to cy0 and
    // cy1 are reached by the column passes below.
    for (int y = b.y0; y <= b.y1; ++y) {
        const std::size_t row = std::size_t(y) * w;
        // Stands for no set pixel seen yet, far enough away that the radius test fails.
        int last = -1000000;
        for (int x = cx0; x <= cx1; ++x) {
            if (mask[row + x]) last = x;
            if (x - last <= radius) across[row + x] = 1;
        }
        int next = 1000000;
        for (int x = cx1; x >= cx0; --x) {
            if (mask[row + x]) next = x;
            if (next - x <= radius) across[row + x] = 1;
        }
    }
    for (int x = cx0; x <= cx1; ++x) {
        int last = -1000000;
        for (int y = cy0; y <= cy1; ++y) {
            if (across[std::size_t(y) * w + x]) last = y;
            if (y - last <= radius) out[std::size_t(y) * w + x] = 1;
        }
        int next = 1000000;
        for (int y = cy1; y >= cy0; --y) {
            if (across[std::size_t(y) * w + x]) next = y;
            if (next - y <= radius) out[std::size_t(y) * w + x] = 1;
        }
    }
    return out;
}

namespace {

// The chamfer distance of every pixel to the nearest pixel `far` does not mark (0 there).
std::vector<float> chamfer(const Mask& far, int w, int h) {
    std::vector<float> d(far.size());
    // Pixels to be measured start at a huge distance that any real path undercuts. If no pixel is
    // unmarked, they all keep about 1e9, which callers must be able to take.
    for (std::size_t i = 0; i < far.size(); ++i) d[i] = far[i] ? 1e9f : 0.0f;
    constexpr float diag = 1.4142f;
    // Each pass takes the row before it first (a loop without dependencies) and then runs along
    // the row: the minimum of the same neighbours, so the same values, as pixel by pixel.
    for (int y = 0; y < h; ++y) {
        float* v = d.data() + std::size_t(y) * w;
        if (y > 0) {
            const float* up = v - w;
            for (int x = 0; x < w; ++x) {
                float m = std::min(v[x], up[x] + 1);
                if (x > 0) m = std::min(m, up[x - 1] + diag);
                if (x + 1 < w) m = std::min(m, up[x + 1] + diag);
                v[x] = m;
            }
        }
        for (int x = 1; x < w; ++x) v[x] = std::min(v[x], v[x - 1] + 1);
    }
    // The first pass carries distances down and to the right, this one up and to the left; a
    // pixel's nearest zero may lie in either direction. Straight steps cost 1 and diagonal ones
    // 1.4142, so a pixel two across and one down from a zero gets 2.4142.
    for (int y = h - 1; y >= 0; --y) {
        float* v = d.data() + std::size_t(y) * w;
        if (y + 1 < h) {
            const float* down = v + w;
            for (int x = 0; x < w; ++x) {
                float m = std::min(v[x], down[x] + 1);
                if (x + 1 < w) m = std::min(m, down[x + 1] + diag);
                if (x > 0) m = std::min(m, down[x - 1] + diag);
                v[x] = m;
            }
        }
        for (int x = w - 2; x >= 0; --x) v[x] = std::min(v[x], v[x + 1] + 1);
    }
    return d;
}

}  // namespace

std::vector<float> confidence(const Mask& hole, int w, int h) {
    std::vector<float> d = chamfer(hole, w, h);
    // The weight is 1 for known pixels and falls by a factor of 1.3 for each pixel of depth: about
    // 0.77 at depth 1 and 0.07 at depth 10. From a depth of about 53 the floor holds it at
    // 0.000001, so that deep pixels still have some weight and vote() can divide by it.
    for (float& v : d) v = v == 0 ? 1.0f : std::max(float(std::pow(1.3, -double(v))), 0.000001f);
    return d;
}

// Fills the hole layer by layer from its edge, giving each pixel the mean of its known neighbours
// among the eight around it. It needs no source patches, so fill() falls back on it where no valid
// source exists. A hole that covers the whole picture has no edge to start from and is left as it
// is.
void diffuse(std::vector<float>& img, const Mask& hole, int w, int h) {
    Mask known(hole.size());
    for (std::size_t i = 0; i < hole.size(); ++i) known[i] = !hole[i];
    // Only neighbours of the last layer can join the next one: the candidates are kept as a
    // list instead of rescanning the picture for every layer.
    std::vector<int> candidates;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) candidates.push_back(int(i));
    std::vector<int> front;
    std::vector<float> means;
    while (true) {
        front.clear();
        means.clear();
        for (int i : candidates) {
            // While one layer is being written, its later pixels are still unmarked and so get
            // listed as candidates for the next. By the time the list is read they are known and
            // are dropped here.
            if (known[i]) continue;
            const int x = i % w, y = i / w;
            float sum[3] = {0, 0, 0};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t j = std::size_t(ny) * w + nx;
                    if (!known[j]) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += img[3 * j + c];
                    ++n;
                }
            // A candidate without a known neighbour can be dropped, because it is listed again as
            // soon as one of its neighbours is filled.
            if (!n) continue;
            front.push_back(i);
            for (int c = 0; c < 3; ++c) means.push_back(sum[c] / float(n));
        }
        // The layer is written only after all its means are taken, so a pixel never averages
        // values of its own layer and the order of the list does not affect the result.
        if (front.empty()) return;
        candidates.clear();
        for (std::size_t k = 0; k < front.size(); ++k) {
            const int i = front[k];
            for (int c = 0; c < 3; ++c) img[3 * std::size_t(i) + c] = means[3 * k + c];
            known[i] = 1;
            const int x = i % w, y = i / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int j = ny * w + nx;
                    if (!known[j]) candidates.push_back(j);
                }
        }
        // A pixel next to several newly filled ones is listed once for each of them. Sorting
        // brings the duplicates together for unique() to drop; otherwise the pixel would be worked
        // out and written repeatedly.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
}

// Makes the coarsest level's first guess. Each hole pixel that touches a known one takes the
// centre colour of the source whose patch best matches its known surroundings, layer by layer
// inwards. `sources` must be valid centres, since their patches are read without bounds checks.
void onionPeel(std::vector<float>& img, const Mask& hole, const std::vector<int>& sources, int w, int h,
               const std::vector<float>& sourceCost) {
    if (sources.empty()) return;
    std::vector<int> cands;
    const std::size_t n = sources.size();
    // Every pixel of a layer is compared with every candidate, so a long list is thinned evenly:
    // 13000 sources give a stride of 2 and 6500 candidates. The integer division lets up to 11999
    // through unthinned.
    const std::size_t stride = n >= 6000 ? n / 6000 : 1;
    for (std::size_t k = 0; k < n; k += stride) cands.push_back(sources[k]);

    Mask known(hole.size());
    for (std::size_t i = 0; i < hole.size(); ++i) known[i] = !hole[i];
    std::vector<int> front, chosen;
    while (true) {
        front.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                if (known[i]) continue;
                bool touches = false;
                for (int dy = -1; dy <= 1 && !touches; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h && known[ny * w + nx]) {
                            touches = true;
                            break;
                        }
                    }
                if (touches) front.push_back(i);
            }
        if (front.empty()) return;
        chosen.assign(front.size(), cands.front());
        // The tasks only read the picture and `known`, and each writes its own slot of `chosen`.
        // Colours are copied after all of them are done, so pixels of one layer do not see each
        // other.
        parallelFor(front.size(), [&](std::size_t k) {
            const int p = front[k], px = p % w, py = p / w;
            double best = std::numeric_limits<double>::infinity();
            int bestC = cands.front();
            for (int c : cands) {
                const int cx = c % w, cy = c / w;
                double sum = 0;
                int count = 0;
                for (int dy = -patchRadius; dy <= patchRadius; ++dy)
                    for (int dx = -patchRadius; dx <= patchRadius; ++dx) {
                        const int x = px + dx, y = py + dy;
                        // Only target pixels already known are compared, hence the mean over
                        // `count` below: a pixel with few known neighbours is judged on the same
                        // scale as one with many.
                        if (x < 0 || y < 0 || x >= w || y >= h || !known[std::size_t(y) * w + x]) continue;
                        const std::size_t a = std::size_t(y) * w + x, b = std::size_t(cy + dy) * w + cx + dx;
                        sum += sq3(img.data() + 3 * a, img.data() + 3 * b);
                        count += 3;
                    }
                double mse = count ? sum / count : std::numeric_limits<double>::infinity();
                // The cost is set for the sum over a whole patch, 147 values, while mse is a mean
                // per value. Dividing brings both to one scale: a cost of 1.47 adds 0.01.
                if (!sourceCost.empty()) mse += double(sourceCost[std::size_t(c)]) / double(3 * patchArea);
                if (mse < best) {
                    best = mse;
                    bestC = c;
                }
            }
            chosen[k] = bestC;
        });
        for (std::size_t k = 0; k < front.size(); ++k) {
            const std::size_t p = front[k], c = chosen[k];
            for (int ch = 0; ch < 3; ++ch) img[3 * p + ch] = img[3 * c + ch];
            known[p] = 1;
        }
    }
}

// One pass of randomised matching. Each target pixel keeps its current source unless a neighbour's
// shifted source or a random one is cheaper, counting patch distance plus source cost. A
// non-negative entry on entry must be a valid centre; trial() admits only valid ones, so that
// still holds afterwards. `reverse` turns the scan round, letting good matches spread up and left
// as well as down and right.
void search(std::vector<std::int32_t>& field, const std::vector<float>& img, const std::vector<float>& conf,
            const Mask& target, const Mask& valid, const std::vector<int>& validList, int w, int h,
            std::uint64_t seed, bool reverse, const std::vector<float>& sourceCost) {
    if (validList.empty()) return;
    const Box box = bounds(target, w, h);
    if (box.x1 < box.x0) return;
    const PatchMeter meter{img.data(), conf.data(), w, h};
    const int B = bandCount(h, 16);
    // The offset of the neighbour already visited in this scan: left and above when going forward,
    // right and below in reverse.
    const int s = reverse ? 1 : -1;
    const std::int64_t total = std::int64_t(w) * h;
    const std::size_t n = validList.size();
    parallelFor(std::size_t(B), [&](std::size_t band) {
        // Each band has its own generator and reads and writes the field only within its own rows.
        // That avoids data races and makes the result independent of the order in which threads
        // take the bands.
        Generator gen{seed + 5369127ull * band};
        auto [y0, y1] = bandRows(int(band), B, h);
        // Rows outside the target's box hold no target pixel: only the box is walked.
        const int r0 = std::max(y0, box.y0), r1 = std::min(y1, box.y1 + 1);
        if (r0 >= r1) return;
        for (int k = 0; k < r1 - r0; ++k) {
            const int y = reverse ? r1 - 1 - k : r0 + k;
            for (int j = 0; j <= box.x1 - box.x0; ++j) {
                const int x = reverse ? box.x1 - j : box.x0 + j;
                const std::int64_t p = std::int64_t(y) * w + x;
                if (!target[p]) continue;
                const auto cost = [&](std::int64_t q) { return sourceCost.empty() ? 0.0f : sourceCost[std::size_t(q)]; };
                std::int32_t best = field[p];
                // The distance is measured afresh, not kept from the last pass, because vote() has
                // since repainted the hole inside the target's patch.
                float bestD = best >= 0 ? meter.distance(x, y, best % w, best / w, std::numeric_limits<float>::infinity()) +
                                              cost(best)
                                        : std::numeric_limits<float>::infinity();
                auto trial = [&](std::int64_t q) {
                    if (q < 0 || q >= total || q == best || !valid[q]) return;
                    const float extra = cost(q);
                    // A source whose cost alone reaches the best total cannot win, so its patch is
                    // not measured. Otherwise the patch may use up only what the cost leaves of
                    // the best total.
                    if (!(extra < bestD)) return;
                    const float d = meter.distance(x, y, int(q % w), int(q / w), bestD - extra) + extra;
                    if (d < bestD) {
                        best = std::int32_t(q);
                        bestD = d;
                    }
                };
                // Propagation along the row, then across rows (within the band).
                if (x + s >= 0 && x + s < w && target[p + s]) {
                    // If the left neighbour matched source column 40, this pixel tries column 41,
                    // which continues the same copied area. The column check keeps the shifted
                    // source from wrapping round to the next row.
                    const std::int32_t f = field[p + s];
                    if (f >= 0 && f % w - s >= 0 && f % w - s < w) trial(std::int64_t(f) - s);
                }
                // The row is tested against the band's limits, not the picture's: the neighbour
                // across a band's edge belongs to another task, which may be writing it at that
                // moment.
                if (y + s >= y0 && y + s < y1 && target[p + std::int64_t(s) * w]) {
                    const std::int32_t f = field[p + std::int64_t(s) * w];
                    if (f >= 0 && f / w - s >= 0 && f / w - s < h) trial(std::int64_t(f) - std::int64_t(s) * w);
                }
                // Random search round the best, the radius halving each time.
                for (int R = std::max(w, h);; R /= 2) {
                    // Both numbers are drawn in every round, whether or not the trial is accepted.
                    // The centre is read again each round, so the search follows a better source
                    // as soon as it is found. For a longer side of 100 the radii are 100, 50, 25,
                    // 12, 6, 3 and 1.
                    const double u1 = gen.uniform(), u2 = gen.uniform();
                    const int bx = best >= 0 ? best % w : 0, by = best >= 0 ? best / w : 0;
                    const int cx = std::clamp(bx + int(std::trunc((2 * u1 - 1) * R)), 0, w - 1);
                    const int cy = std::clamp(by + int(std::trunc((2 * u2 - 1) * R)), 0, h - 1);
                    trial(std::int64_t(cy) * w + cx);
                    if (R < 2) break;
                }
                // Now and then a source is drawn from the whole list. Random positions near the
                // best often land on invalid centres when few sources are left, whereas the list
                // holds only valid ones. The remainder keeps the index in range should the product
                // round up to n.
                if (gen.uniform() < 0.05) {
                    const double u4 = gen.uniform();
                    trial(validList[std::size_t(std::trunc(u4 * double(n))) % n]);
                }
                // Written at once, so the next pixel of this band's scan can already take it over.
                field[p] = best;
            }
        }
    });
}

// Repaints the hole from the field. A hole pixel lies in up to 49 target patches, and each one's
// source offers the pixel at the same offset. With `best` unset the offers are averaged by weight;
// with it set the pixel is copied from the single best patch, which avoids the blur of averaging.
// Known pixels are not written.
void vote(std::vector<float>& img, const std::vector<std::int32_t>& field, const Mask& hole, const Mask& target,
          const std::vector<float>& conf, int w, int h, bool best) {
    const Box box = bounds(target, w, h);
    if (box.x1 < box.x0) return;
    // Everything per patch centre is kept for the target's box only.
    const int bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
    const auto at = [&](int x, int y) { return std::size_t(y - box.y0) * bw + (x - box.x0); };
    // Plain patch distances, without confidence or source cost: here they tell how well a patch
    // fits, and the confidence enters later through the centre.
    std::vector<float> errs(std::size_t(bw) * bh, 0.0f);
    // Patch distances of every matched target pixel, row by row (each row its own slots).
    parallelFor(std::size_t(bh), [&](std::size_t r) {
        const int y = box.y0 + int(r);
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::size_t c = std::size_t(y) * w + x;
            if (!target[c] || field[c] < 0) continue;
            const int fx = field[c] % w, fy = field[c] / w;
            float sum = 0;
            for (int dy = -patchRadius; dy <= patchRadius; ++dy)
                for (int dx = -patchRadius; dx <= patchRadius; ++dx) {
                    const int ax = x + dx, ay = y + dy;
                    if (ax < 0 || ay < 0 || ax >= w || ay >= h) continue;
                    const int sx = fx + dx, sy = fy + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    sum += sq3(img.data() + 3 * (std::size_t(ay) * w + ax), img.data() + 3 * (std::size_t(sy) * w + sx));
                }
            errs[at(x, y)] = sum;
        }
    });
    std::vector<float> list;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::size_t c = std::size_t(y) * w + x;
            if (target[c] && field[c] >= 0) list.push_back(errs[at(x, y)]);
        }
    if (list.empty()) return;
    // The scale is the upper quartile of the distances, so it adapts to how well the level matches
    // at present. For 10 matches q is 7, the eighth smallest. The floor on sigma below keeps the
    // division defined when the matches are exact.
    const std::size_t q = std::min(3 * list.size() / 4, list.size() - 1);
    std::nth_element(list.begin(), list.begin() + std::ptrdiff_t(q), list.end());
    const float sigma = std::max(list[q], 0.000001f);

    // What each centre's patch brings depends on the centre alone: worked out once a centre,
    // not once for each of the 49 pixels it covers.
    std::vector<double> weight(best ? 0 : errs.size());
    std::vector<float> score(best ? errs.size() : 0);
    parallelFor(std::size_t(bh), [&](std::size_t r) {
        const int y = box.y0 + int(r);
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::size_t c = std::size_t(y) * w + x, k = at(x, y);
            if (!target[c] || field[c] < 0) continue;
            if (best)
                score[k] = errs[k] / std::max(conf[c], 0.000001f);
            else
                weight[k] = std::exp(-double(errs[k]) / (2 * double(sigma))) * conf[c];
        }
    });

    // All reads come from the picture as it was: the new values of the hole's box are gathered
    // first and written once every row is done.
    const Box hb = bounds(hole, w, h);
    if (hb.x1 < hb.x0) return;
    const int hw = hb.x1 - hb.x0 + 1, hh = hb.y1 - hb.y0 + 1;
    std::vector<float> fresh(std::size_t(hw) * hh * 3);
    Mask changed(std::size_t(hw) * hh, 0);
    parallelFor(std::size_t(hh), [&](std::size_t r) {
        const int y = hb.y0 + int(r);
        for (int x = hb.x0; x <= hb.x1; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            if (!hole[p]) continue;
            double sum[3] = {0, 0, 0}, weights = 0;
            float bestScore = std::numeric_limits<float>::infinity();
            const float* bestPixel = nullptr;
            for (int dy = -patchRadius; dy <= patchRadius; ++dy)
                for (int dx = -patchRadius; dx <= patchRadius; ++dx) {
                    // The patch centred at (x - dx, y - dy) covers this pixel at offset (dx, dy),
                    // so its source offers the pixel at that same offset from the source's centre.
                    const int cx = x - dx, cy = y - dy;
                    if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                    const std::size_t c = std::size_t(cy) * w + cx;
                    if (!target[c] || field[c] < 0) continue;
                    const int sx = field[c] % w + dx, sy = field[c] / w + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    const float* src = img.data() + 3 * (std::size_t(sy) * w + sx);
                    if (best) {
                        const float sc = score[at(cx, cy)];
                        if (sc < bestScore) {
                            bestScore = sc;
                            bestPixel = src;
                        }
                    } else {
                        const double wt = weight[at(cx, cy)];
                        for (int ch = 0; ch < 3; ++ch) sum[ch] += wt * src[ch];
                        weights += wt;
                    }
                }
            const std::size_t o = std::size_t(r) * hw + (x - hb.x0);
            float* dst = fresh.data() + 3 * o;
            if (best) {
                if (!bestPixel) continue;
                for (int ch = 0; ch < 3; ++ch) dst[ch] = bestPixel[ch];
            } else {
                // No patch covers the pixel, or the weights have all underflowed to 0. It is then
                // not marked as changed and keeps its earlier value.
                if (!(weights > 0)) continue;
                for (int ch = 0; ch < 3; ++ch) dst[ch] = float(sum[ch] / weights);
            }
            changed[o] = 1;
        }
    });
    for (int y = hb.y0; y <= hb.y1; ++y)
        for (int x = hb.x0; x <= hb.x1; ++x) {
            const std::size_t o = std::size_t(y - hb.y0) * hw + (x - hb.x0);
            if (changed[o]) std::copy_n(fresh.data() + 3 * o, 3, img.data() + 3 * (std::size_t(y) * w + x));
        }
}

// Corrects a difference in tone between fill and surroundings. Known pixels within 2 of the hole
// are predicted from the matched sources as the hole was; the gap between real and predicted value
// is smoothed, spread over the hole and added there. If the ring is really 0.55 and predicted as
// 0.50, the hole next to it is raised by about 0.05.
void matchBoundary(std::vector<float>& img, const std::vector<std::int32_t>& field, const Mask& hole, int w, int h) {
    const Mask ring = dilate(hole, w, h, 2);
    const Box rb = bounds(ring, w, h);
    if (rb.x1 < rb.x0) return;
    // Everything below works on this box with its own coordinates, so `residual` and `mask` are
    // indexed by r and the picture by p.
    const int x0 = std::max(0, rb.x0 - 2), y0 = std::max(0, rb.y0 - 2);
    const int x1 = std::min(w - 1, rb.x1 + 2), y1 = std::min(h - 1, rb.y1 + 2);
    const int rw = x1 - x0 + 1, rh = y1 - y0 + 1;
    std::vector<float> residual(std::size_t(rw) * rh * 3, 0.0f), mask(std::size_t(rw) * rh, 0.0f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            // dilate() marks the hole as well, so its pixels are left out: only known pixels have
            // a true value to compare with.
            if (!ring[p] || hole[p]) continue;
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int dy = -patchRadius; dy <= patchRadius; ++dy)
                for (int dx = -patchRadius; dx <= patchRadius; ++dx) {
                    const int cx = x - dx, cy = y - dy;
                    if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                    const std::int32_t f = field[std::size_t(cy) * w + cx];
                    if (f < 0) continue;
                    const int sx = f % w + dx, sy = f / w + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    const float* src = img.data() + 3 * (std::size_t(sy) * w + sx);
                    for (int c = 0; c < 3; ++c) sum[c] += src[c];
                    ++n;
                }
            // With no usable match there is no prediction. The mask stays 0, and pushPull() fills
            // the value in from elsewhere.
            if (!n) continue;
            const std::size_t r = std::size_t(y - y0) * rw + (x - x0);
            for (int c = 0; c < 3; ++c) residual[3 * r + c] = img[3 * p + c] - float(sum[c] / n);
            mask[r] = 1;
        }
    auto [blurred, weight] = normalisedBlur(residual, mask, rw, rh, 4);
    for (float& v : weight) v = v > 0 ? 1.0f : 0.0f;
    const std::vector<float> correction = pushPull(blurred, weight, rw, rh);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            if (!hole[p]) continue;
            const std::size_t r = std::size_t(y - y0) * rw + (x - x0);
            // The limit, in square-root values, keeps a poor prediction at the ring from shifting
            // the fill far. Known pixels stay as they are.
            for (int c = 0; c < 3; ++c) img[3 * p + c] += std::clamp(correction[3 * r + c], -0.12f, 0.12f);
        }
}

// Weighted box mean over a square of the given radius, done as a row pass and a column pass. Only
// pixels with a weight of their own get a value, and they are returned with weight 1; the others
// come back as 0 with weight 0.
std::pair<std::vector<float>, std::vector<float>> normalisedBlur(const std::vector<float>& values,
                                                                 const std::vector<float>& weights, int w, int h,
                                                                 int radius) {
    const std::size_t n = std::size_t(w) * h;
    std::vector<double> rowSum(n * 3, 0.0), rowW(n, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The row sums are formed for unweighted pixels too, since the column pass of a
            // weighted pixel above or below may need them.
            double s[3] = {0, 0, 0}, ws = 0;
            for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k) {
                const std::size_t j = std::size_t(y) * w + k;
                if (!(weights[j] > 0)) continue;
                ws += weights[j];
                for (int c = 0; c < 3; ++c) s[c] += double(weights[j]) * values[3 * j + c];
            }
            const std::size_t i = std::size_t(y) * w + x;
            rowW[i] = ws;
            for (int c = 0; c < 3; ++c) rowSum[3 * i + c] = s[c];
        }
    std::vector<float> out(n * 3, 0.0f), outW(n, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!(weights[i] > 0)) continue;
            double s[3] = {0, 0, 0}, ws = 0;
            for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k) {
                const std::size_t j = std::size_t(k) * w + x;
                ws += rowW[j];
                for (int c = 0; c < 3; ++c) s[c] += rowSum[3 * j + c];
            }
            if (!(ws > 0)) continue;
            for (int c = 0; c < 3; ++c) out[3 * i + c] = float(s[c] / ws);
            outW[i] = 1;
        }
    return {std::move(out), std::move(outW)};
}

// Fills pixels of weight 0 smoothly from the weighted ones. The picture is averaged down by halves
// until no gap is left or one pixel remains; on the way back each pixel takes from the coarser
// result what its own weight lacks. Weights are expected in 0 to 1. With no weighted pixel at all,
// everything becomes 0.
std::vector<float> pushPull(const std::vector<float>& values, const std::vector<float>& weights, int w, int h) {
    if (w <= 1 && h <= 1) {
        if (!weights.empty() && weights[0] > 0) return values;
        return std::vector<float>(3, 0.0f);
    }
    if (weights.empty() || std::none_of(weights.begin(), weights.end(), [](float v) { return v == 0; })) return values;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<double> sum(std::size_t(cw) * ch * 3, 0.0), wsum(std::size_t(cw) * ch, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!(weights[i] > 0)) continue;
            const std::size_t c = std::size_t(y / 2) * cw + x / 2;
            wsum[c] += weights[i];
            for (int k = 0; k < 3; ++k) sum[3 * c + k] += double(weights[i]) * values[3 * i + k];
        }
    std::vector<float> cv(std::size_t(cw) * ch * 3, 0.0f), cwt(std::size_t(cw) * ch, 0.0f);
    for (std::size_t c = 0; c < wsum.size(); ++c)
        if (wsum[c] > 0) {
            for (int k = 0; k < 3; ++k) cv[3 * c + k] = float(sum[3 * c + k] / wsum[c]);
            // One fully weighted pixel among the four is enough for full weight, so the known
            // values spread by a cell with each halving. The cap keeps the blend 1 - o below from
            // going negative.
            cwt[c] = float(std::min(wsum[c], 1.0));
        }
    const std::vector<float> coarse = pushPull(cv, cwt, cw, ch);
    std::vector<float> out = values;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float o = weights[i];
            if (o >= 1) continue;
            // Maps pixel centres between the two grids: the centre x + 0.5 lies at (x + 0.5) / 2
            // in coarse units, which as an index is (x - 0.5) / 2. Pixel 3 gives 1.25, a quarter
            // of the way from coarse pixel 1 to 2. Beyond the outer centres the edge value is
            // held.
            const double fx = std::clamp((x - 0.5) * 0.5, 0.0, double(cw - 1));
            const double fy = std::clamp((y - 0.5) * 0.5, 0.0, double(ch - 1));
            const int ax = int(fx), ay = int(fy);
            const int bx = std::min(ax + 1, cw - 1), by = std::min(ay + 1, ch - 1);
            const double tx = fx - ax, ty = fy - ay;
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int cx, int cy) { return double(coarse[3 * (std::size_t(cy) * cw + cx) + k]); };
                const double top = at(ax, ay) * (1 - tx) + at(bx, ay) * tx;
                const double bottom = at(ax, by) * (1 - tx) + at(bx, by) * tx;
                const double b = top * (1 - ty) + bottom * ty;
                out[3 * i + k] = float(o * values[3 * i + k] + (1 - o) * b);
            }
        }
    return out;
}

// The distance of each known pixel to the nearest hole pixel, and 0 inside the hole: the reverse
// of the measure in confidence().
std::vector<float> distanceOutside(const Mask& hole, int w, int h) {
    Mask outside(hole.size());
    for (std::size_t i = 0; i < hole.size(); ++i) outside[i] = !hole[i];
    return chamfer(outside, w, h);
}

std::vector<float> sourceCosts(const Mask& hole, int w, int h) { return sourceCosts(hole, w, h, distanceOutside(hole, w, h)); }

// Turns distances into costs in place, reusing the vector it was handed. A 40 × 200 hole has a
// free ring of 20 pixels; at distance 40 `beyond` is 1 and the cost 0.01 × 147 = 1.47, and at
// distance 60 it is four times that, 5.88.
std::vector<float> sourceCosts(const Mask& hole, int w, int h, std::vector<float> distance) {
    const auto [ex, ey] = holeExtent(hole, w, h);
    // The ring round the hole that costs nothing: half the hole's width (its smaller side, so
    // a long stroke does not reach across the picture), at least two patches.
    const float ring = std::max(float(2 * (2 * patchRadius + 1)), 0.5f * float(std::min(ex, ey)));
    std::vector<float> cost = std::move(distance);
    for (float& d : cost) {
        const float beyond = std::max(d / ring - 1.0f, 0.0f);
        d = distanceCost * float(3 * patchArea) * beyond * beyond;
    }
    return cost;
}

namespace {

// Level 0 is the given level; each next one is the last one downsampled, until the hole is
// small or the picture narrow, or nine levels are held.
std::vector<Level> pyramid(Level base) {
    std::vector<Level> levels;
    levels.push_back(std::move(base));
    while (levels.size() < std::size_t(maxLevels)) {
        const Level& last = levels.back();
        auto [ex, ey] = holeExtent(last.hole, last.w, last.h);
        // Stops once the hole's longer side is under 10 pixels or the picture's shorter side is 25
        // or less. In a large picture a hole 100 pixels wide and high starting at pixel (0, 0)
        // shrinks to 50, 25, 13 and 7, which gives five levels.
        if (std::max(ex, ey) < 10 || std::min(last.w, last.h) <= 25) break;
        Level next = downsample(last.img, last.hole, last.w, last.h);
        // This may move the vector's storage and invalidate `last`, so `last` must not be used
        // after it.
        levels.push_back(std::move(next));
    }
    return levels;
}

}  // namespace

// Runs the real pyramid() over a blank picture, so the sizes cannot drift from those prepare()
// produces. Only the hole and the extent affect them.
std::vector<std::pair<int, int>> pyramidSizes(int w, int h, const Mask& hole) {
    std::vector<std::pair<int, int>> sizes;
    for (const Level& l : pyramid({w, h, std::vector<float>(std::size_t(w) * h * 3, 0.0f), hole}))
        sizes.push_back({l.w, l.h});
    return sizes;
}

// Does all the work that needs neither a seed nor `avoid`. plan.image keeps the values as given,
// while the levels hold square roots.
Prepared prepare(std::vector<float> image, int w, int h, const Mask& hole, const std::vector<float>* outsideDistance) {
    Prepared plan;
    plan.w = w;
    plan.h = h;
    plan.image = std::move(image);
    // A plan without levels means there is nothing to fill or the picture is too small; fill()
    // then hands the image back unchanged.
    if (w < 9 || h < 9 || !any(hole)) return plan;

    Level base{w, h, std::vector<float>(plan.image.size()), hole};
    parallelFor(std::size_t(h), [&](std::size_t y) {
        const std::size_t row = std::size_t(w) * 3 * y;
        std::transform(plan.image.begin() + std::ptrdiff_t(row), plan.image.begin() + std::ptrdiff_t(row + 3 * std::size_t(w)),
                       base.img.begin() + std::ptrdiff_t(row), signedSqrt);
    });
    plan.levels = pyramid(std::move(base));
    // Each level's sources, costs, targets and weights depend on its hole alone: all of them
    // are worked out at once.
    plan.work.resize(plan.levels.size());
    // Four independent jobs for each level, each writing a different member, so no locking is
    // needed. Job 6, for example, is level 1 (6 / 4) and its target mask (6 % 4 = 2).
    parallelFor(plan.levels.size() * 4, [&](std::size_t k) {
        const Level& L = plan.levels[k / 4];
        LevelWork& work = plan.work[k / 4];
        switch (k % 4) {
        case 0: work.valid = validSources(L.hole, L.w, L.h); break;
        case 1:
            // The distances handed in belong to the full-size hole, so they serve level 0 only,
            // and only if their size fits. Otherwise they are computed here.
            work.cost = k / 4 == 0 && outsideDistance && outsideDistance->size() == L.hole.size()
                            ? sourceCosts(L.hole, L.w, L.h, *outsideDistance)
                            : sourceCosts(L.hole, L.w, L.h);
            break;
        // Grown by the patch radius, the target holds exactly the centres within the picture whose
        // patches touch the hole, so each hole pixel gets votes from all the patches that cover
        // it.
        case 2: work.target = dilate(L.hole, L.w, L.h, patchRadius); break;
        default: work.conf = confidence(L.hole, L.w, L.h); break;
        }
    });
    return plan;
}

std::vector<float> fill(const std::vector<float>& image, int w, int h, const Mask& hole, std::uint64_t seed,
                        std::stop_token stop, const Mask* avoid) {
    // Tested here as well as in prepare(), which saves the copy of the image into a plan.
    if (w < 9 || h < 9 || !any(hole)) return image;
    return fill(prepare(image, w, h, hole), seed, stop, avoid);
}

std::vector<float> fill(Prepared plan, std::uint64_t seed, std::stop_token stop, const Mask* avoid) {
    const int w = plan.w, h = plan.h;
    if (plan.levels.empty()) return std::move(plan.image);
    std::vector<Level>& levels = plan.levels;
    // This refers to level 0's own mask, which is why the loop below releases the hole of coarser
    // levels only: it is still needed after the last level.
    const Mask& hole = levels.front().hole;
    // The pixels not to copy from, at each level (a coarse pixel is avoided when any of its
    // four is).
    std::vector<Mask> avoided;
    if (avoid && avoid->size() == hole.size() && any(*avoid)) {
        avoided.push_back(*avoid);
        for (std::size_t t = 1; t < levels.size(); ++t) {
            const Mask& fine = avoided.back();
            const int fw = levels[t - 1].w, fh = levels[t - 1].h;
            Mask coarse(std::size_t(levels[t].w) * levels[t].h, 0);
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x)
                    if (fine[std::size_t(y) * fw + x]) coarse[std::size_t(y / 2) * levels[t].w + x / 2] = 1;
            avoided.push_back(std::move(coarse));
        }
    }

    std::vector<float> prevImg;
    std::vector<std::int32_t> prevField;
    int cw = 0, ch = 0;
    const int coarsest = int(levels.size()) - 1;
    for (int t = coarsest; t >= 0; --t) {
        Level& L = levels[std::size_t(t)];
        const int lw = L.w, lh = L.h;
        LevelWork& work = plan.work[std::size_t(t)];
        Mask valid = std::move(work.valid);
        if (!avoided.empty()) {
            // Avoided sources go only while enough of the picture is left to copy from.
            const Mask& no = avoided[std::size_t(t)];
            Mask kept(valid.size(), 0);
            std::size_t before = 0, after = 0;
            for (std::size_t i = 0; i < valid.size(); ++i) {
                kept[i] = valid[i] && !no[i];
                before += valid[i];
                after += kept[i];
            }
            // At least a quarter of the sources must remain: of 1000, 250 are enough, but with 249
            // the avoided ones stay allowed. The second test covers a level without any source,
            // where 0 >= 0 would hold.
            if (after * 4 >= before && after > 0) valid = std::move(kept);
        }
        std::vector<int> validList;
        for (std::size_t i = 0; i < valid.size(); ++i)
            if (valid[i]) validList.push_back(int(i));
        const std::vector<float>& cost = work.cost;

        // The level's own values are needed again only for a diffused level 0.
        std::vector<float> img = t == 0 && validList.empty() ? L.img : std::move(L.img);
        // The coarsest level has nothing to start from but its known pixels. Finer levels take the
        // hole's start values from the level before, each coarse pixel serving its 2 × 2 block,
        // while their known pixels keep their own detail.
        if (t == coarsest) {
            if (!validList.empty())
                onionPeel(img, L.hole, validList, lw, lh, cost);
            else
                diffuse(img, L.hole, lw, lh);
        } else {
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x) {
                    const std::size_t i = std::size_t(y) * lw + x;
                    if (!L.hole[i]) continue;
                    const std::size_t c = std::size_t(std::min(ch - 1, y / 2)) * cw + std::min(cw - 1, x / 2);
                    for (int k = 0; k < 3; ++k) img[3 * i + k] = prevImg[3 * c + k];
                }
        }

        std::vector<std::int32_t> field;
        if (validList.empty()) {
            if (t == 0) {
                // With no source at full size, the enlarged coarse fill is dropped and the hole is
                // diffused from the original pixels. The field stays empty, so matchBoundary() is
                // skipped too.
                img = L.img;
                diffuse(img, L.hole, lw, lh);
            }
        } else {
            const Mask& target = work.target;
            const std::vector<float>& conf = work.conf;
            field.assign(std::size_t(lw) * lh, -1);
            Generator gen{seed + 40503ull * std::uint64_t(t)};
            const std::size_t n = validList.size();
            const Box tb = bounds(target, lw, lh);
            for (int y = tb.y0; y <= tb.y1; ++y)
                for (int x = tb.x0; x <= tb.x1; ++x) {
                    const std::size_t j = std::size_t(y) * lw + x;
                    if (!target[j]) continue;
                    if (!prevField.empty() && cw >= 1) {
                        const std::size_t ci = std::size_t(y / 2) * cw + x / 2;
                        if (ci < prevField.size()) {
                            const std::int32_t e = prevField[ci];
                            if (e >= 0) {
                                // A match is carried over by doubling it and adding the pixel's
                                // parity, so neighbours in a block point at neighbouring sources.
                                // If column 3 matched column 10, column 7 starts at 2 × 10 + 1 =
                                // 21. A result that is outside the picture or not valid at this
                                // level gives way to a random source.
                                const int ex = 2 * (e % cw) + x % 2, ey = 2 * (e / cw) + y % 2;
                                if (ex < lw && ey < lh && valid[std::size_t(ey) * lw + ex]) {
                                    field[j] = ey * lw + ex;
                                    continue;
                                }
                            }
                        }
                    }
                    const std::size_t k = std::size_t(std::floor(gen.uniform() * double(n))) % n;
                    field[j] = validList[k];
                }
            // The hole still shows enlarged coarse pixels. Voting once before the search replaces
            // them with detail of this level, so the first distances compare like with like.
            if (t != coarsest && !prevField.empty()) vote(img, field, L.hole, target, conf, lw, lh, false);
            // Most passes go to the coarse levels, where they are cheap and settle the structure:
            // 10 at the coarsest, and otherwise 8 from level 3 up, then 6, 4 and 2 at level 0.
            const int iterations = t == coarsest ? 10 : std::min(8, 2 * t + 2);
            for (int i = 0; i < iterations; ++i) {
                // Checked before each pass. plan.image has not been touched so far, so stopping
                // returns the picture as it came in, with no partial fill.
                if (stop.stop_requested()) return std::move(plan.image);
                // i is at most 9, so 7i + 1 stays below 131 and no two passes start from the same
                // offset. The scan direction alternates from pass to pass.
                search(field, img, conf, target, valid, validList, lw, lh,
                       seed + 131ull * std::uint64_t(t) + 7ull * std::uint64_t(i) + 1, i % 2 == 1, cost);
                // Only the last pass at full size copies single pixels; the earlier ones average,
                // which lets the overlapping patches come to agree.
                vote(img, field, L.hole, target, conf, lw, lh, t == 0 && i == iterations - 1);
            }
        }
        plan.work[std::size_t(t)] = {};  // only the finer levels' work is still to come
        if (t > 0) L.hole = {};
        prevImg = std::move(img);
        prevField = std::move(field);
        cw = lw;
        ch = lh;
    }
    // The field is now that of level 0, so its size fits the full picture, as matchBoundary()
    // requires.
    if (!prevField.empty()) matchBoundary(prevImg, prevField, hole, w, h);

    // Only hole pixels are written back. The others keep their exact input values instead of going
    // through the root and the square, which would round them.
    std::vector<float> out = std::move(plan.image);
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i])
            for (int k = 0; k < 3; ++k) out[3 * i + k] = signedSquare(prevImg[3 * i + k]);
    return out;
}

}  // namespace k58::Inpaint
