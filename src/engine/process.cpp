// The single render path: a decoded image and an edit recipe in, the finished image out,
// stage by stage in the fixed order. Stages whose settings are neutral add nothing.
#include "colour/color_space.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "platform/filters.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

// Multiplies red, green and blue by per-channel gains (premultiplied values scale alike).
Image gained(const Image& image, Vec3 g) {
    const float r = float(g[0]), gg = float(g[1]), b = float(g[2]);
    return image.applied([r, gg, b](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            px[0] *= r;
            px[1] *= gg;
            px[2] *= b;
        }
    });
}

// Saturation as a colour-controls filter gives it: a mix away from (or towards) luma.
Image saturated(const Image& image, double amount) {
    const float s = float(amount);
    return image.applied([s](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float y = 0.2125f * px[0] + 0.7154f * px[1] + 0.0721f * px[2];
            for (int k = 0; k < 3; ++k) px[k] = y + (px[k] - y) * s;
        }
    });
}

// A mask in the source frame brought to the working frame: scaled to the source size, then
// the same geometry as the picture, then cropped like it.
Image fitted(const Image& mask, Extent source, const CropSettings& crop, bool cropOn, Extent working) {
    Image m = mask.extent() == source ? mask : resampleArea(mask, source);
    m = Engine::orientPerspectiveStraighten(m, crop);
    if (cropOn) m = Engine::crop(m, crop.rect);
    if (m.extent() != working) m = resampleArea(m, working);
    return m;
}

Image maskGain(const Image& img, const Image& mask, float subject, float background) {
    return img.combined(mask, [subject, background](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float w = std::clamp(m[0], 0.0f, 1.0f);
            const float g = background + (subject - background) * w;
            px[0] *= g;
            px[1] *= g;
            px[2] *= g;
        }
    });
}

// The clipping display: highlights near white in red, deep shadows in blue (the shadow
// test comes second, so it wins).
Image clippingShown(const Image& img) {
    return img.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float hi = std::max({px[0], px[1], px[2]});
            const float y = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            if (hi > 0.992f) px[0] = 1.0f, px[1] = 0.1f, px[2] = 0.15f;
            if (y < 0.0012f) px[0] = 0.1f, px[1] = 0.35f, px[2] = 1.0f;
        }
    });
}

Image unsharpMask(const Image& img, double radius, double intensity) {
    return unsharpMasked(img, radius, float(intensity), EdgeMode::clamp);
}

// Noise reduction of a non-raw photo: each pixel averaged with those of its 5×5
// neighbourhood whose brightness lies within the noise level, so grain-sized wobbles smooth
// out while edges (differences well above the level) stay; a little of the lost detail is
// given back by sharpness.
Image noiseReduced(const Image& image, double level, double sharpness) {
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    Image out = Image::uninitialised(src.extent());  // every pixel is written below
    const float* in = src.data();
    float* dst = out.mutableData();
    const float inv = float(1 / (2 * level * level));
    const float back = float(sharpness) * 0.25f;
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < w; ++x) {
            const float* c = in + (std::size_t(y) * w + x) * 4;
            const float yc = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            float sum[3] = {0, 0, 0}, weight = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                const int yy = std::clamp(y + dy, 0, h - 1);
                for (int dx = -2; dx <= 2; ++dx) {
                    const float* p = in + (std::size_t(yy) * w + std::clamp(x + dx, 0, w - 1)) * 4;
                    const float d = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] - yc;
                    const float wt = std::exp(-d * d * inv);
                    sum[0] += wt * p[0], sum[1] += wt * p[1], sum[2] += wt * p[2];
                    weight += wt;
                }
            }
            float* o = dst + (std::size_t(y) * w + x) * 4;
            for (int k = 0; k < 3; ++k) {
                const float smooth = sum[k] / weight;
                o[k] = smooth + back * (c[k] - smooth);
            }
            o[3] = c[3];
        }
    });
    return out;
}

}  // namespace

Image Engine::applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube) {
    if (!cube) return image;
    return applyColourCube(image, *cube, CubeSpace::displayP3);
}

Image Engine::process(const Image& input, const EditSettings& given, const Cubes& cubes, const SourceInfo& info,
                      const std::optional<DecodeKey>& decoded, const ProcessOptions& options) {
    // 1. Film switch: while film is off, the Film tab's sections leave the picture.
    EditSettings s = given.filmOn ? given : given.bypassing(EditSettings::filmSections());
    const RenderStage stage = options.stage;

    // 2. Video frames skip the slow, per-photo stages and ignore masks and the brush.
    std::optional<Image> maskIn = info.isVideo ? std::nullopt : options.mask;
    std::optional<Image> skyIn = info.isVideo ? std::nullopt : options.sky;
    if (info.isVideo) s.brush.strokes.clear();

    Image img = input;
    const Extent sourceExtent = input.extent();

    // 9. Geometry: orient, keystone, straighten, then the crop.
    img = orientPerspectiveStraighten(img, s.crop);
    const Extent straightened = img.extent();
    if (stage.contains(RenderStage::crop)) img = crop(img, s.crop.rect);
    const Extent working = img.extent();
    if (working.empty()) return img;
    const double unit = working.longEdge() / referenceLongEdge;

    // 10. Subject and sky masks, fitted to the working frame when a stage needs them.
    std::optional<Image> subject, sky;
    if (maskIn && s.needsMask())
        subject = fitted(*maskIn, sourceExtent, s.crop, stage.contains(RenderStage::crop), working);
    if (skyIn && s.needsSky()) sky = fitted(*skyIn, sourceExtent, s.crop, stage.contains(RenderStage::crop), working);

    // 11. White balance and exposure as one diagonal matrix; a raw decoder has already
    // applied the decode key's share.
    Vec3 gains;
    double e;
    if (!info.isRAW) {
        gains = CS::whiteBalanceGains(5500, s.temp, s.tint);
        e = s.exposure;
    } else {
        const DecodeKey d = decoded.value_or(DecodeKey{0, true, 0, 0, 0, false});
        const double k = info.asShotKelvin * std::exp2(d.temp / 100);
        gains = CS::whiteBalanceGains(k, s.temp - d.temp, s.tint - d.tint);
        e = (s.exposure - d.exposure) * 0.64;
    }
    const double ge = std::exp2(e);
    gains = {gains[0] * ge, gains[1] * ge, gains[2] * ge};
    if (!(gains[0] == 1 && gains[1] == 1 && gains[2] == 1)) img = gained(img, gains);

    // 12. Local light: subject and background, then the sky.
    if (subject && (s.subjectLight != 0 || s.backgroundLight != 0))
        img = maskGain(img, *subject, float(std::exp2(s.subjectLight / 100 * 1.5)),
                       float(std::exp2(s.backgroundLight / 100 * 1.5)));
    if (sky && (s.skyLight != 0 || s.skySaturation != 0)) {
        Image copy = img;
        if (s.skyLight != 0) {
            const double g = std::exp2(s.skyLight / 100 * 1.5);
            copy = gained(copy, {g, g, g});
        }
        if (s.skySaturation != 0) copy = saturated(copy, 1 + s.skySaturation / 100);
        img = blendWithMask(copy, img, *sky);
    }

    // 13. Tone: highlights, shadows and the roll-off of raw and HDR sources.
    if (s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR)
        img = tone(img, s.highlights / 100, s.shadows / 100, info.isRAW || info.isHDR, unit);

    // 14. Noise reduction (raw files are denoised by their decoder).
    if (stage.contains(RenderStage::detail) && !info.isRAW && s.noiseReduction > 0)
        img = noiseReduced(img, s.noiseReduction / 100 * 0.04, 0.45);

    // 15. The grade, baked into the colour cubes.
    const Image preLook = img;
    img = applyCube(preLook, cubes.full);

    // 16. A look aimed at the subject or the background.
    if (subject && s.lookTarget != LookTarget::all && s.lookID && cubes.base) {
        const Image base = applyCube(preLook, cubes.base);
        img = s.lookTarget == LookTarget::subject ? blendWithMask(img, base, *subject) : blendWithMask(base, img, *subject);
    }

    // 18. Sharpening.
    if (stage.contains(RenderStage::detail) && s.sharpening > 0)
        img = unsharpMask(img, std::max(working.longEdge() * 1.1 / 4000, 0.6), s.sharpening / 100 * 0.9);

    // 23. Range overlay: colours outside the selection turn dark grey.
    if (options.rangeCube) {
        const Image selection = applyCube(preLook, options.rangeCube);
        const Image dark = gained(saturated(img, 0), {0.22, 0.22, 0.22});
        img = blendWithMask(img, dark, selection);
    }

    // 24. Clipping display.
    if (options.clipping) img = clippingShown(img);

    // 25. Letterbox back to the uncropped frame's aspect.
    if (stage.contains(RenderStage::crop) && s.crop.letterbox)
        img = letterbox(img, double(straightened.width) / std::max(straightened.height, 1));
    return img;
}

}  // namespace k58
