#pragma once
// Reading one photo for search: its colour words and their shares, a visual print for
// finding similar photos, the faces with a print of each, and classifier labels when a
// classifier is given. A pure function of the file; any thread; no lock taken.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>

#include "library/culler.h"
#include "library/search_index.h"

class QUrl;

namespace k58 {

// Labels of a picture with their confidences, in the classifier's order.
using ImageClassifier = std::function<std::vector<std::pair<std::string, float>>(const QImage&)>;
// A face's print and what made it.
struct FacePrint {
    std::vector<float> values;
    PrintKind kind = PrintKind::pattern;
};
// The print of a face found in a picture, `crop` its square cut from the picture; none when
// it cannot be made.
using FacePrinter = std::function<std::optional<FacePrint>(const QImage& picture, const FoundFace& face, const QRect& crop)>;

struct SearchTools {
    CullFaceFinder faces;     // none finds no faces
    ImageClassifier labels;   // none gives no labels
    FacePrinter facePrint;    // none uses SearchAnalysis::facePrint of the crop
};

struct SearchAnalysis {
    static constexpr int thumbnailEdge = 640, faceThumbnailEdge = 1600;
    static constexpr int maxLabels = 20, maxFaces = 8;
    static constexpr float minConfidence = 0.12f, minShare = 0.03f;
    static constexpr double minFaceWidth = 0.04, faceCropScale = 1.35;
    // A face this many pixels wide gives the print networks all they read of it (they see
    // it about 100 pixels across).
    static constexpr double faceDetailPixels = 120;

    // The entry of the photo at `photo` (a virtual copy reads its file); none when no
    // thumbnail can be made of it.
    static std::optional<SearchEntry> analyse(const QUrl& photo, const SearchTools& tools = {});
    // The same from its thumbnail; `larger` gives a bigger picture (its long edge at most the
    // one asked) for the face crops, asked only when the narrowest face kept is under
    // faceDetailPixels wide, at the edge that makes it so, at most faceThumbnailEdge (none:
    // the crops come from the thumbnail itself).
    static SearchEntry analyse(const QImage& thumbnail, const SearchTools& tools,
                               const std::function<std::optional<QImage>(int longEdge)>& larger = {});

    // Colour word → share of the picture squeezed to 48 × 48; words under 3% left out. The
    // picture's own colour space is honoured (Display P3 or sRGB).
    static std::map<std::string, float> colours(const QImage& image);
    // At least 0.12 confident, most confident first (stable), the first 20.
    static std::map<std::string, float> keepLabels(std::vector<std::pair<std::string, float>> labels);
    // The visual print of a picture: its brightness pattern on a 12 × 12 grid (mean removed,
    // so a brighter copy keeps its print) beside its colour on a 4 × 4 grid, unit length.
    static std::vector<float> imagePrint(const QImage& image);
    // A face crop's print: gradient orientations on a 4 × 4 grid of the grey crop, with
    // its contrast normalised, unit length.
    static std::optional<std::vector<float>> facePrint(const QImage& crop);
    struct BatchHooks {
        std::function<bool()> keepGoing;             // asked before each photo; false leaves it unread
        std::function<void(std::size_t read)> read;  // after each photo, with the count so far, in order
    };
    // Reads the photos of these keys at once (a background worker each, each photo's networks
    // on its own thread) and stores each entry made in the index; a photo whose file is gone,
    // or that cannot be read, gets none and counts as read. Returns the keys `keepGoing` left
    // unread. Blocking.
    static std::vector<std::string> indexBatch(SearchIndex& index, const std::vector<std::string>& keys,
                                               const SearchTools& tools, const BatchHooks& hooks = {});
    // How many photos background reading hands indexBatch at once: many for each background
    // thread, so the threads idle while a batch's last photos finish are a small part of it.
    static std::size_t batchSize();
    // The faces of a photo read again keep the names of its faces read before: each takes the
    // person of the named face it overlaps most (more than half, as intersection over union).
    static void keepNames(const SearchEntry& before, SearchEntry& after);
    // Whether the entry holds a face print of another kind than `current` makes (an entry
    // read before the face network was there): such an entry is read again.
    static bool outdatedFaces(const SearchEntry& entry, PrintKind current);
    // The square crop of a face found at (x, y, w, h) (normalised, origin at the bottom left)
    // in a W × H picture: side max(wW, hH) × 1.35, centred on the face, clipped to the
    // picture and rounded outwards; origin at the top left.
    static QRect faceCrop(const FoundFace& face, int W, int H);
};

}  // namespace k58
