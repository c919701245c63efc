#pragma once
// Decoding: photos and clip frames read upright into working-space pictures, scaled, and
// the preview proxy made from them.
#include <optional>

#include "platform/image.h"

class QColorSpace;
class QUrl;

namespace k58 {

struct CropSettings;
struct DecodeKey;
struct SourceInfo;

namespace Decoding {

// Whether the file is a camera raw file, by its extension alone (DNG counts).
bool isRAW(const QUrl& url);
// The colour space of a JPEG, PNG, TIFF or HEIC file's first image (the URL's fragment
// ignored): its embedded profile, else the space the decoder takes it in. None when the
// file cannot be read as one of those (camera raw files and clips included).
std::optional<QColorSpace> colorSpace(const QUrl& url);
// Decodes a photo upright, at most `maxLongEdge` for raw development (raw files are
// developed with the key's options), or a clip's frame at `time` scaled to that edge.
// Throws QuillfernError: "K-58 can't open “NAME”." or "K-58 can't read a frame of “NAME”.".
Image decode(const QUrl& url, std::optional<int> maxLongEdge, const DecodeKey& options, double time = 0);
// Scaled down (Lanczos) so its longer side is at most longEdge; never enlarged.
Image scaled(const Image& image, double longEdge);
// scaled, with every alpha within float rounding of 1 made exactly 1: the filter's weights
// sum to 1 only within rounding, so an opaque photo scaled would otherwise come out with most
// alphas a few millionths off 1, and the kernels that take a quicker path for opaque pixels
// (the raw base contrast's gain, the gamut clamp) would take their slow one everywhere.
Image scaledOpaque(const Image& image, double longEdge);
// The long edge to decode a source at so that its cropped, straightened frame reaches
// `outputLongEdge`: the source's long edge times min(output / cropped long edge, 1), so the
// source is never enlarged. Needs the source's pixel size.
double decodeLongEdge(const SourceInfo& info, const CropSettings& crop, double outputLongEdge);
// decode, scaled and baked into memory: the preview proxy.
Image makeProxy(const QUrl& url, int longEdge, const DecodeKey& options, double time = 0);

}  // namespace Decoding

}  // namespace k58
