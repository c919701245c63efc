/*
 * Carries photos into a merge and the merged result out to a file, with the measuring steps
 * between. Frames are decoded with a capped long edge, reduced to small copies for exposure ratios
 * and grey registration, and handed to a merge that returns a picture able to make any span of its
 * rows. Nothing is blended until the TIFF writer asks for a band, so the row function runs during
 * the write, on several threads at once. A stop request travels through the MergeRun: it is polled
 * between frames and between bands, and surfaces as MergeCancelled.
 */
#include "tools/merge.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>

#include "edit/edit_keys.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/half_lanes.h"
#include "tools/merge_internal.h"

namespace k58 {

std::string mergeTitle(MergeKind kind) { return EnumNames<MergeKind>::label[std::size_t(kind)]; }

std::string mergeSuffix(MergeKind kind) {
    switch (kind) {
    case MergeKind::hdr: return "-HDR";
    case MergeKind::panorama: return "-Pano";
    case MergeKind::focus: return "-Stack";
    }
    // Reached only by a value outside the three cases, so the suffix is never empty.
    return "-Merge";
}

// The pixels start uninitialised, so the row function has to write every float of the span it is
// given. Rounding the band count up covers a partial last band: 70 rows make three bands, the last
// being rows 64 to 70.
Image MergedPicture::render() const {
    Image out = Image::uninitialised(size);
    if (out.empty()) return out;
    float* px = out.mutableData();
    constexpr int band = 32;
    tbb::parallel_for(0, (size.height + band - 1) / band, [&](int b) {
        const int y0 = b * band, y1 = std::min(size.height, y0 + band);
        rows(y0, y1, px + std::size_t(y0) * std::size_t(size.width) * 4);
    });
    return out;
}

namespace merge_detail {

// Never enlarges: a picture already within the limit comes back at its own size, so callers must
// take their scale from the widths and not assume the long edge they asked for.
Image smallCopy(const Image& image, int longEdge) {
    if (image.extent().longEdge() <= longEdge) return image.flattened();
    return resampleLanczos(image, fitLongEdge(image.extent(), longEdge));
}

namespace {

// The processor's half conversions where it has them, the same values as the plain ones;
// none where halves are kept as floats.
detail::HalfLanes halfLanes() {
    if constexpr (sizeof(HalfSample) == sizeof(std::uint16_t)) return detail::halfLanes();
    return {};
}
// The cast holds only where a half sample is 16 bits wide; callers reach it only after finding
// that the lanes exist.
std::uint16_t* bitsOf(HalfSample* p) { return reinterpret_cast<std::uint16_t*>(p); }
const std::uint16_t* bitsOf(const HalfSample* p) { return reinterpret_cast<const std::uint16_t*>(p); }

}  // namespace

HalfPicture HalfPicture::of(const Image& image) {
    HalfPicture out;
    if (image.empty()) return out;
    const Image flat = image.flattened();
    out.w = flat.width(), out.h = flat.height();
    out.px.reset(new HalfSample[flat.extent().pixelCount() * 4]);
    const std::size_t row = std::size_t(out.w) * 4;
    const detail::HalfLanes lanes = halfLanes();
    tbb::parallel_for(0, out.h, [&](int y) {
        const float* src = flat.data() + std::size_t(y) * row;
        HalfSample* dst = out.px.get() + std::size_t(y) * row;
        // The lanes return how many values they converted and the plain loop finishes from there,
        // or does the whole row when there are none. The plain path brings each value into the
        // half range before narrowing it.
        for (std::size_t i = lanes.lanes ? lanes.toHalves(src, bitsOf(dst), row) : 0; i < row; ++i)
            dst[i] = HalfSample(detail::inHalfRange(src[i]));
    });
    return out;
}

// The caller's buffer must hold (r1 − r0) × w × 4 floats, and the range must lie within the
// picture; only an empty or reversed range is caught here.
void HalfPicture::rows(int r0, int r1, float* dst) const {
    if (r1 <= r0) return;
    const std::size_t row = std::size_t(w) * 4;
    const HalfSample* src = px.get() + std::size_t(r0) * row;
    const std::size_t n = std::size_t(r1 - r0) * row;
    const detail::HalfLanes lanes = halfLanes();
    for (std::size_t i = lanes.lanes ? lanes.fromHalves(bitsOf(src), dst, n) : 0; i < n; ++i) dst[i] = float(src[i]);
}

}  // namespace merge_detail

namespace Merge {

using merge_detail::luminance;

Floats floats(const Image& image) {
    Floats out;
    out.w = image.width();
    out.h = image.height();
    if (image.empty()) {
        out.px.assign(4, 0.0f);
        return out;
    }
    out.px = image.readBack();
    return out;
}

std::optional<GreyPicture> grey(const Image& image, double gain) {
    if (image.empty()) return std::nullopt;
    const Image flat = image.flattened();
    const float* px = flat.data();
    GreyPicture out{image.width(), image.height(), std::vector<std::uint8_t>(image.extent().pixelCount())};
    tbb::parallel_for(0, out.height, [&](int y) {
        const float* row = px + std::size_t(y) * std::size_t(out.width) * 4;
        std::uint8_t* dst = out.px.data() + std::size_t(y) * std::size_t(out.width);
        for (int x = 0; x < out.width; ++x) {
            // A NaN passes through the clamp and the curve unchanged, so the finite test below
            // turns it into black before the rounding. As an example, a gained luminance of 0.18
            // encodes to about 0.461, which is stored as 118.
            const double v = std::clamp(gain * luminance(row + std::size_t(x) * 4), 0.0, 1.0);
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            dst[x] = std::uint8_t(std::lround(std::isfinite(e) ? e * 255 : 0));
        }
    });
    return out;
}

PointF translation(const GreyPicture& moving, const GreyPicture& onto) {
    return translationalRegistration(moving, onto).value_or(PointF{});
}

double gain(const std::vector<float>& a, const std::vector<float>& b, const std::vector<bool>* mask) {
    const std::size_t n = std::min(a.size(), b.size()) / 4;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < n; ++i) {
        // A pixel beyond the end of a short mask counts as masked out.
        if (mask && (i >= mask->size() || !(*mask)[i])) continue;
        const float* pa = &a[i * 4];
        const float* pb = &b[i * 4];
        const double ya = luminance(pa), yb = luminance(pb);
        const double ma = std::max({double(pa[0]), double(pa[1]), double(pa[2])});
        const double mb = std::max({double(pb[0]), double(pb[1]), double(pb[2])});
        // The lower bounds also keep the division away from zero, and a NaN luminance fails them
        // and drops out.
        if (ya > 0.01 && ma < 0.85 && yb > 0.01 && mb < 0.85) ratios.push_back(ya / yb);
    }
    if (ratios.size() < 51) return 1;
    // Only the middle element is needed, so a partial ordering replaces a full sort. With 52
    // ratios the index is 26, the 27th smallest.
    const auto middle = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

// Works in place on sums whose fourth value is the total weight: (0.6, 0.3, 0.15, 0.5) becomes
// (1.2, 0.6, 0.3, 1). The weight is overwritten last because the three colours still divide by it.
void divide(float* rgba, std::size_t count, float threshold) {
    for (std::size_t i = 0; i < count; ++i) {
        float* p = rgba + i * 4;
        if (p[3] > threshold) {
            p[0] /= p[3], p[1] /= p[3], p[2] /= p[3];
            p[3] = 1;
        } else {
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    }
}

Image resampled(const Image& image, const Homography& toSource, Extent out, bool clampEdges) {
    const Image flat = image.flattened();
    Image result = Image::uninitialised(out);
    if (result.empty()) return result;
    float* dst = result.mutableData();
    tbb::parallel_for(0, out.height, [&](int y) {
        float* row = dst + std::size_t(y) * std::size_t(out.width) * 4;
        for (int x = 0; x < out.width; ++x) {
            // The map works on pixel centres, hence the halves: under an identity map, output
            // pixel 0 samples the source at 0.5, its own centre.
            const PointF s = toSource.apply({x + 0.5, y + 0.5});
            merge_detail::sample(flat.data(), flat.width(), flat.height(), s.x, s.y, clampEdges, row + std::size_t(x) * 4);
        }
    });
    return result;
}

Image decodeFrame(const QUrl& url, int longEdge) {
    Image image = Decoding::decode(fileOnly(url), longEdge, DecodeKey{});
    // The tolerance is a whole number of pixels: for 8000 a decode of 8080 is kept and one of 8081
    // is scaled down. Below 100 it is zero.
    if (image.extent().longEdge() > longEdge + longEdge / 100) image = Decoding::scaled(image, longEdge);
    return image;
}

std::vector<Image> decodeFrames(const std::vector<QUrl>& urls, int longEdge, const MergeRun& run, bool sideBySide) {
    std::vector<Image> frames(urls.size());
    if (sideBySide) {
        // A file's reading and unpacking keep one core busy; decoded at its own size a frame
        // needs little beside the pixels kept anyway.
        tbb::parallel_for(std::size_t(0), urls.size(), [&](std::size_t i) {
            // A stop only skips the remaining reads, leaving empty images in their slots; the
            // check after the loop then throws, so no caller receives a partly filled list.
            // Writing by index keeps the frames in the order of the URLs.
            if (!run.stop.stop_requested()) frames[i] = decodeFrame(urls[i], longEdge);
        });
        run.check();
        return frames;
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        run.check();
        frames[i] = decodeFrame(urls[i], longEdge);
    }
    return frames;
}

void writeLinearTIFF(const Image& image, const std::filesystem::path& to, bool replace) {
    const Image flat = image.flattened();
    // The row callback refers to the flattened copy, which therefore has to live until the write
    // returns.
    ImageRows rows{flat.extent(), 64, [&flat](int y0, int y1, float* dst) {
                       std::copy_n(flat.data() + std::size_t(y0) * std::size_t(flat.width()) * 4,
                                   std::size_t(y1 - y0) * std::size_t(flat.width()) * 4, dst);
                       return true;
                   }};
    writeLinearHalfTiff(rows, to, replace);
}

void writeLinearTIFF(const MergedPicture& picture, const std::filesystem::path& to, const MergeRun& run, double from,
                     bool replace, const Metadata& metadata) {
    const int h = picture.size.height;
    // Bands of about 16 rows for each worker, made in parallel, then encoded in order.
    constexpr int band = 128;
    ImageRows rows{picture.size, band, [&](int y0, int y1, float* dst) {
                       // Returning false is how the callback ends the write early; the false
                       // result of the writer is then turned into MergeCancelled below.
                       if (run.stop.stop_requested()) return false;
                       constexpr int slice = 8;
                       tbb::parallel_for(y0, y1, slice, [&](int y) {
                           // The last slice is cut at the band's end, as the height need not be a
                           // multiple of 8. Slices write separate rows of the band's buffer, so
                           // they need no lock.
                           const int e = std::min(y1, y + slice);
                           picture.rows(y, e, dst + std::size_t(y - y0) * std::size_t(picture.size.width) * 4);
                       });
                       // The factor 0.999 holds progress below 1 until the file is finished.
                       // Starting from 0.75 with 1000 rows, the first band of 128 reports about
                       // 0.782.
                       run.report(from + (1 - from) * 0.999 * double(y1) / double(std::max(1, h)));
                       return true;
                   }};
    LinearTiffOptions options;
    options.alpha = !picture.opaque;
    options.metadata = metadata;
    if (!writeLinearHalfTiff(rows, to, replace, options)) throw MergeCancelled();
    run.report(1);
}

Metadata mergedMetadata(const std::vector<QUrl>& urls) {
    if (urls.empty()) return {};
    Metadata md = readMetadata(pathOfUrl(urls.front()));
    // The merged picture is a new one made by this program, from the first photo's moment.
    if (!md.empty()) md.setText("Exif.Image.Software", "K-58");
    return md;
}

std::filesystem::path output(const std::vector<QUrl>& targets, MergeKind kind) {
    const std::filesystem::path first = pathOfUrl(targets.front());
    const std::filesystem::path folder = first.parent_path();
    const std::string base = first.stem().string() + mergeSuffix(kind);
    std::error_code ec;
    std::filesystem::path candidate = folder / (base + ".tif");
    // A link whose target is gone does not count as existing, so links are tested separately and
    // their names are passed over too. For IMG_1.jpg and an HDR merge the names tried are
    // IMG_1-HDR.tif, then IMG_1-HDR-2.tif. The name is not reserved, so another file may still
    // take it before the write.
    for (int i = 2; std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++i)
        candidate = folder / (base + "-" + std::to_string(i) + ".tif");
    return candidate;
}

}  // namespace Merge
}  // namespace k58
