// The classical subject cut-out on small synthetic pictures, without networks, so the sanitized
// core runs it: each picture cut out the same on every call, and the thread's OpenCV generator
// left as the caller had it.
#include <cstring>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision_internal.h"

namespace k58::vision {
namespace vision_cutout_test {
namespace {

// Soft-edged discs on a plain background, one of them near the frame's edge.
cv::Mat discs(int count, int shift) {
    cv::Mat m(120, 200, CV_8UC3, cv::Scalar(150, 160, 170));
    const cv::Scalar colours[] = {{200, 30, 30}, {30, 130, 30}, {30, 30, 180}, {180, 150, 20}};
    for (int i = 0; i < count; ++i)
        cv::circle(m, {30 + 45 * i + shift, 45 + 20 * (i % 2)}, 14 + 3 * (i % 3), colours[i % 4], cv::FILLED, cv::LINE_AA);
    return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() &&
           (a.empty() || std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0);
}

TEST(VisionCutOut, APictureIsCutOutTheSameOnEveryCallWhateverCameBefore) {
    const cv::Mat pictures[] = {discs(3, 0), discs(4, 8), discs(2, 60)};
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        const cv::Mat first = classicalCutOut(pictures[i]);
        ASSERT_FALSE(first.empty()) << i;
        EXPECT_GT(cv::countNonZero(first), 0) << i;
        EXPECT_TRUE(same(classicalCutOut(pictures[i]), first)) << i << ", second call";
        (void)classicalCutOut(pictures[(i + 1) % std::size(pictures)]);
        EXPECT_TRUE(same(classicalCutOut(pictures[i]), first)) << i << ", after another picture";
        cv::theRNG().next();  // the caller's own draws between
        EXPECT_TRUE(same(classicalCutOut(pictures[i]), first)) << i << ", after the caller drew";
    }
}

TEST(VisionCutOut, TheCallersGeneratorIsLeftWhereItWas) {
    const std::uint64_t untouched = cv::theRNG().state;
    cv::theRNG().state = 12345;
    (void)classicalCutOut(discs(3, 0));
    EXPECT_EQ(cv::theRNG().state, 12345u);
    cv::theRNG().state = untouched;
}

}  // namespace
}  // namespace vision_cutout_test
}  // namespace k58::vision
