#include "engine/watermark.h"

#include <QGuiApplication>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "platform/json_read.h"

using namespace k58;

namespace watermark_test {
namespace {

// Fonts need a GUI application; the offscreen platform is set for every test.
void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "test_engine";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

// Where the picture differs from the flat grey it started as.
Box changed(const Image& img, float grey) {
    Box b;
    const std::vector<float> px = img.readBack();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const float* p = &px[(std::size_t(y) * std::size_t(img.width()) + std::size_t(x)) * 4];
            if (std::abs(p[0] - grey) > 1e-4f || std::abs(p[3] - 1.0f) > 1e-4f) {
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
            }
        }
    return b;
}

}  // namespace

TEST(Watermark, DefaultsAndStrictJson) {
    const Watermark w;
    EXPECT_FALSE(w.enabled);
    EXPECT_EQ(w.text, "\u00a9 Your name");
    EXPECT_DOUBLE_EQ(w.size, 2.2);
    EXPECT_EQ(w.corner, 3);
    EXPECT_DOUBLE_EQ(w.opacity, 0.7);

    const Watermark proof{true, "PROOF", 6.0, 3, 0.45};
    const nlohmann::json j = toJson(proof);
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(watermarkFromJson(j), proof);
    for (const char* key : {"enabled", "text", "size", "corner", "opacity"}) {
        nlohmann::json missing = j;
        missing.erase(key);
        EXPECT_THROW(watermarkFromJson(missing), jsonread::JsonDecodeError) << key;
    }
    nlohmann::json wrong = j;
    wrong["enabled"] = "true";
    EXPECT_THROW(watermarkFromJson(wrong), jsonread::JsonDecodeError);
    wrong = j;
    wrong["corner"] = 1.5;
    EXPECT_THROW(watermarkFromJson(wrong), jsonread::JsonDecodeError);
}

TEST(Watermark, DrawnInItsCornerInsideTheMargin) {
    ensureGuiApplication();
    const float grey = 0.3f;
    const Image photo = Image::constant({600, 400}, grey, grey, grey);
    const double F = 6.0 * 600 / 100;  // 36 pixels
    const int margin = int(0.8 * F) - 1;
    struct Case { int corner; bool right, bottom; };
    for (const Case c : {Case{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}}) {
        const Image out = watermarked(photo, Watermark{true, "PROOF", 6.0, c.corner, 1.0});
        ASSERT_EQ(out.extent(), photo.extent());
        const Box b = changed(out, grey);
        ASSERT_FALSE(b.empty()) << c.corner;
        if (c.right) {
            EXPECT_GT(b.minX, 300);
            EXPECT_LE(b.maxX, 600 - margin);
        } else {
            EXPECT_GE(b.minX, margin);
            EXPECT_LT(b.maxX, 300);
        }
        if (c.bottom) {
            EXPECT_GT(b.minY, 200);
            EXPECT_LE(b.maxY, 400 - margin);
        } else {
            EXPECT_GE(b.minY, margin);
            EXPECT_LT(b.maxY, 200);
        }
        // White glyphs over a dark halo: both lighter and darker pixels than the grey.
        float lo = 1, hi = 0;
        const std::vector<float> px = out.readBack();
        for (std::size_t i = 0; i < px.size(); i += 4) lo = std::min(lo, px[i]), hi = std::max(hi, px[i]);
        EXPECT_GT(hi, 0.9f);
        EXPECT_LT(lo, 0.25f);
    }
}

TEST(Watermark, FadesWithOpacityAndLeavesThePictureWhenNothingToDraw) {
    ensureGuiApplication();
    const Image photo = Image::constant({300, 200}, 0.3f, 0.3f, 0.3f);
    auto brightest = [](const Image& img) {
        float hi = 0;
        const std::vector<float> px = img.readBack();
        for (std::size_t i = 0; i < px.size(); i += 4) hi = std::max(hi, px[i]);
        return hi;
    };
    const float full = brightest(watermarked(photo, Watermark{true, "PROOF", 10, 3, 1.0}));
    const float faint = brightest(watermarked(photo, Watermark{true, "PROOF", 10, 3, 0.45}));
    EXPECT_GT(full, faint);
    EXPECT_NEAR(faint, 0.3f + 0.45f * (full - 0.3f), 0.05f);
    EXPECT_TRUE(changed(watermarked(photo, Watermark{true, "PROOF", 10, 3, 0.0}), 0.3f).empty());
    EXPECT_TRUE(changed(watermarked(photo, Watermark{true, "", 10, 3, 1.0}), 0.3f).empty());
    EXPECT_TRUE(changed(watermarked(photo, Watermark{true, "PROOF", 0.1, 3, 1.0}), 0.3f).empty());
    EXPECT_TRUE(changed(watermarked(photo, Watermark{true, "PROOF", 1e9, 3, 1.0}), 0.3f).empty());
}
}  // namespace watermark_test
