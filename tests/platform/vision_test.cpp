// The vision layer on real photos (public-domain and CC0 pictures in tests/fixtures/vision)
// and its rules on small synthetic inputs. The tests that need the models skip themselves
// when the build has none (scripts/setup-deps fetches them).
#include "platform/vision.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/vision_internal.h"
#include "support/mask_values.h"
#include "support/temp_dir.h"

namespace k58::vision {
namespace vision_test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "vision";

#define NEED_MODEL(model)                                                                                   \
    if (!modelAvailable(model))                                                                             \
    GTEST_SKIP() << "vision model " << modelFileName(model) << " is not in " << modelFolder().string()     \
                 << ": run scripts/setup-deps and build again"

float red(const Image& image, double x, double y) {
    return image.pixel(int(x * image.width()), int(y * image.height()))[0];
}

// The converted models give what the converter's own NumPy reading of the original graph gave
// for the same fixed inputs.
TEST(VisionModels, ConvertedModelsMatchTheirReferenceOutputs) {
    for (Model model : {Model::faceMesh, Model::selfie, Model::faceEmbedding, Model::objects, Model::faceRecognition}) {
        NEED_MODEL(model);
        const auto onnx = modelFolder() / modelFileName(model);
        auto checkFile = onnx;
        checkFile.replace_extension(".check");
        std::ifstream in(checkFile);
        ASSERT_TRUE(in) << checkFile;
        cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx.string());
        const int side = model == Model::faceMesh        ? 192
                         : model == Model::faceEmbedding ? 112
                         : model == Model::objects       ? 512
                         : model == Model::faceRecognition ? 150
                                                           : 256;
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        std::vector<std::vector<cv::Mat>> outputs;
        for (int k = 0; k < 2; ++k) {
            // value(y, x, c) = 0.5 + 0.5 sin(0.37 (k + 1) x + 0.23 y + 1.7 c + k), as NCHW.
            int dims[4] = {1, 3, side, side};
            cv::Mat blob(4, dims, CV_32F);
            float* d = blob.ptr<float>();
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        d[(c * side + y) * side + x] =
                            float(0.5 + 0.5 * std::sin(0.37 * (k + 1) * x + 0.23 * y + 1.7 * c + k));
            net.setInput(blob);
            std::vector<cv::Mat> outs;
            net.forward(outs, net.getUnconnectedOutLayersNames());
            std::vector<cv::Mat> copies;
            for (auto& o : outs) copies.push_back(o.clone());
            outputs.push_back(copies);
        }
        // The outputs by name order: output_0, output_1, … (OpenCV lists them in graph order).
        auto names = net.getUnconnectedOutLayersNames();
        std::vector<int> byIndex(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) byIndex[std::stoul(names[i].substr(names[i].rfind('_') + 1))] = int(i);
        int compared = 0;
        double worst = 0;
        int k, o;
        long index;
        double value;
        while (in >> k >> o >> index >> value) {
            const cv::Mat& out = outputs[std::size_t(k)][std::size_t(byIndex[std::size_t(o)])];
            ASSERT_LT(std::size_t(index), out.total());
            const double got = out.ptr<float>()[index];
            worst = std::max(worst, std::abs(got - value) / (1 + std::abs(value)));
            ++compared;
        }
        EXPECT_GT(compared, 60) << modelFileName(model);
        EXPECT_LT(worst, 1e-3) << modelFileName(model);
    }
}

// Each pixel of the result from the pixel of `photo` that `from` names (clamped to the edges).
template <class F>
Image remapped(const Image& photo, Extent size, F&& from) {
    Image out = Image::uninitialised(size);
    float* d = out.mutableData();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            auto [sx, sy] = from(x, y);
            const auto p = photo.pixel(std::clamp(sx, 0, photo.width() - 1), std::clamp(sy, 0, photo.height() - 1));
            for (int c = 0; c < 4; ++c) d[(std::size_t(y) * size.width + x) * 4 + c] = p[c];
        }
    return out;
}

float printGap(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return float(std::sqrt(sum));
}

// A face found on the photo, or one placed by hand (its eyes at the usual places of its box).
Face placedFace(VisionBox box) {
    Face f;
    f.box = box;
    return f;
}

// The first face the detector finds on the image, printed by `model`; empty when none is found.
std::vector<float> printOfFirstFace(const Image& image, Model model) {
    const auto faces = findFaces(image);
    if (!faces || faces->empty()) return {};
    return facePrint(image, faces->front(), model).value_or(std::vector<float>{});
}

// Face grouping multiplies each network's print distances by its scale and joins faces under 0.62.
struct PrintModel {
    Model model;
    std::size_t length;
    float groupingScale;
};
constexpr PrintModel kPrintModels[] = {{Model::faceEmbedding, facePrintLength, 1.24f},
                                       {Model::faceRecognition, faceRecognitionLength, 0.62f / 0.33f}};
constexpr float kJoinBelow = 0.62f;

struct Variant {
    const char* name;
    Image image;
};

// The photo moved, smaller, darker, mirrored and in grey: the same face each time.
std::vector<Variant> sameFaceVariants(const Image& photo) {
    const Extent e = photo.extent();
    Image relit = photo, grey = photo;
    for (std::size_t i = 0; i < relit.extent().pixelCount() * 4; ++i)
        if (i % 4 != 3) relit.mutableData()[i] = 0.45f * std::pow(relit.data()[i], 1.2f);
    for (std::size_t i = 0; i < grey.extent().pixelCount(); ++i) {
        float* p = grey.mutableData() + i * 4;
        p[0] = p[1] = p[2] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    std::vector<Variant> out;
    out.push_back({"shifted", remapped(photo, e, [](int x, int y) { return std::pair(x - 40, y - 25); })});
    out.push_back({"scaled", resampleArea(photo, {e.width * 3 / 5, e.height * 3 / 5})});
    out.push_back({"relit", relit});
    out.push_back({"mirrored", remapped(photo, e, [&](int x, int y) { return std::pair(e.width - 1 - x, y); })});
    out.push_back({"grey", grey});
    return out;
}

// The network's input is the crop at one contrast: the same crop darker, brighter or flatter
// gives the same values, mean 0 and spread 0.5; a flat crop gives zeros, not a division by
// nothing.
TEST(VisionFaces, ThePrintsInputHasOneContrastWhateverTheLight) {
    const std::vector<float> ramp{0, 40, 80, 120, 160, 200, 240, 255};
    std::vector<float> want = ramp;
    facePrintInput(want.data(), want.size());
    double sum = 0, squares = 0;
    for (float v : want) sum += v, squares += double(v) * v;
    EXPECT_NEAR(sum / double(want.size()), 0, 1e-6);
    EXPECT_NEAR(std::sqrt(squares / double(want.size())), 0.5, 1e-6);
    const struct {
        const char* name;
        float scale, offset;
    } cases[] = {{"darker", 0.3f, 0}, {"brighter and flatter", 0.5f, 120}, {"the same", 1, 0}};
    for (const auto& c : cases) {
        std::vector<float> v;
        for (float r : ramp) v.push_back(r * c.scale + c.offset);
        facePrintInput(v.data(), v.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], want[i], 1e-5) << c.name << " " << i;
    }
    std::vector<float> flat(12, 90.0f);
    facePrintInput(flat.data(), flat.size());
    for (float v : flat) EXPECT_EQ(v, 0.0f);
}

TEST(VisionFaces, TheSameFaceKeepsItsPrintAndOthersLieFar) {
    // The print of the one face of the fixtures against itself moved, smaller, darker,
    // mirrored and in grey, and against faces placed by hand on a cat, a cup and her suit.
    NEED_MODEL(Model::faceDetector);
    for (const PrintModel& m : kPrintModels) {
        NEED_MODEL(m.model);
        SCOPED_TRACE(modelFileName(m.model));
        const Image photo = readImage(kFixtures / "astronaut.jpg");
        const std::vector<float> own = printOfFirstFace(photo, m.model);
        ASSERT_EQ(own.size(), m.length);
        const std::vector<Variant> same = sameFaceVariants(photo);
        for (const auto& c : same) {
            const auto print = printOfFirstFace(c.image, m.model);
            ASSERT_EQ(print.size(), own.size()) << c.name;
            EXPECT_LT(printGap(own, print) * m.groupingScale, kJoinBelow) << c.name << " " << printGap(own, print);
        }
        const Image cat = readImage(kFixtures / "chelsea.jpg");
        const Image cup = readImage(kFixtures / "coffee.jpg");
        const struct {
            const char* name;
            const Image& image;
            VisionBox box;
        } others[] = {
            {"a cat", cat, {0.3, 0.05, 0.3, 0.45}},
            {"a cup", cup, {0.2, 0.2, 0.5, 0.5}},
            {"her suit", photo, {0.4, 0.6, 0.3, 0.3}},
        };
        for (const auto& c : others) {
            const auto print = facePrint(c.image, placedFace(c.box), m.model);
            ASSERT_TRUE(print) << c.name;
            EXPECT_GT(printGap(own, *print) * m.groupingScale, kJoinBelow) << c.name << " " << printGap(own, *print);
        }
    }
}

// A second person (a man filming, in grey and half turned away) lies beyond grouping's limit
// from the astronaut's face, and farther than her own face moved, smaller, darker, mirrored
// or in grey.
TEST(VisionFaces, AnotherPersonLiesFartherThanTheSameFaceChanged) {
    NEED_MODEL(Model::faceDetector);
    for (const PrintModel& m : kPrintModels) {
        NEED_MODEL(m.model);
        SCOPED_TRACE(modelFileName(m.model));
        const Image photo = readImage(kFixtures / "astronaut.jpg");
        const std::vector<float> own = printOfFirstFace(photo, m.model);
        ASSERT_EQ(own.size(), m.length);
        const std::vector<float> other = printOfFirstFace(readImage(kFixtures / "camera.jpg"), m.model);
        ASSERT_EQ(other.size(), own.size()) << "the man's face is not found";
        const float apart = printGap(own, other);
        EXPECT_GT(apart * m.groupingScale, kJoinBelow) << apart;
        for (const auto& c : sameFaceVariants(photo)) {
            const auto print = printOfFirstFace(c.image, m.model);
            ASSERT_EQ(print.size(), own.size()) << c.name;
            EXPECT_LT(printGap(own, print), apart) << c.name << " " << printGap(own, print) << " against " << apart;
        }
    }
}

// Prints come from the face recognition network when it is there, else from the embedding
// network; each kind has its own length.
TEST(VisionFaces, PrintsComeFromTheBestNetworkPresent) {
    const auto model = facePrintModel();
    if (modelAvailable(Model::faceRecognition)) EXPECT_EQ(model, Model::faceRecognition);
    else if (modelAvailable(Model::faceEmbedding)) EXPECT_EQ(model, Model::faceEmbedding);
    else EXPECT_FALSE(model);
    if (!model) return;
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto print = facePrint(photo, placedFace({0.35, 0.15, 0.18, 0.19}));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->size(), *model == Model::faceRecognition ? std::size_t(faceRecognitionLength)
                                                               : std::size_t(facePrintLength));
    EXPECT_FALSE(facePrint(photo, placedFace({1.2, 0.1, 0.2, 0.2})));
    EXPECT_FALSE(facePrint(Image(), placedFace({0.3, 0.1, 0.2, 0.2}), *model));
}

// The detector's first label on each fixture is what it shows, clearly ahead of the next; an
// empty picture shows nothing.
TEST(VisionObjects, NamesWhatTheFixturesShow) {
    NEED_MODEL(Model::objects);
    const struct {
        const char* file;
        const char* first;
    } cases[] = {{"astronaut.jpg", "person"}, {"chelsea.jpg", "cat"}, {"coffee.jpg", "cup"}};
    for (const auto& c : cases) {
        const auto labels = objectLabels(readImage(kFixtures / c.file), 0.05f);
        ASSERT_TRUE(labels);
        ASSERT_GE(labels->size(), 2u) << c.file;
        EXPECT_EQ(labels->front().first, c.first) << c.file;
        EXPECT_GT(labels->front().second, 0.45f) << c.file;
        EXPECT_GT(labels->front().second, (*labels)[1].second + 0.15f) << c.file << " " << (*labels)[1].first;
    }
    const auto blank = objectLabels(Image::constant({400, 300}, 0.5f, 0.5f, 0.5f), 0.3f);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty()) << blank->front().first;
    EXPECT_FALSE(objectLabels(Image(), 0.3f));
}

// The labels' confidences are each class's largest heat, the sigmoid of its plane's largest
// value worked out once: to the bit what the whole heatmaps give, on each fixture and on a
// blank picture.
TEST(VisionObjects, ConfidencesAreTheLargestHeatOfTheWholeHeatmaps) {
    NEED_MODEL(Model::objects);
    installOwnLayers();
    cv::dnn::Net net = cv::dnn::readNetFromONNX((modelFolder() / modelFileName(Model::objects)).string());
    ASSERT_FALSE(heatmapHead(net).before.empty());
    for (const Image& photo : {readImage(kFixtures / "astronaut.jpg"), readImage(kFixtures / "chelsea.jpg"),
                               readImage(kFixtures / "coffee.jpg"), readImage(kFixtures / "camera.jpg"),
                               Image::constant({400, 300}, 0.5f, 0.5f, 0.5f)}) {
        net.setInput(objectsInput(rgb8(photo, 1024)));
        const cv::Mat heat = net.forward();
        const auto labels = objectLabels(photo, 0.0f);
        ASSERT_TRUE(labels);
        const std::size_t plane = heat.total() / 80;
        ASSERT_EQ(labels->size(), 80u);
        std::vector<float> whole;
        for (std::size_t c = 0; c < 80; ++c) whole.push_back(largestHeat(heat.ptr<float>() + c * plane, plane));
        std::sort(whole.rbegin(), whole.rend());
        for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ((*labels)[i].second, whole[i]) << (*labels)[i].first;
    }
}

// The largest heat through the sigmoid is that of the sigmoid of every value: values that are
// not numbers are passed over, infinities are heats of 0 and 1, and the shift comes before it.
TEST(VisionObjects, TheLargestHeatThroughTheSigmoidIsThatOfEveryValuesSigmoid) {
    cv::dnn::LayerParams params;
    params.type = "Sigmoid";
    const cv::Ptr<cv::dnn::ActivationLayer> sigmoid = cv::dnn::SigmoidLayer::create(params);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> values;
        float shift;
    } cases[] = {{{-3.5f, 1.25f, -0.0f, 0.75f}, 0},    {{-3.5f, 1.25f, 0.75f}, -2.0f}, {{nan, -7.0f, nan}, 0},
                 {{nan, nan}, 0},                       {{-inf, -inf}, 0},             {{-inf, inf, 3.0f}, 0},
                 {{-120.0f, -110.0f}, 0},               {{20.0f, 16.5f}, 1.0f},        {{0.1f, 0.1000001f}, 1e-7f}};
    for (const auto& c : cases) {
        std::vector<float> shifted, heat(c.values.size());
        for (float v : c.values) shifted.push_back(v + c.shift);
        sigmoid->forwardSlice(shifted.data(), heat.data(), int(heat.size()), heat.size(), 0, 1);
        EXPECT_EQ(largestThroughSigmoid(c.values.data(), c.values.size(), c.shift, *sigmoid),
                  largestHeat(heat.data(), heat.size()))
            << c.values.front() << " and " << c.values.size() - 1 << " more, shifted by " << c.shift;
    }
}

// Threads that ask at once each run a copy of the network: every answer is the one a single
// thread gets, for more threads than there are copies too.
TEST(VisionObjects, ThreadsAskingAtOnceGetWhatOneThreadGets) {
    NEED_MODEL(Model::objects);
    NEED_MODEL(Model::faceEmbedding);
    const Image photos[] = {readImage(kFixtures / "astronaut.jpg"), readImage(kFixtures / "chelsea.jpg"),
                            readImage(kFixtures / "coffee.jpg")};
    const Face face = placedFace({0.4, 0.1, 0.25, 0.3});
    std::vector<std::optional<std::vector<std::pair<std::string, float>>>> labels;
    std::vector<std::optional<std::vector<float>>> prints;
    for (const auto& p : photos) {
        labels.push_back(objectLabels(p, 0.05f));
        prints.push_back(facePrint(p, face));
        ASSERT_TRUE(labels.back() && prints.back());
    }
    const int threads = std::max(netCopies(Model::objects), netCopies(Model::faceEmbedding)) + 3;
    std::vector<std::thread> pool;
    std::vector<int> wrong(std::size_t(threads), 0);
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                const std::size_t i = std::size_t(t + round) % std::size(photos);
                wrong[std::size_t(t)] += objectLabels(photos[i], 0.05f) != labels[i];
                wrong[std::size_t(t)] += facePrint(photos[i], face) != prints[i];
            }
        });
    for (auto& t : pool) t.join();
    EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), threads);
}

TEST(VisionFaces, FindsTheAstronautsFaceWithItsLandmarksInside) {
    NEED_MODEL(Model::faceDetector);
    NEED_MODEL(Model::faceMesh);
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto faces = findFaces(photo);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 1u);
    const Face& face = faces->front();
    // Her face lies about x 0.35…0.53, y 0.15…0.34 of the picture.
    EXPECT_NEAR(face.box.x + face.box.width / 2, 0.44, 0.04);
    EXPECT_NEAR(face.box.y + face.box.height / 2, 0.25, 0.05);
    EXPECT_GT(face.box.width, 0.14);
    EXPECT_LT(face.box.width, 0.26);
    EXPECT_GT(face.score, 0.75);
    ASSERT_EQ(face.mesh.size(), 468u);
    auto inside = [&](const VisionPoint& p, double grow) {
        return p.x > face.box.x - grow * face.box.width && p.x < face.box.x + (1 + grow) * face.box.width &&
               p.y > face.box.y - grow * face.box.height && p.y < face.box.y + (1 + grow) * face.box.height;
    };
    for (const auto& p : face.mesh) EXPECT_TRUE(inside(p, 0.25)) << p.x << ", " << p.y;
    for (const auto* outline : {&face.leftEye, &face.rightEye, &face.leftBrow, &face.rightBrow, &face.outerLips,
                                &face.innerLips, &face.nose}) {
        ASSERT_GE(outline->size(), 3u);
        for (const auto& p : *outline) EXPECT_TRUE(inside(p, 0.05));
    }
    auto centre = [](const std::vector<VisionPoint>& pts) {
        VisionPoint c;
        for (const auto& p : pts) c.x += p.x / pts.size(), c.y += p.y / pts.size();
        return c;
    };
    // The person's left eye is on the picture's right; brows above eyes above the nose above the lips.
    EXPECT_GT(centre(face.leftEye).x, centre(face.rightEye).x);
    EXPECT_LT(centre(face.leftBrow).y, centre(face.leftEye).y);
    EXPECT_LT(centre(face.leftEye).y, centre(face.nose).y);
    EXPECT_LT(centre(face.nose).y, centre(face.outerLips).y);
    EXPECT_NEAR(centre(face.leftEye).x, face.keypoints[int(Keypoint::leftEye)].x, 0.02);
    EXPECT_NEAR(centre(face.rightEye).y, face.keypoints[int(Keypoint::rightEye)].y, 0.02);
    ASSERT_TRUE(face.quality);
    EXPECT_GT(*face.quality, 0.4);
    EXPECT_LE(*face.quality, 1.0);
}

// A photo larger than the search size is searched reduced; its outlines are still normalised to
// the whole photo, so they land where they do on the photo at its own size.
TEST(VisionFaces, ALargePhotoIsSearchedReducedWithTheSameNormalisedFace) {
    NEED_MODEL(Model::faceDetector);
    NEED_MODEL(Model::faceMesh);
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const Image large = resampleLanczos(photo, {2400, 2400});
    const auto small = findFaces(photo), big = findFaces(large);
    ASSERT_TRUE(small && big);
    ASSERT_EQ(small->size(), 1u);
    ASSERT_EQ(big->size(), 1u);
    const Face &a = small->front(), &b = big->front();
    EXPECT_NEAR(a.box.x, b.box.x, 0.01);
    EXPECT_NEAR(a.box.y, b.box.y, 0.01);
    EXPECT_NEAR(a.box.width, b.box.width, 0.01);
    ASSERT_EQ(a.leftEye.size(), b.leftEye.size());
    for (std::size_t i = 0; i < a.leftEye.size(); ++i) {
        EXPECT_NEAR(a.leftEye[i].x, b.leftEye[i].x, 0.006);
        EXPECT_NEAR(a.leftEye[i].y, b.leftEye[i].y, 0.006);
    }
}

TEST(VisionFaces, ABlurredCaptureOfTheSameFaceHasALowerQuality) {
    NEED_MODEL(Model::faceDetector);
    NEED_MODEL(Model::faceMesh);
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto sharp = findFaces(photo), soft = findFaces(gaussianBlur(photo, 3));
    ASSERT_TRUE(sharp && soft);
    ASSERT_EQ(sharp->size(), 1u);
    ASSERT_EQ(soft->size(), 1u);
    ASSERT_TRUE(sharp->front().quality && soft->front().quality);
    EXPECT_LT(*soft->front().quality + 0.1, *sharp->front().quality);
}

TEST(VisionFaces, QualityWeighsSizeSharpnessAndHowFrontalTheFaceIs) {
    Face frontal;
    frontal.keypoints[int(Keypoint::rightEye)] = {0.4, 0.3};
    frontal.keypoints[int(Keypoint::leftEye)] = {0.6, 0.3};
    frontal.keypoints[int(Keypoint::noseTip)] = {0.5, 0.4};
    Face turned = frontal;
    turned.keypoints[int(Keypoint::noseTip)] = {0.62, 0.4};  // nose beyond an eye: in profile
    EXPECT_NEAR(faceQuality(160, 1e9, frontal), 1.0, 1e-6);
    EXPECT_NEAR(faceQuality(160, 1e9, turned), 0.7, 1e-6);
    EXPECT_LT(faceQuality(40, 1e9, frontal), faceQuality(160, 1e9, frontal));
    EXPECT_LT(faceQuality(160, 20, frontal), faceQuality(160, 600, frontal));
    EXPECT_GE(faceQuality(0, 0, turned), 0.0);
}

TEST(VisionFaces, APhotoWithoutPeopleHasAnEmptyListAndNoPeopleMask) {
    NEED_MODEL(Model::faceDetector);
    for (const char* name : {"coffee.jpg", "chelsea.jpg"}) {
        const Image photo = readImage(kFixtures / name);
        const auto faces = findFaces(photo);
        ASSERT_TRUE(faces) << name;
        EXPECT_TRUE(faces->empty()) << name;
        EXPECT_FALSE(peopleMask(photo)) << name;
    }
}

TEST(VisionPeople, TheMaskCoversTheAstronautAndNotTheRoom) {
    NEED_MODEL(Model::faceDetector);
    NEED_MODEL(Model::selfie);
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto mask = peopleMask(photo);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->extent(), photo.extent());  // under 1536 px: its own size
    const std::pair<double, double> person[] = {{0.44, 0.25}, {0.45, 0.6}, {0.25, 0.8}, {0.42, 0.12}};
    const std::pair<double, double> room[] = {{0.9, 0.08}, {0.62, 0.2}, {0.05, 0.3}, {0.8, 0.45}};
    for (auto [x, y] : person) EXPECT_GT(red(*mask, x, y), 0.8f) << x << ", " << y;
    for (auto [x, y] : room) EXPECT_LT(red(*mask, x, y), 0.2f) << x << ", " << y;
}

TEST(VisionPeople, NobodyFoundWithoutAFaceEvenWhenTheNetworkSeesSomeone) {
    NEED_MODEL(Model::selfie);
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const std::vector<Face> none;
    EXPECT_FALSE(peopleMask(photo, &none));
}

TEST(VisionPeople, PresenceNeedsMoreThanOneFourHundredthOfTheReadBack) {
    // 128 × 96 = 12,288 pixels; 12,288 / 400 is 30 in whole numbers.
    const std::pair<int, bool> cases[] = {{0, false}, {30, false}, {31, true}, {5000, true}};
    for (auto [on, present] : cases) {
        cv::Mat m(96, 128, CV_32F, cv::Scalar(0.0f));
        for (int i = 0; i < on; ++i) m.at<float>(i / 128, i % 128) = 0.51f;
        EXPECT_EQ(enoughPeople(m), present) << on;
    }
    cv::Mat half(96, 128, CV_32F, cv::Scalar(0.5f));  // exactly 0.5 is not above it
    EXPECT_FALSE(enoughPeople(half));
    EXPECT_FALSE(enoughPeople(cv::Mat()));
}

TEST(VisionPeople, OnlyTheRegionsThatReachAFaceAreKept) {
    cv::Mat coarse(100, 100, CV_32F, cv::Scalar(0.0f));
    cv::rectangle(coarse, cv::Rect(10, 10, 20, 60), cv::Scalar(0.9f), cv::FILLED);  // beside the face
    cv::rectangle(coarse, cv::Rect(70, 60, 20, 30), cv::Scalar(0.9f), cv::FILLED);  // elsewhere
    Face face;
    face.box = {0.12, 0.12, 0.12, 0.12};
    const cv::Mat kept = keepAroundFaces(coarse, {face});
    EXPECT_NEAR(kept.at<float>(40, 20), 0.9f, 1e-4);
    EXPECT_NEAR(kept.at<float>(75, 80), 0.0f, 1e-4);
}

TEST(VisionModels, AMissingModelGivesAbsentAndOneLine) {
    test::TempDir empty;
    setenv("K58_MODELS", empty.path().c_str(), 1);
    const Image photo = Image::constant({64, 48}, 0.4f, 0.3f, 0.2f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(findFaces(photo));
    EXPECT_FALSE(findFaces(photo));
    EXPECT_FALSE(peopleMask(photo));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("K58_MODELS");
    std::istringstream lines(said);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.rfind("K-58: ", 0) == 0) {
            ++count;
            EXPECT_NE(line.find(modelFileName(Model::faceDetector)), std::string::npos) << line;
        }
    EXPECT_EQ(count, 1) << said;
}

// Without the face recognition network, prints come from the embedding network, and the
// program says so once.
TEST(VisionFaces, WithoutTheRecognitionModelPrintsFallBackSayingSoOnce) {
    NEED_MODEL(Model::faceEmbedding);
    test::TempDir only;
    std::filesystem::create_symlink(modelFolder() / modelFileName(Model::faceEmbedding),
                                    only.path() / modelFileName(Model::faceEmbedding));
    setenv("K58_MODELS", only.path().c_str(), 1);
    testing::internal::CaptureStderr();
    const Image photo = readImage(kFixtures / "astronaut.jpg");
    const auto model = facePrintModel();
    const auto print = facePrint(photo, placedFace({0.35, 0.15, 0.18, 0.19}));
    const auto again = facePrint(photo, placedFace({0.35, 0.15, 0.18, 0.19}));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("K58_MODELS");
    EXPECT_EQ(model, Model::faceEmbedding);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->size(), std::size_t(facePrintLength));
    EXPECT_EQ(print, again);
    std::istringstream lines(said);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind("K-58: ", 0) == 0 && line.find(modelFileName(Model::faceRecognition)) != std::string::npos;
    EXPECT_EQ(count, 1) << said;
}

TEST(VisionFaces, WithoutTheLandmarkModelFacesKeepTheirBoxesWithEmptyOutlines) {
    NEED_MODEL(Model::faceDetector);
    test::TempDir only;
    std::filesystem::create_symlink(modelFolder() / modelFileName(Model::faceDetector),
                                    only.path() / modelFileName(Model::faceDetector));
    setenv("K58_MODELS", only.path().c_str(), 1);
    testing::internal::CaptureStderr();
    const auto faces = findFaces(readImage(kFixtures / "astronaut.jpg"));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("K58_MODELS");
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 1u);
    const Face& f = faces->front();
    EXPECT_GT(f.box.width, 0.1);
    EXPECT_TRUE(f.mesh.empty());
    for (const auto* outline : {&f.leftEye, &f.rightEye, &f.leftBrow, &f.rightBrow, &f.outerLips, &f.innerLips, &f.nose})
        EXPECT_TRUE(outline->empty());
    EXPECT_FALSE(f.quality);
    EXPECT_NE(said.find(modelFileName(Model::faceMesh)), std::string::npos) << said;
}

TEST(VisionFaces, AnEmptyImageFindsNothing) {
    EXPECT_FALSE(findFaces(Image()));
    EXPECT_FALSE(peopleMask(Image()));
}

}  // namespace
}  // namespace vision_test
}  // namespace k58::vision

namespace k58::vision {
namespace vision_test {
namespace {

cv::Mat redPlane(const Image& mask, cv::Size size) {
    cv::Mat v(mask.height(), mask.width(), CV_32F);
    const Image flat = mask.flattened();
    for (std::size_t i = 0; i < v.total(); ++i) v.ptr<float>()[i] = flat.data()[4 * i];
    cv::Mat out;
    cv::resize(v, out, size, 0, 0, cv::INTER_LINEAR);
    return out;
}

double overlapOf(const Image& mask, const cv::Mat& hand) {
    const cv::Mat found = redPlane(mask, hand.size()) > 0.5f, truth = hand > 0;
    return double(cv::countNonZero(found & truth)) / double(cv::countNonZero(found | truth));
}

// Coloured discs on a plain background, each its own instance.
Image discs(int count) {
    cv::Mat m(240, 400, CV_32FC4, cv::Scalar(0.55, 0.6, 0.65, 1));
    const cv::Scalar colours[] = {{0.8, 0.1, 0.1, 1}, {0.1, 0.5, 0.1, 1}, {0.1, 0.1, 0.7, 1}, {0.7, 0.6, 0.05, 1}};
    for (int i = 0; i < count; ++i) {
        const cv::Point c(60 + (i % 4) * 93, 70 + (i / 4) * 100);
        cv::circle(m, c, 28 - i % 3 * 3, colours[i % 4], cv::FILLED, cv::LINE_AA);
    }
    std::vector<float> px(m.ptr<float>(), m.ptr<float>() + m.total() * 4);
    return Image::fromPixels({m.cols, m.rows}, std::move(px));
}

// Hand-drawn outlines of the subjects of three photos, and how much of each the finder gets
// (intersection over union): the people mask for the astronaut, the classical cut-out for the
// cup on its saucer. A frame-filling cat is beyond the classical cut-out (about 0.24) and is
// not held to a figure.
TEST(VisionSubject, CoversTheHandDrawnSubjectsOfRealPhotos) {
    NEED_MODEL(Model::faceDetector);
    NEED_MODEL(Model::selfie);
    struct Case {
        const char* file;
        std::vector<std::vector<cv::Point>> outline;
        std::optional<cv::RotatedRect> ellipse;
        double least;
    };
    const Case cases[] = {
        {"coffee.jpg",
         {{{175, 100}, {180, 50}, {230, 22}, {300, 15}, {370, 25}, {405, 50}, {410, 100}, {400, 200}, {175, 200}},
          {{400, 75}, {422, 68}, {415, 100}, {395, 210}, {380, 215}}},
         cv::RotatedRect({278, 237}, {406, 306}, 0), 0.8},
        {"astronaut.jpg",
         {{{165, 60},  {190, 25},  {235, 15},  {280, 30},  {300, 70},  {300, 120}, {285, 165}, {300, 170},
           {330, 230}, {360, 300}, {365, 350}, {420, 345}, {480, 380}, {510, 440}, {512, 512}, {20, 512},
           {20, 330},  {40, 260},  {100, 220}, {130, 190}, {170, 165}, {160, 120}}},
         std::nullopt, 0.85},
    };
    for (const Case& c : cases) {
        const Image photo = readImage(kFixtures / c.file);
        cv::Mat hand(photo.height(), photo.width(), CV_8U, cv::Scalar(0));
        cv::fillPoly(hand, c.outline, cv::Scalar(255));
        if (c.ellipse) cv::ellipse(hand, *c.ellipse, cv::Scalar(255), cv::FILLED);
        const auto found = subjectInstances(photo);
        ASSERT_TRUE(found) << c.file;
        EXPECT_EQ(found->all.extent(), photo.extent()) << c.file;  // under 1024 px: its own size
        EXPECT_GE(overlapOf(found->all, hand), c.least) << c.file;
        EXPECT_GE(found->instances.size(), 1u) << c.file;
    }
}

TEST(VisionSubject, SeparateDiscsAreInstancesAndAtMostSixAreMade) {
    for (int count : {3, 8}) {
        const Image photo = discs(count);
        const auto found = subjectInstances(photo);
        ASSERT_TRUE(found) << count;
        EXPECT_EQ(int(found->instances.size()), std::min(count, maxInstances)) << count;
        for (int i = 0; i < count; ++i) {
            const int x = 60 + (i % 4) * 93, y = 70 + (i / 4) * 100;
            EXPECT_GT(found->all.pixel(x, y)[0], 0.5f) << count << " disc " << i;
        }
        EXPECT_LT(found->all.pixel(5, 230)[0], 0.1f);
    }
}

// Each finder gives the same answer for a picture on every call of a process, whatever it
// ran on before: a second export in a session writes what the first did, and a cache keyed by
// the picture agrees with a fresh run.
std::vector<float> valuesOf(const std::optional<Image>& mask) {
    std::vector<float> out;
    test::appendMaskValues(out, mask);
    return out;
}

std::vector<float> valuesOf(const std::optional<SubjectInstances>& found) {
    if (!found) return {};
    std::vector<float> out;
    test::appendMaskValues(out, found->all);
    for (const Image& instance : found->instances) test::appendMaskValues(out, instance);
    return out;
}

std::vector<float> valuesOf(const std::optional<std::vector<Face>>& faces) {
    if (!faces) return {};
    std::vector<float> out;
    for (const Face& f : *faces) {
        for (double v : {f.box.x, f.box.y, f.box.width, f.box.height, f.score, f.quality.value_or(-1)}) out.push_back(float(v));
        for (const VisionPoint& p : f.mesh) out.insert(out.end(), {float(p.x), float(p.y)});
    }
    return out;
}

DepthMap unevenDepth() {
    DepthMap m{96, 64, {}, true};
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) m.values.push_back(1.0f + 0.03f * x + 0.5f * std::sin(0.2f * y * x));
    return m;
}

TEST(VisionRepeat, EachFinderGivesThePicturesFirstAnswerOnEveryCall) {
    const Image astronaut = readImage(kFixtures / "astronaut.jpg"), coffee = readImage(kFixtures / "coffee.jpg");
    const Image chelsea = readImage(kFixtures / "chelsea.jpg");
    const Image photos[] = {coffee, astronaut, chelsea, discs(5)};
    struct Case {
        const char* finder;
        std::vector<Model> needs;
        std::function<std::vector<float>(const Image&)> run;
    };
    const Case cases[] = {
        {"subject", {}, [](const Image& p) { return valuesOf(subjectInstances(p)); }},
        {"people", {Model::faceDetector, Model::selfie}, [](const Image& p) { return valuesOf(peopleMask(p)); }},
        {"faces", {Model::faceDetector, Model::faceMesh}, [](const Image& p) { return valuesOf(findFaces(p)); }},
        {"depth", {}, [](const Image& p) { return valuesOf(depthMaskFrom(unevenDepth(), p.extent())); }},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (std::any_of(c.needs.begin(), c.needs.end(), [](Model m) { return !modelAvailable(m); })) {
            skipped += std::string(" ") + c.finder;
            continue;
        }
        for (std::size_t i = 0; i < std::size(photos); ++i) {
            const Image& photo = photos[i];
            const Image& other = photos[(i + 1) % std::size(photos)];
            const std::vector<float> first = c.run(photo);
            // Three calls in a row, then with another picture between, then on a thread of its own,
            // then with OpenCV's loops kept on this thread.
            std::vector<std::vector<float>> again{c.run(photo), c.run(photo)};
            c.run(other);
            again.push_back(c.run(photo));
            std::thread([&] { again.push_back(c.run(photo)); }).join();
            {
                const OneThreadScope one;
                again.push_back(c.run(photo));
            }
            for (std::size_t k = 0; k < again.size(); ++k)
                EXPECT_TRUE(again[k] == first) << c.finder << " on photo " << i << ", call " << k + 2;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "a vision model is missing for:" << skipped;
}

TEST(VisionSubject, AFlatPictureHasNoSubjectAtAll) {
    EXPECT_FALSE(subjectInstances(Image::constant({200, 150}, 0.3f, 0.3f, 0.3f)));
    EXPECT_FALSE(subjectInstances(Image()));
}

}  // namespace
}  // namespace vision_test
}  // namespace k58::vision
