// The finders on an 8-bit picture give exactly what they give the same picture in linear light.
#include <gtest/gtest.h>

#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/codec.h"
#include "platform/vision_internal.h"
#include "platform/vision_rgb.h"

namespace k58::vision {
namespace vision_rgb_test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "vision";

Rgb8 view(const cv::Mat& rgb) { return {rgb.ptr<std::uint8_t>(), rgb.cols, rgb.rows, rgb.step[0]}; }

TEST(VisionRgb, EightBitPicturesGetWhatTheirLinearLightGets) {
    for (Model m : {Model::faceDetector, Model::faceMesh, Model::objects, Model::faceRecognition})
        if (!modelAvailable(m)) GTEST_SKIP() << "no " << modelFileName(m) << " in " << modelFolder().string();
    // At a thumbnail's size, and larger than the finders read (reduced from linear light then).
    // Under AddressSanitizer, which makes the networks many times slower, the larger size takes
    // the photo with a face alone: the same paths as the three.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int largeFiles = 1;
#else
    constexpr int largeFiles = 3;
#endif
    for (int edge : {640, 1700})
        for (int i = 0; i < (edge > 640 ? largeFiles : 3); ++i) {
            const char* file = std::array{"astronaut.jpg", "camera.jpg", "coffee.jpg"}[i];
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(edge));
            cv::Mat rgb = rgb8(readImage(kFixtures / file), 640);
            if (edge > 640) cv::resize(rgb, rgb, cv::Size(), edge / 640.0, edge / 640.0, cv::INTER_LINEAR);
            const Image linear = linearImage(view(rgb));
            EXPECT_EQ(objectLabels(view(rgb), 0.05f), objectLabels(linear, 0.05f));
            for (FaceDetail detail : {FaceDetail::boxes, FaceDetail::landmarks}) {
                const auto faces = findFaces(view(rgb), detail);
                ASSERT_TRUE(faces);
                EXPECT_EQ(faces, findFaces(linear, detail));
                for (const Face& f : *faces)
                    EXPECT_EQ(facePrint(view(rgb), f, Model::faceRecognition), facePrint(linear, f, Model::faceRecognition));
            }
        }
    EXPECT_FALSE(findFaces(Rgb8{}, FaceDetail::boxes));
    EXPECT_FALSE(objectLabels(Rgb8{}, 0.3f));
}

}  // namespace
}  // namespace vision_rgb_test
}  // namespace k58::vision
