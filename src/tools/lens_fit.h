#pragma once
// Measuring a lens from the user's own photos: radial distortion from straight lines,
// vignetting from a plain wall, and the camera, lens and focal length from the metadata.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "colour/lens_profile.h"
#include "platform/filters.h"
#include "platform/image.h"

namespace k58::LensFit {

// Points in pixels of the analysed picture, origin at the bottom left, y up.
using Segment = std::vector<PointF>;

struct Edges {
    std::vector<Segment> segments;
    Extent size;  // 0 × 0 when nothing could be analysed
};

struct Distortion {
    double k1 = 0, k2 = 0;
    int lines = 0;
};

struct Identity {
    std::string camera, lens;
    double focal = 0;
};

// The edges of the picture at 1400 pixels (sRGB luma), traced along rows and along columns.
Edges edges(const Image& image);
// Traces the edges of a luma plane (width × height, rows from the top).
Edges edgesOfLuma(const std::vector<float>& luma, int width, int height);
// The sum over segments of the smaller over the larger eigenvalue of their points' scatter,
// the points first undistorted with (k1, k2): 0 for straight segments.
double curvature(const std::vector<Segment>& segments, Extent size, double k1, double k2);
// The coefficients that straighten the picture's nearly straight edges; none with fewer
// than four of them.
std::optional<Distortion> distortion(const Image& image);
// v1…v3 of a plain wall's falloff (at 160 pixels, linear); none for a black or unreadable one.
std::optional<std::array<double, 3>> vignette(const Image& image);
// The photo's camera (TIFF Model), lens (EXIF LensModel) and focal length, trimmed as the
// render's photo facts are, so profiles match the photos they were measured from.
Identity identity(const QUrl& url);

// The measuring run: a profile of the lines photo's (else the wall photo's) camera and lens,
// with the coefficients that could be measured, and the message of what was and was not.
std::pair<LensProfile, std::string> measure(const std::optional<QUrl>& wall, const std::optional<QUrl>& lines,
                                            bool builtInCorrection);

}  // namespace k58::LensFit
