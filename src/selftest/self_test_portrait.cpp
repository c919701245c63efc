// Portrait retouching in the self-test: faces found on a real photo, smoothing that leaves the
// rest of the picture alone, brighter eyes; and, on a made-up skin patch with a known face,
// how much blotchiness smoothing takes away and how much fine texture it keeps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/face_finder.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/video.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

using T = SelfTest;

constexpr int patchSide = 400;
constexpr int squareX = 140, squareY = 140, squareSide = 120;  // the patch's centre, inside its face

// A fixed field of uniform noise 0…1, one value a pixel.
std::vector<float> noiseField(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> out(std::size_t(patchSide) * patchSide);
    for (float& v : out) v = unit(random);
    return out;
}

Image greyField(const std::vector<float>& values) {
    std::vector<float> rgba(values.size() * 4, 1.0f);
    for (std::size_t i = 0; i < values.size(); ++i) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = values[i];
    return Image::fromPixels({patchSide, patchSide}, std::move(rgba));
}

// Skin tone 0.82, 0.62, 0.50 (sRGB) with coarse blotches of ±70 % swing and fine grain of ±5 %.
Image skinPatch() {
    const Image blotch = Offscreen::bake(gaussianBlur(greyField(noiseField(17)), 2.5));
    const std::vector<float> grain = noiseField(977 * 311);
    const float skin[3] = {0.6382832153523972f, 0.34239163959260344f, 0.21404114048223255f};
    std::vector<float> rgba(std::size_t(patchSide) * patchSide * 4, 1.0f);
    for (int y = 0; y < patchSide; ++y)
        for (int x = 0; x < patchSide; ++x) {
            const std::size_t i = std::size_t(y) * patchSide + std::size_t(x);
            const float b = 1.4f * blotch.pixel(x, y)[0] + 1 - 0.7f;
            const float g = 0.1f * grain[i] + 1 - 0.05f;
            for (int c = 0; c < 3; ++c) rgba[i * 4 + std::size_t(c)] = skin[c] * b * g;
        }
    return Image::fromPixels({patchSide, patchSide}, std::move(rgba));
}

FaceShape patchFace() {
    FaceShape face;
    face.box = Rect{{0.1, 0.05}, {0.8, 0.62}};
    return face;
}

SourceInfo patchInfo() {
    SourceInfo info;
    info.url = QUrl::fromLocalFile("/skin.tif");
    info.asShotKelvin = 5500;
    info.asShotTint = 0;
    info.pixelSize = {double(patchSide), double(patchSide)};
    return info;
}

EditSettings recipe(const PortraitSettings& portrait) {
    EditSettings s;
    s.portrait = portrait;
    return s;
}

Image renderPortrait(const Engine& engine, const Image& picture, const PortraitSettings& portrait, const SourceInfo& info,
             const std::vector<FaceShape>& faces) {
    const EditSettings s = recipe(portrait);
    ProcessOptions options;
    options.stage.raw = RenderStage::crop;
    options.aux.faces = faces;
    const std::optional<DecodeKey> key = info.isRAW ? std::optional(s.decodeKey(true)) : std::nullopt;
    auto done = engine.process(picture, s, engine.cubes(s, nullptr, nullptr), info, key, options);
    return done ? Offscreen::bake(*done) : picture;
}

// The relative energy of the green channel between blur scales `fine` and `coarse` inside the
// measuring square: fine detail over its own coarse level.
double band(const Image& image, double fine, double coarse) {
    const Image f = fine > 0 ? Offscreen::bake(gaussianBlur(image, fine)) : image;
    const Image c = Offscreen::bake(gaussianBlur(image, coarse));
    double sum = 0;
    int n = 0;
    for (int y = squareY; y < squareY + squareSide; ++y)
        for (int x = squareX; x < squareX + squareSide; ++x) {
            const double g = f.pixel(x, y)[1], G = c.pixel(x, y)[1];
            const double r = (g - G) / (G + 0.02);
            sum += r * r;
            ++n;
        }
    return std::sqrt(sum / std::max(n, 1));
}

double meanIn(const Image& image, const RectI& box) {
    double sum = 0;
    int n = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, image.height()); ++y)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, image.width()); ++x) {
            const auto p = image.pixel(x, y);
            sum += p[0] + p[1] + p[2];
            n += 3;
        }
    return sum / std::max(n, 1);
}

// The first face's left eye outline as whole pixels of a W × H picture (rows top first); empty
// without an outline.
RectI eyeBox(const FaceShape& face, int W, int H) {
    if (face.leftEye.empty()) return {};
    double x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    for (const Point& p : face.leftEye) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const int width = int(std::max((x1 - x0) * W, 2.0)), height = int(std::max((y1 - y0) * H, 2.0));
    // The outline's fractions have their origin at the lower left.
    return {int(std::floor(W * x0)), int(std::floor(H * (1 - y0))) - height, width, height};
}

}  // namespace

void SelfTest::portraitSkinChecks(const Engine& engine) {
    const Image patch = skinPatch();
    const std::vector<FaceShape> face{patchFace()};
    const SourceInfo info = patchInfo();
    const PortraitSettings plain{0, 70, 0, 0, 0}, smoothed{100, 70, 0, 0, 0}, flat{100, 0, 0, 0, 0};
    const Image before = renderPortrait(engine, patch, plain, info, face);
    const Image after = renderPortrait(engine, patch, smoothed, info, face);
    const double blotchBefore = band(before, 1.5, 6), blotchAfter = band(after, 1.5, 6);
    const double textureBefore = band(before, 0, 0.9), textureAfter = band(after, 0, 0.9);
    check(blotchAfter < 0.7 * blotchBefore,
          format("skin smoothing evens out blotches (%.4f \u2192 %.4f, keeping 70%% of the texture)", blotchBefore,
                 blotchAfter));
    const double blotchFlat = band(renderPortrait(engine, patch, flat, info, face), 1.5, 6);
    check(blotchFlat < 0.45 * blotchBefore,
          format("\u2026and much more with Keep texture at 0 (%.4f \u2192 %.4f)", blotchBefore, blotchFlat));
    check(textureAfter > 0.5 * textureBefore,
          format("\u2026and keeps the fine texture (%.4f \u2192 %.4f)", textureBefore, textureAfter));
}

void SelfTest::portraitTests(ModelState& model) {
    // A folder given to --open is not a photo: the photo open from it is.
    std::optional<std::filesystem::path> photo;
    std::error_code ec;
    if (auto open = value("--open"); open && !std::filesystem::is_directory(*open, ec))
        photo = std::filesystem::path(*open);
    else if (core_calls::currentURL(model))
        photo = std::filesystem::path(core_calls::currentURL(model)->toLocalFile().toStdString());
    portraitPhotoChecks(*core_calls::engine(model), photo);
}

void SelfTest::portraitPhotoChecks(const Engine& engine, const std::optional<std::filesystem::path>& photo) {
    if (!photo || Video::isVideo(*photo)) {
        print("FAIL  portrait: the photo");
        ++failures;
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(photo->string()));
    const SourceInfo info = SourceInfo::read(url);
    Image base;
    try {
        const Image decoded = Decoding::decode(url, 2400, EditSettings().decodeKey(info.isRAW), 0);
        try {
            base = Offscreen::bake(Decoding::scaled(decoded, 2400));
        } catch (const QuillfernError&) {
            base = decoded;
        }
    } catch (const QuillfernError&) {
        print("FAIL  portrait: decode");
        ++failures;
        return;
    }
    const auto found = FaceFinder::find(base);
    if (!found) {
        print("SKIP  faces are found for portrait retouching: the face model is missing (scripts/setup-deps installs it)");
        portraitSkinChecks(engine);
        return;
    }
    const std::vector<FaceShape>& faces = *found;
    if (faces.empty()) {
        // The made-up patch needs no face in the photo; the photo's own checks do.
        print("SKIP  faces are found for portrait retouching: no face in this photo");
        portraitSkinChecks(engine);
        return;
    }
    check(true, "faces are found for portrait retouching (" + std::to_string(faces.size()) + ")");

    const Image before = renderPortrait(engine, base, {0, 70, 0, 0, 0}, info, faces);
    const Image smoothed = renderPortrait(engine, base, {100, 70, 0, 0, 0}, info, faces);
    portraitSkinChecks(engine);

    // 60 × 60 pixels 10 in from the picture's lower left corner.
    double largest = before.width() >= 70 && before.height() >= 70 ? 0 : 1;
    for (int y = before.height() - 70; y < before.height() - 10 && y >= 0; ++y)
        for (int x = 10; x < 70 && x < before.width(); ++x) {
            const auto a = before.pixel(x, y), b = smoothed.pixel(x, y);
            for (int c = 0; c < 4; ++c) largest = std::max(largest, double(std::abs(a[c] - b[c])));
        }
    check(largest < 0.0001, "\u2026and leaves everything away from the face alone");

    const Image eyes = renderPortrait(engine, base, {0, 70, 100, 0, 0}, info, faces);
    const RectI box = eyeBox(faces.front(), base.width(), base.height());
    const double plainEyes = meanIn(before, box), brightEyes = meanIn(eyes, box);
    check(brightEyes > 1.08 * plainEyes && box.width > 0 && box.height > 0,
          format("Brighten eyes lifts the eyes (%.4f \u2192 %.4f)", plainEyes, brightEyes));

    PortraitSettings stored;
    stored.smoothing = 30;
    const auto back = EditSettings::decode(recipe(stored).json(true));
    const auto groupKeys = keys(EditGroup::portrait);
    check(back && back->portrait.smoothing == 30 && groupKeys.size() == 1 && groupKeys[0] == "portrait",
          "portrait settings are saved and can be synced");
}

}  // namespace k58
