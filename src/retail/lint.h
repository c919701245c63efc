#pragma once
// Specks of lint, hair and dust on a product photo: small spots, light or dark, standing out
// from their surroundings by more than the picture's local texture explains. The log of the
// luminance is compared with its morphological opening (light specks) and closing (dark
// specks) against 2.5 local standard deviations plus a margin; connected pixels that pass
// are one speck. Positions are fractions of the picture (y from the top), radii fractions of
// its long edge, as retouch spots have them.
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "edit/retouch.h"
#include "edit/sub_records.h"
#include "platform/image.h"
#include "platform/uuid.h"

namespace k58 {

struct LintCandidate {
    Uuid id = Uuid::random();
    double x = 0, y = 0;  // the speck's centre
    double radius = 0;    // with a margin
    double strength = 0;  // its highest score, always above 0.05
    std::optional<QImage> crop;  // the picture round the speck, 8-bit RGBA in Display P3
    bool accepted = true;        // to be healed

    // Only the identity and the tick count.
    friend bool operator==(const LintCandidate& a, const LintCandidate& b) {
        return a.id == b.id && a.accepted == b.accepted;
    }
};

namespace Lint {

inline constexpr int workingEdge = 1600;
inline constexpr int searchEdge = 2000;  // what a lint search renders the photo at
inline constexpr int maxCandidates = 60;

// The specks of `image` (any size; searched at 1600 pixels at most), strongest first, at most
// `maxCount`. With `mask` (the product, grey, the image's geometry; refined here against the
// image), a speck must start on the product. Specks too large for the working size's
// 3-pixel morphology are looked for once more at half that size. Overlapping candidates are
// merged and those on a strong edge left out. Never fails: an empty list.
std::vector<LintCandidate> find(const Image& image, const std::optional<Image>& mask, int maxCount);

// The score of one pixel: how far it stands above its opening or below its closing less
// 2.5 local standard deviations and 0.05, at least 0; and whether it is a light speck.
struct Score {
    float value = 0;
    bool light = false;
};
Score score(float y, float opened, float closed, float mean, float meanSq);

// The specks of a score map (w × h values, rows from the top; `mask` the same size or empty):
// grown from raster order seeds above 0.02 (with a mask, seeds where it is at least 0.5)
// over 4-neighbours, right, left, down, up, stopping at 261 pixels; kept with 2 to 240 pixels
// and a peak above 0.05; sorted by strength (stable) and cut to `maxCount`. No crops.
std::vector<LintCandidate> specks(const std::vector<float>& score, int w, int h, const std::vector<float>& mask,
                                  int maxCount);

// Candidates whose discs overlap (a hair found in pieces, a speck found again at half size)
// as one: the smallest circle round the pieces' half spans, with a speck's margin, and the
// strongest's strength and id. Positions as in a candidate, in a w × h picture.
std::vector<LintCandidate> mergeOverlapping(std::vector<LintCandidate> found, int w, int h);
// Whether the ring round a candidate (from its radius out by 60 % of it, 3 pixels at least)
// holds a strong edge: its log luminance (`logLuma`, w × h, ln(Y + 0.01)) spreads more than
// 0.4 between its 10th and 90th percentiles, as where the product's outline meets the paper.
bool onStrongEdge(const LintCandidate& candidate, const std::vector<float>& logLuma, int w, int h);

// The radius of a speck spanning `span` pixels at a working long edge.
double speckRadius(int span, int longEdge);

}  // namespace Lint

// The heal spots of approved candidates: heal, feather 0.6, opacity 1, each at the
// candidate's place and size carried from the rendered picture (which the edit's crop,
// straightening and keystone shaped) back into the photo's own frame, where spots live: the
// same values for a photo without that geometry. Each source is found on `photo` (the decoded
// photo before its edit) with the edit's `existing` spots drawn in.
std::vector<RetouchSpot> healSpots(const std::vector<LintCandidate>& approved, const Image& photo,
                                   const std::vector<RetouchSpot>& existing = {}, const CropSettings& crop = {});

// "Healed 1 speck", "Healed 7 specks"; the lint sheet's button, "Heal 3".
std::string healedMessage(int count);
std::string healButtonTitle(const std::vector<LintCandidate>& candidates);

}  // namespace k58
