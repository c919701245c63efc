#pragma once
// Film calibration: builds a film look from a digital photo and a film scan of the same
// scene (or, for camera matching, a photo from another camera in place of the scan). The
// image half lives here: finding where the two overlap, lining them up (scale and crop,
// then a perspective warp when it helps) and collecting pairs of corresponding colours
// from flat, unclipped, covered places; then the entry points that fit a look to those
// pairs (colour/film_fit.h) and score a look against a scan.
//
// Colours are sRGB-encoded in sRGB primaries, as the pixels are read back. Everything runs
// on the caller's thread (a background task); nothing is kept between calls.
#include <optional>
#include <utility>
#include <vector>

#include "colour/film_fit.h"
#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58::FilmCalibration {

// The long edge, in pixels, at which both images are lined up and sampled.
inline constexpr int work = 1024;

// The error when a scan cannot be lined up with its photo.
inline constexpr const char* lineUpFailure =
    "Couldn't line the scan up with this photo. Use a scan of the same scene.";

// A small structure map of an image: row-major, top row first, z-scored (mean 0,
// standard deviation 1 unless the map is flat).
struct EdgeMap {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    friend bool operator==(const EdgeMap&, const EdgeMap&) = default;
};

// Where one image's content lies in another: a rectangle in fractions of the larger
// image's width and height, y from the top, with the correlation that placed it.
struct Match {
    Rect rect{{0, 0}, {1, 1}};
    float score = -1;
    friend bool operator==(const Match&, const Match&) = default;
};

struct Placement {
    int x = 0;
    int y = 0;
    float score = -1;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// A search window for place(): positions within `radius` of (x, y).
struct Around {
    int x = 0;
    int y = 0;
    int radius = 0;
    friend bool operator==(const Around&, const Around&) = default;
};

struct AlignedPair {
    Image digital;
    Image film;  // transparent where the scan does not cover the photo
    bool trusted = false;  // the alignment score is above 0.2
};

// A fitted film look.
struct Result {
    std::vector<float> cube;  // 33-point colour cube in the sRGB domain, values 0…1, alpha 1
    std::int64_t samples = 0;  // colour pairs it was fitted to
    double errorBefore = 0;    // colourError of the digital colours themselves
    double errorAfter = 0;     // the same through the cube
    bool aligned = false;      // the pairs came from a trusted alignment
    bool mono = false;         // the cube renders black and white
    friend bool operator==(const Result&, const Result&) = default;
};

// How well a look reproduces a scan, with and without the exposures evened out.
struct Scores {
    double none = 0;
    double look = 0;
    double noneMatched = 0;
    double lookMatched = 0;
    friend bool operator==(const Scores&, const Scores&) = default;
};

// ---- lining up (film_calibration.cpp) ----

// Colour pairs of a photo and its scan: both scaled to at most `work` on the long edge,
// lined up and sampled; empty when the alignment is not trusted. With QUILLFERN_DEBUG_DIR
// set, writes "digital.png" and "film-aligned.png" of the lined-up pair into that folder.
std::vector<ColourPair> alignedPairs(const Image& digital, const Image& film);

// Cuts down whichever image shows more to the other's content and size, then warps the
// film onto the photo when that makes their structure agree better.
AlignedPair alignPair(const Image& digital, const Image& film);

// Where the small image's content sits in the big one: a coarse search over 28 scales
// on 160-column edge maps, refined on 400-column maps. Score −1 when nothing fits.
Match coarseMatch(const Image& big, const Image& small);

// The structure map at `width` columns (and `height` rows, by default the image's
// proportions, at least 4): 0.6 × gradient + 0.4 × √luma, each z-scored, z-scored again.
EdgeMap edgeMap(const Image& image, int width, std::optional<int> height = std::nullopt);

// The best position of `small` in `big` by normalised cross-correlation, over every
// position or around one; the first in scan order wins ties. (0, 0, −1) when small does
// not fit.
Placement place(const EdgeMap& small, const EdgeMap& big, std::optional<Around> around = std::nullopt);

// The part of the image inside a fractional rectangle (y from the top), resized to `size`.
Image cropResize(const Image& image, const Rect& rect, Extent size);

// The film warped onto the digital photo by image registration of their grey images,
// cropped to the photo's frame; none when the registration gives no transform. Throws
// when the registration fails.
std::optional<Image> homographic(const Image& film, const Image& digital);

// The correlation of the two images' 256-column structure maps, the film laid over grey.
float agreement(const Image& digital, const Image& film);

// Colour pairs from a lined-up photo and film: a grid of flat, unclipped places the film
// covers, at most 30 pairs in each cell of a 12 × 12 × 12 colour grid.
std::vector<ColourPair> samplePairs(const Image& digital, const Image& film);

// ---- fitting and scoring (film_calibration_fit.cpp) ----

// The look of one photo and its scan. Throws QuillfernError(lineUpFailure) with fewer
// than 200 colour pairs.
Result calibrate(const Image& digital, const Image& film);

// One look from several photo/scan pairs pooled; with normaliseExposure each scan's
// exposure is first brought to its photo's by their median lumas. Pairs that give no
// colours are skipped; throws QuillfernError(lineUpFailure) with fewer than 200 in all.
Result calibrate(const std::vector<std::pair<Image, Image>>& pairs, bool normaliseExposure);

// The look fitted to colour pairs.
Result fit(const std::vector<ColourPair>& pairs, bool aligned);

// A camera match from pairs of photos of the same scenes (the camera to match's as the
// digital photo, the main camera's as the scan), pooled with their exposures evened out as
// calibrate() does, and fitted to carry over to other photos (fitCamera). Throws
// QuillfernError(lineUpFailure) with fewer than 200 colour pairs in all.
Result calibrateCamera(const std::vector<std::pair<Image, Image>>& pairs);

// The camera match fitted to colour pairs.
Result fitCameraMatch(const std::vector<ColourPair>& pairs);

// How close the photo comes to its scan without a look and through `cube` (n points a
// side, sRGB domain), plain and with the exposure matched; none with 100 pairs or fewer.
std::optional<Scores> evaluate(const std::vector<float>& cube, int n, const Image& digital, const Image& film);

}  // namespace k58::FilmCalibration
