#include "looks/capture_one_style.h"

#include "colour/color_space.h"
#include "colour/look.h"
#include "looks/lightroom_table.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace k58;

namespace capture_one_style_test {
namespace {

std::vector<float> cubeOf(int n, const std::function<std::array<float, 3>(float, float, float)>& f) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const auto c = f(float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1));
                v.insert(v.end(), {c[0], c[1], c[2], 1.0f});
            }
    return v;
}

std::vector<float> identity(int n) {
    return cubeOf(n, [](float r, float g, float b) { return std::array<float, 3>{r, g, b}; });
}

// The keys of the document's entries in order, after checking it parses.
std::vector<std::string> keysOf(const std::string& doc) {
    QXmlStreamReader xml(QString::fromStdString(doc));
    std::vector<std::string> keys;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("E"))
            keys.push_back(xml.attributes().value("K").toString().toStdString());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return keys;
}

std::string valueOf(const std::string& doc, const std::string& key) {
    QXmlStreamReader xml(QString::fromStdString(doc));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().value("K").toString().toStdString() == key)
            return xml.attributes().value("V").toString().toStdString();
    return "(none)";
}

}  // namespace

TEST(CaptureOneStyle, TheIdentityFitsAlmostExactly) {
    const auto fit = CaptureOneStyle::fit(identity(17), 17, false);
    for (const auto& curve : fit.curves) {
        ASSERT_EQ(curve.size(), 17u);
        for (int l = 0; l <= 16; ++l) {
            EXPECT_DOUBLE_EQ(curve[l].first, l * 0.0625);
            EXPECT_NEAR(curve[l].second, l * 0.0625, 1e-6);
        }
    }
    EXPECT_LT(std::fabs(fit.saturation), 1.0);
    EXPECT_LT(fit.error, 0.3);
    const std::string doc = CaptureOneStyle::xml("Plain", fit, std::nullopt, false);
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"GradationCurve", "GradationCurveBlue", "GradationCurveGreen",
                                                     "GradationCurveRed", "GradationCurveY", "Name", "StyleSource",
                                                     "UUID"}));
    EXPECT_EQ(doc.substr(0, 40), "<?xml version=\"1.0\"?>\n<SL Engine=\"1300\">");
    EXPECT_EQ(doc.substr(doc.size() - 6), "</SL>\n");
    EXPECT_NE(doc.find("\t<E K=\"GradationCurve\" V=\"0,0;1,1\" />\n"), std::string::npos);
    EXPECT_EQ(valueOf(doc, "GradationCurveRed").substr(0, 40), "0.000000,0.000000;0.062500,0.062500;0.12");
}

TEST(CaptureOneStyle, SaturationAndMonoLooks) {
    // Twice the distance from grey: the fit finds a saturation near +100.
    const auto vivid = cubeOf(17, [](float r, float g, float b) {
        const float m = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        return std::array<float, 3>{m + 2 * (r - m), m + 2 * (g - m), m + 2 * (b - m)};
    });
    const auto fit = CaptureOneStyle::fit(vivid, 17, false);
    EXPECT_GT(fit.saturation, 50);
    EXPECT_EQ(keysOf(CaptureOneStyle::xml("Vivid", fit, std::nullopt, false))[5], "Name");
    EXPECT_NE(CaptureOneStyle::xml("Vivid", fit, std::nullopt, false).find("K=\"Saturation\""), std::string::npos);

    const auto grey = cubeOf(17, [](float r, float g, float b) {
        const float m = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        return std::array<float, 3>{m * 1.05f, m, m * 0.95f};
    });
    const auto mono = CaptureOneStyle::fit(grey, 17, true);
    EXPECT_EQ(mono.saturation, 0);
    FilmPreset film;
    film.grain = 150;
    film.grainSize = 40;
    const std::string doc = CaptureOneStyle::xml("Grey", mono, film, true);
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"BwEnabled", "FilmGrainAmount", "FilmGrainGranularity",
                                                     "GradationCurve", "GradationCurveBlue", "GradationCurveGreen",
                                                     "GradationCurveRed", "GradationCurveY", "Name", "StyleSource",
                                                     "UUID"}));
    EXPECT_EQ(valueOf(doc, "BwEnabled"), "1");
    EXPECT_EQ(valueOf(doc, "FilmGrainAmount"), "100.000");
    EXPECT_EQ(valueOf(doc, "FilmGrainGranularity"), "40.000");
    film.grain = 0;
    EXPECT_EQ(CaptureOneStyle::xml("Grey", mono, film, true).find("FilmGrain"), std::string::npos);
}

// Capture One turns a black-and-white style's picture grey before its curves tone it: the fit
// is measured so, on the tone and the toning, and not as if the colours were kept.
TEST(CaptureOneStyle, ABlackAndWhiteStyleIsMeasuredOnToneAndToning) {
    auto luminance = [](float r, float g, float b) {
        const Vec3 linear = CS::toLinear(Vec3{r, g, b});
        return float(CS::toEncoded(0.2126390059 * linear[0] + 0.7151686788 * linear[1] + 0.0721923154 * linear[2]));
    };
    const auto toned = cubeOf(17, [&](float r, float g, float b) {
        const float y = luminance(r, g, b);
        return std::array<float, 3>{std::min(1.0f, y * 1.06f), y, y * 0.9f};
    });
    const auto fit = CaptureOneStyle::fit(toned, 17, true);
    EXPECT_TRUE(fit.mono);
    EXPECT_LT(fit.error, 1.0);
    EXPECT_LT(fit.tone, 1.0);
    EXPECT_LT(fit.toning, 0.5);

    // A look that makes reds dark (an orthochromatic film) parts from the grey Capture One
    // makes: that shows as tone, not as toning.
    const auto ortho = cubeOf(17, [&](float r, float g, float b) {
        const float y = luminance(0.2f * r, 1.1f * g, 1.3f * b);
        return std::array<float, 3>{y, y, y};
    });
    const auto dark = CaptureOneStyle::fit(ortho, 17, true);
    EXPECT_GT(dark.tone, 2.0);
    EXPECT_LT(dark.toning, 0.1);
    EXPECT_FALSE(CaptureOneStyle::fit(toned, 17, false).mono);
}

TEST(CaptureOneStyle, CurvesFloorAtZeroButNotAtOne) {
    const auto cube = cubeOf(9, [](float r, float g, float b) {
        return std::array<float, 3>{r * 1.5f - 0.2f, g, b};
    });
    const auto fit = CaptureOneStyle::fit(cube, 9, false);
    EXPECT_EQ(fit.curves[0][0].second, 0.0);
    EXPECT_NEAR(fit.curves[0][16].second, 1.3, 1e-6);
    EXPECT_NEAR(fit.curves[1][16].second, 1.0, 1e-6);
}

TEST(CaptureOneStyle, NamesAreEscapedAndIdentifiersStable) {
    const std::string name = "Tom & \"Jerry\" <1>";
    const std::string doc = CaptureOneStyle::xml(name, CaptureOneStyle::fit(identity(5), 5, false), std::nullopt, false);
    EXPECT_NE(doc.find("V=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\""), std::string::npos);
    EXPECT_EQ(valueOf(doc, "Name"), name);
    EXPECT_EQ(CaptureOneStyle::uuid(name), CaptureOneStyle::uuid(name));
    EXPECT_NE(CaptureOneStyle::uuid(name), CaptureOneStyle::uuid("Other"));
    const std::string id = CaptureOneStyle::uuid("Warm");
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[14], '5');
    std::string hex = Lightroom::stableUUID({"captureone", "Warm"});
    for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(id, hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
                      hex.substr(20));
}

TEST(CaptureOneStyle, AShortCubeReadsAsTheIdentity) {
    const auto fit = CaptureOneStyle::fit({0.5f, 0.5f}, 33, false);
    EXPECT_LT(fit.error, 0.3);
    EXPECT_NEAR(fit.curves[2][8].second, 0.5, 1e-9);
}
}  // namespace capture_one_style_test
