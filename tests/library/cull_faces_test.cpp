// Culling's faces on a real portrait (the public-domain astronaut of tests/fixtures/vision) and
// on the same portrait with its eyes painted shut.
#include "library/cull_faces.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/vision.h"

namespace k58 {
namespace {

const QString kAstronaut = QString(K58_SOURCE_DIR) + "/tests/fixtures/vision/astronaut.jpg";

#define NEED_FACE_MODELS()                                                                                 \
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::faceMesh)) \
    GTEST_SKIP() << "the face models are not in " << vision::modelFolder().string()                      \
                 << ": run scripts/setup-deps and build again"

// Skin over both eyes, a lash line along the lower lid and a fold above: shut eyes.
QImage shutEyes(QImage photo) {
    photo = photo.convertToFormat(QImage::Format_RGB888);
    cv::Mat m(photo.height(), photo.width(), CV_8UC3, photo.bits(), std::size_t(photo.bytesPerLine()));
    const cv::Point eyes[] = {{202, 102}, {248, 104}};
    cv::Mat blurred;
    for (cv::Point c : eyes) cv::ellipse(m, c, cv::Size(14, 8), 0, 0, 360, cv::Scalar(225, 188, 165), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(m, blurred, cv::Size(0, 0), 1.2);
    cv::Mat region(m.size(), CV_8U, cv::Scalar(0));
    for (cv::Point c : eyes) cv::ellipse(region, c, cv::Size(16, 10), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    blurred.copyTo(m, region);
    for (cv::Point c : eyes) {
        cv::ellipse(m, c + cv::Point(0, -1), cv::Size(12, 4), 0, 10, 170, cv::Scalar(70, 50, 40), 2, cv::LINE_AA);
        cv::ellipse(m, c + cv::Point(0, -6), cv::Size(12, 4), 0, 190, 350, cv::Scalar(200, 160, 140), 1, cv::LINE_AA);
    }
    return photo;
}

QImage turned(const QImage& photo, double degrees) {
    QImage out = photo.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    return out.convertToFormat(QImage::Format_RGB888);
}

TEST(CullFaces, OpenEyesStayOpenAndPaintedShutEyesAreClosed) {
    NEED_FACE_MODELS();
    const QImage photo(kAstronaut);
    ASSERT_FALSE(photo.isNull());
    const struct {
        const char* name;
        QImage image;
        bool closed;
    } cases[] = {
        {"open", photo, false},
        {"open, head tilted", turned(photo, 15), false},
        {"shut", shutEyes(photo), true},
        {"shut, head tilted", turned(shutEyes(photo), -12), true},
    };
    for (const auto& c : cases) {
        const CullProbe probe = Culler::measure(c.image, cullFaces);
        EXPECT_EQ(probe.faces, 1) << c.name;
        EXPECT_EQ(probe.eyesClosed, c.closed) << c.name;
        ASSERT_TRUE(probe.faceQuality) << c.name;
        EXPECT_GT(*probe.faceQuality, 0.3) << c.name;
    }
}

TEST(CullFaces, TheBoxHasItsOriginAtTheLowerLeftAndTheEyesLieInIt) {
    NEED_FACE_MODELS();
    const auto faces = cullFaces(QImage(kAstronaut));
    ASSERT_EQ(faces.size(), 1u);
    const FoundFace& f = faces.front();
    // Her face's centre is about 0.25 from the top: 0.75 from the bottom.
    EXPECT_NEAR(f.y + f.height / 2, 0.75, 0.05);
    for (const auto* eye : {&f.leftEye, &f.rightEye})
        for (auto [x, y] : *eye) {
            EXPECT_GT(x, 0.0);
            EXPECT_LT(x, 1.0);
            EXPECT_GT(y, 0.4);  // eyes in the upper part of the box, y up
            EXPECT_LT(y, 1.0);
        }
}

TEST(CullFaces, NoPictureNoFaces) { EXPECT_TRUE(cullFaces(QImage()).empty()); }

}  // namespace
}  // namespace k58
