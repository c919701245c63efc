#pragma once
// Merging several photos into one: an HDR merge of an exposure bracket, a panorama of
// overlapping frames (a focus stack is in focus_stack.h), and the toolkit they share:
// float pixels, grey registration copies, translation, exposure ratios, the weighted
// blend and the result file, a half-float linear TIFF beside the first photo.
//
// Every merge runs synchronously on one worker. Frames are held once, at their decoded
// size; the blend is never held whole but made a band of rows at a time as the file is
// written, so a merge needs the frames and a few bands, not full-size copies of each step.
// Pixel coordinates have their origin at the top left, y downwards.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <QUrl>

#include "platform/filters.h"
#include "platform/image.h"
#include "platform/metadata.h"
#include "platform/registration.h"
#include "tools/merge_kind.h"

namespace k58 {

// Thrown when a merge is stopped; nothing is written.
struct MergeCancelled : std::exception {
    const char* what() const noexcept override { return "The merge was stopped."; }
};

// How a merge reports and is stopped: `progress` gets fractions 0…1 in increasing order
// from the worker, 1 only after the file is written; a stop requested on `stop` ends the
// merge at its next step or band with MergeCancelled.
struct MergeRun {
    std::function<void(double)> progress;
    std::stop_token stop;

    void report(double fraction) const {
        if (progress) progress(fraction);
    }
    void check() const {
        if (stop.stop_requested()) throw MergeCancelled();
    }
};

// A merged picture made a band of rows at a time: `rows(y0, y1, dst)` writes rows [y0, y1)
// as width × 4 floats a row (linear, premultiplied, unclamped). Safe from several threads
// for rows that do not overlap.
struct MergedPicture {
    Extent size;
    std::function<void(int y0, int y1, float* dst)> rows;
    // No pixel is left empty (every one is opaque): the file then has no alpha channel.
    bool opaque = false;
    // The whole picture at once: for small merges (checks, tests).
    Image render() const;
};

namespace Merge {

// ---- the toolkit (merge.cpp) ----

// An image's pixels: w × h × 4 floats, rows from the top, never fewer than 4 (an empty
// image gives 4 zeros); working-space values, premultiplied, not clamped.
struct Floats {
    int w = 0;
    int h = 0;
    std::vector<float> px;
};
Floats floats(const Image& image);

// The registration copy of an image: its colour times `gain`, desaturated to Rec. 709
// luminance and encoded as 8-bit sRGB (values above 1 clip to white). None for an empty image.
std::optional<GreyPicture> grey(const Image& image, double gain);

// The translation that lays `moving` over `onto` (pixels of the grey pictures); (0, 0)
// when registration finds none.
PointF translation(const GreyPicture& moving, const GreyPicture& onto);

// The exposure ratio of a to b (four floats a pixel each): the median of luminance(a) /
// luminance(b) over the pixels usable in both (luminance above 0.01, largest channel
// below 0.85, and the mask's entry true when a mask is given), the upper middle one for an
// even count; exactly 1 when fewer than 51 pixels qualify.
double gain(const std::vector<float>& a, const std::vector<float>& b, const std::vector<bool>* mask = nullptr);

// The weighted average of an accumulated span: (rgb / alpha, 1) where alpha exceeds
// `threshold`, else (0, 0, 0, 0). Values above 1 remain.
void divide(float* rgba, std::size_t count, float threshold = 0.00001f);

// The image seen through a projective map (`toSource` takes output coordinates to the
// image's own) at size `out`, sampled bicubically as the merges align their frames; beyond
// the image its edge pixels repeat with `clampEdges`, else it is transparent.
Image resampled(const Image& image, const Homography& toSource, Extent out, bool clampEdges);

// The frames a merge reads: the photo decoded upright with the neutral development
// options, at most `longEdge` long (a decode up to 1 % longer is kept as it is). Throws
// the decoder's sentence.
Image decodeFrame(const QUrl& url, int longEdge);
// Every photo so, in order, stopping between them when asked; `sideBySide` reads them at
// once (for frames kept at their decoded size, whose decoders need little beside them).
std::vector<Image> decodeFrames(const std::vector<QUrl>& urls, int longEdge, const MergeRun& run,
                                bool sideBySide = false);

// Writes a half-float linear TIFF (platform/codec.h). With `replace` a file already at
// `to` is replaced; without, one that appeared meanwhile is kept and the write fails.
void writeLinearTIFF(const Image& image, const std::filesystem::path& to, bool replace = true);
// The same for a merged picture, made band by band as it is written; reports progress
// from `from` as the bands go and 1 once the file is in place, and stops with MergeCancelled.
// An opaque picture is written without alpha; `metadata` (the first photo's, so the result
// keeps its camera, lens and dates) is made true of the merged picture and embedded.
void writeLinearTIFF(const MergedPicture& picture, const std::filesystem::path& to, const MergeRun& run,
                     double from, bool replace, const Metadata& metadata = {});

// What a merge of these photos carries: the first one's EXIF, IPTC and XMP (empty when it
// has none that reads).
Metadata mergedMetadata(const std::vector<QUrl>& urls);

// Where a merge of `targets` (not empty) writes: beside the first, named after it with the
// kind's suffix and ".tif", then "-2", "-3"… before ".tif" while a file of that name exists.
std::filesystem::path output(const std::vector<QUrl>& targets, MergeKind kind);

// ---- HDR merge (merge_hdr.cpp) ----

// The weight of frame sample f (premultiplied RGBA) against the aligned reference sample r.
float hdrWeight(const float* f, const float* r, float gain, float rgain, float lowCut, float highCut, float ghost,
                float n);

// What the HDR merge measured: the gains that put each frame on the reference's
// exposure, the reference's index and the offsets (full-size pixels) that align each frame.
struct HdrPlan {
    std::vector<double> gains;
    std::size_t reference = 0;
    std::vector<PointF> offsets;
};

// Merges decoded frames of a bracket (at least two). Reports 0.35, 0.55 and 0.75. Throws
// "Choose two or more bracketed photos." and "Couldn't read the photos.".
MergedPicture hdr(std::vector<Image> frames, bool deghost, const MergeRun& run, HdrPlan* plan = nullptr);
// Decodes, merges and writes; returns `to`. Reports 0.15 after decoding and 1 at the end.
std::filesystem::path hdr(const std::vector<QUrl>& urls, bool deghost, const std::filesystem::path& to,
                          const MergeRun& run, bool replace = true);

// ---- panorama (merge_panorama.cpp) ----

// The focal length in pixels of a frame of the given size: from the EXIF 35-mm equivalent
// when above 5 (long edge × value / 36), else the focal length the same way when above 5,
// else 3 × the long edge.
double focalPixels(std::optional<double> equivalent35, std::optional<double> focal, double width, double height);
double focalPixels(const QUrl& url, double width, double height);

// A frame projected onto a cylinder of radius f: as wide as its arc, as high as the frame,
// transparent where the frame does not reach. `originX` gets where its left edge lies in
// the frame's own coordinates.
Image cylindrical(const Image& image, double f, double* originX = nullptr);

// The trimmed rectangle of a coverage grid (one byte a cell, rows from the top, non-zero
// for covered): rows and columns are dropped from the side with most gaps until the four
// edges are covered, then one cell more on every side. In cells; the whole grid when it is
// 4 cells or fewer in either direction.
RectI coveredCells(const std::vector<std::uint8_t>& covered, int w, int h);

// Stitches decoded frames (at least two, each overlapping the next) given their focal
// lengths in pixels; each warped frame is kept in half floats, the blend's values within a
// half's rounding of the warps'. Reports 0.25, then per pair, 0.7 and 0.8. Throws "Choose two or more
// overlapping photos." and "These photos don't seem to overlap. Use frames that overlap by
// about a third.".
MergedPicture panorama(std::vector<Image> frames, const std::vector<double>& focal, const MergeRun& run);
// Decodes, stitches and writes; returns `to`. Each frame is warped as it is read, so only one
// frame's decoding and floats are held at a time. Reports 0.24 (i + 1) / n as frame i is read and warped, then as above from 0.25, and 1 at
// the end.
std::filesystem::path panorama(const std::vector<QUrl>& urls, const std::filesystem::path& to, const MergeRun& run,
                               bool replace = true);

}  // namespace Merge
}  // namespace k58
