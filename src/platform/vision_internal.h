#pragma once
// The vision layer's helpers shared by its source files and its tests.
#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn/all_layers.hpp>

#include "platform/vision.h"

namespace k58::vision {

inline constexpr int faceDetectionEdge = 1600;  // faces are searched at most this long
inline constexpr double minFaceWidth = 0.02;   // of the image width: narrower faces are dropped

// Puts our own layers in place of OpenCV's slow ones for the networks loaded from then on
// (vision_layers.cpp); once per process, any thread.
void installOwnLayers();
// Whether networks loaded from now on use them (true unless changed); returns the setting
// before. For comparing with OpenCV's own layers.
bool useOwnLayers(bool use);
// Whether networks this thread loads from now on take 3 × 3 depthwise filters on our layer too
// (false unless changed); returns the setting before. OpenCV's own path for them is quicker on
// planes of a hundred pixels and more, several times slower on planes of sixteen.
bool takeSmallFilters(bool take);

// The object detector's input for an 8-bit RGB picture: letterboxed on black into a square,
// reduced to the detector's size, NCHW.
cv::Mat objectsInput(const cv::Mat& rgb);
// Where a network's class heatmaps come from: the layer before its last sigmoid (past any
// identity, and before a shift of each channel, given apart) and that sigmoid; none when the
// network ends otherwise. A plane's largest heat is the sigmoid of its largest value before it
// (shifted), for OpenCV's sigmoid never falls as its input rises (each of the 2^32 floats
// tried), so the sigmoid need not run on every value.
struct HeatmapHead {
    cv::String before;
    cv::Mat shift;  // a value a channel, or empty
    cv::Ptr<cv::dnn::ActivationLayer> sigmoid;
};
HeatmapHead heatmapHead(const cv::dnn::Net& net);
// The largest finite value of a heatmap, at least 0.
float largestHeat(const float* heat, std::size_t count);
// largestHeat of the sigmoid of `count` values plus `shift`, the sigmoid run on one value.
float largestThroughSigmoid(const float* before, std::size_t count, float shift, const cv::dnn::ActivationLayer& sigmoid);

// The image at a long edge of at most `longEdge` (never enlarged) as 8-bit sRGB, RGB order.
cv::Mat rgb8(const Image& image, int longEdge);
// One linear value as rgb8 writes it (clamped to 0…1, not-a-number black).
std::uint8_t encodeSrgb(float linear);
// A grey image (value in red, green and blue, alpha 1) from one channel of 8-bit or float
// values (8-bit read as 0…255 → 0…1); values are clamped to 0…1, non-finite ones become 0.
Image greyImage(const cv::Mat& values);

// 0…1 from the face's width in pixels, its crop's sharpness (Laplacian variance) and how
// frontal its keypoints are.
double faceQuality(double widthPixels, double sharpness, const Face& face);

// Whether a read-back of a people mask shows somebody: more pixels above 0.5 than
// (width × height) / 400 in whole numbers.
bool enoughPeople(const cv::Mat& readBack);

// The coarse people mask with only the regions that reach a face kept.
cv::Mat keepAroundFaces(const cv::Mat& coarse, const std::vector<Face>& faces);

// Where a photo (8-bit RGB) stands out: fine-grained saliency weighted towards the middle of
// the frame, 0…1; empty when nothing varies.
cv::Mat saliencySeeds(const cv::Mat& rgb);
// The classical subject of a photo (8-bit RGB): GrabCut seeded by the saliency, the border as
// background; 255 where the subject is, empty when there are no seeds.
cv::Mat classicalCutOut(const cv::Mat& rgb);

// The face print network's crop: 112 pixels square, mapping crop pixels to image pixels (a
// turn, a scale and a shift) so that the person's right and left eye (image pixels) land on
// the places the network was trained with.
inline constexpr int facePrintEdge = 112;
cv::Matx23d facePrintCrop(cv::Point2d rightEye, cv::Point2d leftEye);
// One crop's values (any order) brought to mean 0 and a spread (standard deviation) of
// facePrintSpread, the contrast of a face in the −1…1 range the network learnt from; darker
// or flatter light then gives the network the same picture. A flat crop becomes all zero.
inline constexpr double facePrintSpread = 0.5;
void facePrintInput(float* values, std::size_t count);

// The outline of the nose: the hull of its mesh points, in order around.
std::vector<VisionPoint> noseOutline(const std::vector<VisionPoint>& mesh);

// Indices of the face mesh's regions, each in order around its outline. Left and right are
// the person's own.
namespace meshRegions {
inline constexpr std::array<int, 16> rightEye{33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246};
inline constexpr std::array<int, 16> leftEye{263, 249, 390, 373, 374, 380, 381, 382, 362, 398, 384, 385, 386, 387, 388, 466};
inline constexpr std::array<int, 10> rightBrow{46, 53, 52, 65, 55, 107, 66, 105, 63, 70};
inline constexpr std::array<int, 10> leftBrow{276, 283, 282, 295, 285, 336, 296, 334, 293, 300};
inline constexpr std::array<int, 20> outerLips{61, 146, 91, 181, 84, 17, 314, 405, 321, 375,
                                               291, 409, 270, 269, 267, 0, 37, 39, 40, 185};
inline constexpr std::array<int, 20> innerLips{78, 95, 88, 178, 87, 14, 317, 402, 318, 324,
                                               308, 415, 310, 311, 312, 13, 82, 81, 80, 191};
// Bridge, tip, wings and nostrils; the outline is their hull.
inline constexpr std::array<int, 20> nose{168, 6, 197, 195, 5, 4, 1, 19, 94, 2,
                                          98, 97, 326, 327, 129, 358, 48, 278, 64, 294};
}  // namespace meshRegions

}  // namespace k58::vision
