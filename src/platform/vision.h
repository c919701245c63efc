#pragma once
// What the photo's own content reveals: faces with their landmarks, the people in it, its
// salient subjects and its auxiliary depth. Backed by small ONNX networks run through
// OpenCV's DNN module (loaded from the model folder set up at build time) and by classical
// methods where no network is packaged. Every finder is synchronous and slow: call it off
// the main thread. None keeps mutable state shared between calls; several may run at once.
//
// "Absent" (std::nullopt) and "empty" differ: absent means the finder could not run (its
// model is missing, the image is empty) or found nothing it could stand behind; a found
// list that holds no faces is an empty vector. A missing model is reported once per process
// with one "K-58: " line and never throws.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image.h"

namespace k58::vision {

// Points and boxes here are normalised to 0…1 of the image given, origin at the top left,
// y downwards (the image's own pixel grid). Callers that keep another convention convert
// once at their boundary.
struct VisionPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const VisionPoint&, const VisionPoint&) = default;
};

struct VisionBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const VisionBox&, const VisionBox&) = default;
};

// The detector's six keypoints, in this order.
enum class Keypoint { rightEye = 0, leftEye, noseTip, mouth, rightEar, leftEar };
inline constexpr int keypointCount = 6;

// One face. "Left" and "right" are the person's own (the left eye is on the image's right
// for a face looking at the camera), as the detector names them.
struct Face {
    VisionBox box;
    double score = 0;  // the detector's confidence, 0…1
    std::array<VisionPoint, keypointCount> keypoints{};
    // The 468 mesh points when the landmark model ran on this face; empty otherwise, and then
    // every outline below is empty too.
    std::vector<VisionPoint> mesh;
    std::vector<VisionPoint> leftEye, rightEye, leftBrow, rightBrow, outerLips, innerLips, nose;
    // How well the face is captured, 0…1 (size, sharpness and frontal pose together); absent
    // without landmarks.
    std::optional<double> quality;
    friend bool operator==(const Face&, const Face&) = default;
};

struct SubjectInstances {
    Image all;                     // every instance together, grey (red = selection)
    std::vector<Image> instances;  // at most maxInstances, largest first
};
inline constexpr int maxInstances = 6;

enum class Model { faceDetector, faceMesh, selfie, faceEmbedding, objects, faceRecognition };

// The file name of a model inside the model folder.
std::string modelFileName(Model model);
// The folder the models are read from: $K58_MODELS when set, else the build's model folder,
// else the installed one beside the executable (../share/k58/models).
std::filesystem::path modelFolder();
// Whether the model's file is present and loads.
bool modelAvailable(Model model);
// How many copies of the model's network may run at once, one for each thread that wants it:
// a copy runs one picture at a time, and threads beyond this many wait for one to come free.
// The cores, at most 8, for every network (a copy of the object detector holds about 95 MB
// once it has run).
int netCopies(Model model);

// While one lives, the networks and OpenCV loops the thread runs stay on this thread. For work
// that runs one picture per thread of a pool, such as background reading: a network's layers
// split over threads cost more processor time than they save there, and would run on OpenCV's
// own threads beside the pool rather than at its lower priority. Scopes nest.
class OneThreadScope {
public:
    OneThreadScope();
    ~OneThreadScope();
    OneThreadScope(const OneThreadScope&) = delete;
    OneThreadScope& operator=(const OneThreadScope&) = delete;

private:
    bool before_;
};

// What findFaces reads of each face: the detector's box and keypoints alone, or the landmark
// model's mesh, outlines and quality besides (a network run for each face).
enum class FaceDetail { boxes, landmarks };

// The faces of the image, largest first. Absent when the detector model is missing or the
// image is empty; an empty list when it found none. Faces narrower than 2 % of the width are
// dropped. Without the landmark model faces keep their boxes and keypoints with empty outlines.
std::optional<std::vector<Face>> findFaces(const Image& image, FaceDetail detail = FaceDetail::landmarks);

// A face's print: numbers of unit length from a face network, read from the face turned and
// scaled so its eyes (and mouth) sit where the network expects them, together with its mirror
// image (so a mirrored photo keeps the print). The same person's prints lie closer together
// than different people's (Euclidean distance, 0 the same … 2 opposite). Absent when the
// model is missing or the face lies outside the image.
//   faceRecognition: 128 numbers (dlib's face recognition ResNet, as @vladmandic/face-api
//   ships it), which tells people apart far better;
//   faceEmbedding: 192 numbers (MobileFaceNet), the fallback.
inline constexpr int facePrintLength = 192;
inline constexpr int faceRecognitionLength = 128;
std::optional<std::vector<float>> facePrint(const Image& image, const Face& face, Model model);
// The model prints come from: faceRecognition when present, else faceEmbedding when present
// (said once with a "K-58: " line), else none.
std::optional<Model> facePrintModel();
// facePrint with facePrintModel(); absent without either model.
std::optional<std::vector<float>> facePrint(const Image& image, const Face& face);

// The things the image shows, by their COCO names with underscores ("person", "cup",
// "cell_phone"), each with the object detector's confidence 0…1 (its strongest heatmap
// peak), most confident first, those under `minConfidence` left out. The detector sees the
// image letterboxed to 448 × 448. Absent when the model is missing or the image is empty.
std::optional<std::vector<std::pair<std::string, float>>> objectLabels(const Image& image, float minConfidence);

// The people mask (grey, the image's size capped at 1536 on the long edge), refined to the
// image's edges. Absent when the model is missing, when `faces` is given and holds none (the
// network invents people where there are none), or when too little is selected.
std::optional<Image> peopleMask(const Image& image, const std::vector<Face>* faces = nullptr);

// The salient subjects of the image (grey masks at the image's size capped at 1024 on the
// long edge): the people mask where there are people, else a classical saliency cut-out
// with one instance per connected region. Absent when nothing stands out.
std::optional<SubjectInstances> subjectInstances(const Image& image);

// The depth stored with a photo file (a HEIC's auxiliary depth image with the file's
// orientation applied, a JPEG's MPF depth image or XMP GDepth), as a one-channel float
// map in its own units, upright. `isDisparity` says whether larger means nearer.
struct DepthMap {
    int width = 0;
    int height = 0;
    std::vector<float> values;  // row order, top row first
    bool isDisparity = false;
};
std::optional<DepthMap> readDepth(const std::filesystem::path& file);

// The grey depth mask of a photo file at `size`: 0 at the nearest point, 1 at the farthest,
// linear in disparity, measured on a 256-pixel copy (so a few values may lie outside 0…1).
// Absent when the file has no usable depth map (2 px wide or less, flat, no finite value).
std::optional<Image> depthMask(const std::filesystem::path& file, Extent size);
// The same from a depth map already read.
std::optional<Image> depthMaskFrom(const DepthMap& map, Extent size);

}  // namespace k58::vision
