/*
 * Turns a small picture of a photo into a search entry: labels, a pattern print, colour shares,
 * and faces with prints of their own. The picture overload of analyse does the work, and the URL
 * overload feeds it a quick thumbnail plus a way to fetch a larger one for small faces. indexBatch
 * runs that over many keys in parallel and carries names from the old entry to the new through
 * keepNames before storing. The recognisers arrive as optional functions in SearchTools; without
 * them the print and colours are still made.
 */
#include "library/search_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include <QColorSpace>
#include <QRect>
#include <QUrl>

#include "colour/color_space.h"
#include "edit/edit_store.h"
#include "library/photo_library.h"
#include "library/search_words.h"
#include "platform/file_url.h"
#include "platform/parallel.h"
#include "platform/vision.h"

namespace k58 {

namespace {

constexpr int kColourEdge = 48;
// The grey grid must be a multiple of the colour grid, as imagePrint gives each colour cell 12 / 4
// = 3 by 3 grey cells. A print holds 144 grey values and 16 pairs of colour values, 176 in all;
// changing either number makes new prints incomparable with stored ones.
constexpr int kGreyGrid = 12, kColourGrid = 4;
constexpr float kColourWeight = 3.0f;  // chroma runs to about 0.3; this gives colour a say beside the pattern
// Cells are 32 / 4 = 8 pixels wide, and a face print has 4 * 4 * 8 = 128 values.
constexpr int kFaceEdge = 32, kFaceCells = 4, kFaceBins = 8;

// Stored values have 8 bits, so 256 entries cover every input. A static local is initialised once
// even when several threads of a batch arrive together.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> t = [] {
        std::array<double, 256> out{};
        for (int i = 0; i < 256; ++i) out[std::size_t(i)] = CS::toLinear(i / 255.0);
        return out;
    }();
    return t;
}

// Only P3 is told apart; eachLinear treats pixels of any other space, or of none, as sRGB.
bool isP3(const QImage& image) {
    const QColorSpace cs = image.colorSpace();
    return cs.isValid() && cs.primaries() == QColorSpace::Primaries::DciP3D65;
}

// Linear sRGB of each pixel of a picture in its own colour space, as stored (premultiplied).
template <class F>
void eachLinear(const QImage& rgba, bool p3, F&& f) {
    const auto& lin = linearTable();
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            // Expects four bytes a pixel in the order red, green, blue, alpha, which squeezed
            // provides. The same curve serves both spaces, since sRGB and Display P3 share their
            // transfer function and differ in primaries.
            Vec3 c{lin[row[4 * x]], lin[row[4 * x + 1]], lin[row[4 * x + 2]]};
            if (p3) c = CS::p3ToSRGB * c;
            f(x, y, c);
        }
    }
}

// Proportions are given up on purpose: a fixed square makes prints of wide and tall photos equally
// long, so they can be compared value by value.
QImage squeezed(const QImage& image, int edge) {
    QImage small = image.width() == edge && image.height() == edge
                       ? image
                       : image.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Scales to length 1, so the dot product of two prints is the cosine of the angle between them:
// (3, 4) becomes (0.6, 0.8).
void makeUnit(std::vector<float>& v) {
    double length = 0;
    for (float x : v) length += double(x) * double(x);
    length = std::sqrt(length);
    if (length < 1e-9) {
        // A flat picture has no pattern; every flat picture looks alike.
        std::fill(v.begin(), v.end(), 0.0f);
        if (!v.empty()) v[0] = 1;
        return;
    }
    for (float& x : v) x = float(x / length);
}

}  // namespace

std::map<std::string, float> SearchAnalysis::colours(const QImage& image) {
    std::map<std::string, float> out;
    if (image.isNull()) return out;
    const QImage small = squeezed(image, kColourEdge);
    std::array<int, ColourWords::all.size()> counts{};
    eachLinear(small, isP3(image), [&](int, int, const Vec3& c) {
        // Compared as texts: equal literals need not share one address.
        const std::string_view word = ColourWords::name(CS::toOKLab(c));
        for (std::size_t i = 0; i < ColourWords::all.size(); ++i)
            if (word == ColourWords::all[i]) ++counts[i];
    });
    // Every picture is squeezed to 48 * 48 = 2304 pixels, so shares of large and small photos
    // compare directly: 576 pixels of one word make 0.25. Words below minShare are left out, so
    // the shares may add up to less than 1.
    const int total = kColourEdge * kColourEdge;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const float share = float(counts[i]) / float(total);
        if (share >= minShare) out[ColourWords::all[i]] = share;
    }
    return out;
}

std::map<std::string, float> SearchAnalysis::keepLabels(std::vector<std::pair<std::string, float>> labels) {
    // Written as a negation so that a NaN confidence is dropped too; one left in would break the
    // ordering the sort relies on.
    std::erase_if(labels, [](const auto& l) { return !(l.second >= minConfidence); });
    std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (labels.size() > std::size_t(maxLabels)) labels.resize(std::size_t(maxLabels));
    std::map<std::string, float> out;
    // emplace keeps the first of equal keys, which after the sort is the more confident: "dog" at
    // 0.9 and again at 0.6 stays at 0.9.
    for (auto& [k, v] : labels) out.emplace(std::move(k), v);
    return out;
}

std::vector<float> SearchAnalysis::imagePrint(const QImage& image) {
    const QImage small = squeezed(image, kGreyGrid);
    std::vector<float> grey(kGreyGrid * kGreyGrid);
    std::vector<double> a(kColourGrid * kColourGrid), b(kColourGrid * kColourGrid);
    const int per = kGreyGrid / kColourGrid;
    eachLinear(small, isP3(image), [&](int x, int y, const Vec3& c) {
        const Vec3 lab = CS::toOKLab(c);
        grey[std::size_t(y * kGreyGrid + x)] = float(lab[0]);
        // Finds the colour cell of a grey cell: x = 7, y = 4 gives row 1, column 2, so index 6.
        // Each cell sums nine pixels divided by nine, which is their mean.
        const std::size_t cell = std::size_t((y / per) * kColourGrid + x / per);
        a[cell] += lab[1] / (per * per);
        b[cell] += lab[2] / (per * per);
    });
    double mean = 0;
    for (float v : grey) mean += v;
    mean /= double(grey.size());
    // Taking out the mean lightness leaves the pattern, so a uniform shift in lightness does not
    // alter this part of the print.
    for (float& v : grey) v = float(v - mean);
    // Brought to length 1 before the colours are added, so that kColourWeight means the same for a
    // low-contrast photo as for a harsh one. The whole is scaled again at the end because the
    // colours lengthen it.
    makeUnit(grey);
    std::vector<float> out = grey;
    for (std::size_t i = 0; i < a.size(); ++i) {
        out.push_back(float(a[i]) * kColourWeight);
        out.push_back(float(b[i]) * kColourWeight);
    }
    makeUnit(out);
    return out;
}

std::optional<std::vector<float>> SearchAnalysis::facePrint(const QImage& crop) {
    // A crop under four pixels either way holds no usable detail. The caller then keeps the face
    // without a print.
    if (crop.isNull() || crop.width() < 4 || crop.height() < 4) return std::nullopt;
    const QImage g = crop.scaled(kFaceEdge, kFaceEdge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    std::vector<double> v(kFaceEdge * kFaceEdge);
    double mean = 0, var = 0;
    for (int y = 0; y < kFaceEdge; ++y)
        for (int x = 0; x < kFaceEdge; ++x) mean += v[std::size_t(y * kFaceEdge + x)] = g.constScanLine(y)[x] / 255.0;
    mean /= double(v.size());
    for (double x : v) var += (x - mean) * (x - mean);
    const double sd = std::sqrt(var / double(v.size()));
    // A nearly even crop has no edges to describe, and dividing by its tiny deviation would only
    // magnify noise.
    if (sd < 1e-4) return std::nullopt;
    // Mean 0 and deviation 1 take out overall brightness and contrast, so the same face in dimmer
    // light gives similar gradients.
    for (double& x : v) x = (x - mean) / sd;
    std::vector<float> hist(kFaceCells * kFaceCells * kFaceBins, 0.0f);
    const int cell = kFaceEdge / kFaceCells;
    // The outermost pixels are skipped because the differences below reach one pixel to each side.
    for (int y = 1; y + 1 < kFaceEdge; ++y)
        for (int x = 1; x + 1 < kFaceEdge; ++x) {
            const double gx = v[std::size_t(y * kFaceEdge + x + 1)] - v[std::size_t(y * kFaceEdge + x - 1)];
            const double gy = v[std::size_t((y + 1) * kFaceEdge + x)] - v[std::size_t((y - 1) * kFaceEdge + x)];
            double angle = std::atan2(gy, gx);  // signed orientation
            // Folds opposite directions together: -3π/4 becomes π/4, so an edge from dark to light
            // falls in the same bin as one from light to dark.
            if (angle < 0) angle += M_PI;
            // An angle of exactly π would give bin 8, one past the last, hence the limit; π/2
            // gives bin 4.
            const int bin = std::min(kFaceBins - 1, int(angle / M_PI * kFaceBins));
            // Each cell owns eight neighbouring values: x = 9, y = 17 lies in column 1, row 2, so
            // values 72 to 79. Adding the gradient's strength lets clear edges outweigh faint
            // ones.
            hist[std::size_t(((y / cell) * kFaceCells + x / cell) * kFaceBins + bin)] += float(std::hypot(gx, gy));
        }
    makeUnit(hist);
    return hist;
}

QRect SearchAnalysis::faceCrop(const FoundFace& f, int W, int H) {
    const double side = std::max(f.width * W, f.height * H) * faceCropScale;
    // Face boxes are fractions measured from the bottom left, while pixels count from the top, so
    // y is turned over. For x 0.4, y 0.5 and both sides 0.2 in a 1000 by 500 picture, the centre
    // is (500, 200) and the side 200 times faceCropScale.
    const double cx = (f.x + f.width / 2) * W, cy = (1 - (f.y + f.height / 2)) * H;
    const double x0 = std::max(0.0, cx - side / 2), y0 = std::max(0.0, cy - side / 2);
    const double x1 = std::min(double(W), cx + side / 2), y1 = std::min(double(H), cy + side / 2);
    if (!(x1 > x0) || !(y1 > y0)) return {};
    // Rounded outwards so no partly covered pixel is lost; the limits above keep the result inside
    // the picture. A face near the border gets a crop that is not square.
    const int left = int(std::floor(x0)), top = int(std::floor(y0));
    return QRect(left, top, int(std::ceil(x1)) - left, int(std::ceil(y1)) - top);
}

SearchEntry SearchAnalysis::analyse(const QImage& thumbnail, const SearchTools& tools,
                                    const std::function<std::optional<QImage>(int longEdge)>& larger) {
    SearchEntry entry;
    if (tools.labels) entry.labels = keepLabels(tools.labels(thumbnail));
    entry.print = encodePrint(imagePrint(thumbnail));
    entry.colours = colours(thumbnail);
    if (!tools.faces) return entry;
    std::vector<FoundFace> kept;
    for (auto& f : tools.faces(thumbnail))
        if (f.width >= minFaceWidth) kept.push_back(std::move(f));
    if (kept.empty()) return entry;
    // Keeps the first faces in the order the detector gave them.
    if (kept.size() > std::size_t(maxFaces)) kept.resize(std::size_t(maxFaces));
    // A larger picture only when the narrowest face is too few pixels wide in the thumbnail
    // for the print, and only as large as it needs: a face 19 % of the width or more needs none.
    double narrowest = 1;
    for (const auto& f : kept) narrowest = std::min(narrowest, f.width);
    const int thumbEdge = std::max(thumbnail.width(), thumbnail.height());
    // Scales the long edge until the narrowest face is faceDetailPixels wide. In a 300 by 200
    // thumbnail a face 0.1 wide covers 30 pixels, so the wanted edge is ten times
    // faceDetailPixels; the limit below is applied before the conversion to int.
    const double wanted = std::ceil(faceDetailPixels * thumbEdge / (narrowest * thumbnail.width()));
    const int edge = int(std::min<double>(faceThumbnailEdge, wanted));
    std::optional<QImage> big = larger && edge > thumbEdge ? larger(edge) : std::nullopt;
    // Boxes are fractions, so those found in the thumbnail fit the larger picture as well. If that
    // cannot be read, the prints come from the thumbnail.
    const QImage& source = big && !big->isNull() ? *big : thumbnail;
    for (const auto& f : kept) {
        FaceEntry face;
        // Stored with y from the top, unlike the detector's box: y 0.5 with height 0.2 becomes
        // 0.3.
        face.box = {f.x, 1 - (f.y + f.height), f.width, f.height};
        const QRect r = faceCrop(f, source.width(), source.height());
        if (!r.isEmpty()) {
            // A supplied print function replaces the built-in one altogether; when it returns
            // nothing there is no fallback, and the face is stored without a print. The kind is
            // saved with the values so outdatedFaces can tell old prints later.
            if (tools.facePrint) {
                if (auto print = tools.facePrint(source, f, r)) face.print = encodePrint(print->values, print->kind);
            } else if (auto print = facePrint(source.copy(r))) {
                face.print = encodePrint(*print);
            }
        }
        entry.faces.push_back(std::move(face));
    }
    return entry;
}

void SearchAnalysis::keepNames(const SearchEntry& before, SearchEntry& after) {
    auto overlap = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != 4 || b.size() != 4) return 0.0;
        const double w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
        const double h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
        if (!(w > 0) || !(h > 0)) return 0.0;
        // Shared area over joined area. Two unit squares shifted by 0.2 share 0.8 of 1.2, about
        // 0.67, and count as the same face; shifted by a third they reach only 0.5, which is not
        // enough.
        const double both = w * h, either = a[2] * a[3] + b[2] * b[3] - both;
        return either > 0 ? both / either : 0.0;
    };
    std::vector<char> taken(before.faces.size(), 0);
    for (auto& face : after.faces) {
        if (face.person) continue;
        double best = 0.5;
        std::optional<std::size_t> from;
        for (std::size_t i = 0; i < before.faces.size(); ++i) {
            if (taken[i] || !before.faces[i].person) continue;
            const double o = overlap(face.box, before.faces[i].box);
            if (o > best) best = o, from = i;
        }
        if (!from) continue;
        // A name passes to one new face at most, so two overlapping detections cannot both inherit
        // the same person.
        taken[*from] = 1;
        face.person = before.faces[*from].person;
    }
}

bool SearchAnalysis::outdatedFaces(const SearchEntry& entry, PrintKind current) {
    return std::any_of(entry.faces.begin(), entry.faces.end(), [&](const FaceEntry& f) {
        // A face without a print does not count as outdated, or photos whose faces yield none
        // would be reported again after every pass.
        return f.print && printKind(*f.print) != current;
    });
}

std::optional<SearchEntry> SearchAnalysis::analyse(const QUrl& photo, const SearchTools& tools) {
    auto thumb = PhotoLibrary::quickThumbnail(photo, thumbnailEdge);
    if (!thumb || thumb->isNull()) return std::nullopt;
    return analyse(*thumb, tools, [&](int edge) { return PhotoLibrary::quickThumbnail(photo, edge); });
}

std::vector<std::string> SearchAnalysis::indexBatch(SearchIndex& index, const std::vector<std::string>& keys,
                                                   const SearchTools& tools, const BatchHooks& hooks) {
    std::mutex lock;
    std::size_t read = 0;
    // Chars rather than bools: vector<bool> packs neighbours into one byte, and threads marking
    // different photos would then race.
    std::vector<char> unread(keys.size(), 0);
    // Reading for search gives way to the window's own parallel work.
    parallelForInBackground(keys.size(), [&](std::size_t i) {
        // Called from the worker threads at the same time, so the hook must allow that. A photo
        // already begun is finished; only those not yet started are handed back.
        if (hooks.keepGoing && !hooks.keepGoing()) {
            unread[i] = 1;
            return;
        }
        {
            // A photo to a thread: its networks' layers stay on it too.
            vision::OneThreadScope oneThread;
            const QUrl url = LibraryStore::url(keys[i]);
            std::error_code ec;
            if (std::filesystem::exists(pathOfUrl(url), ec))
                if (auto entry = analyse(url, tools)) {
                    // The entry is made afresh, so names given to faces must be carried over
                    // before store replaces the old one.
                    if (const auto before = index.entry(keys[i])) keepNames(*before, *entry);
                    index.store(keys[i], std::move(*entry));
                }
        }
        // Makes the count rise one at a time and keeps calls of the hook from overlapping. Missing
        // and unreadable photos count as well, so progress still reaches the end.
        std::lock_guard hold(lock);
        ++read;
        if (hooks.read) hooks.read(read);
    });
    std::vector<std::string> left;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (unread[i]) left.push_back(keys[i]);
    return left;
}

std::size_t SearchAnalysis::batchSize() {
    // Each batch ends with threads waiting for its last photos, about half a photo each: at
    // sixteen photos a thread that is a thirtieth of the batch's time, at four an eighth.
    return std::max<std::size_t>(5, 16 * std::size_t(backgroundConcurrency()));
}

}  // namespace k58
