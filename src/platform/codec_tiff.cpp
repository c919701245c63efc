#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <tiffio.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "platform/cmyk_rows.h"
#include "platform/codec_internal.h"
#include "platform/half_lanes.h"
#include "platform/log.h"
#include "platform/memory_budget.h"

namespace k58::detail {

namespace {
constexpr std::uint32_t halfRowsPerStrip = 16;
}  // namespace

// A half-precision sample. Compilers without a half type on this target (clang before 15, as
// the fuzz build uses) get the same conversions in software.
#if defined(__FLT16_MAX__)
using Half = _Float16;
#else
struct Half {
    std::uint16_t bits = 0;
    Half() = default;
    explicit Half(float f) : bits(fromFloat(f)) {}
    explicit operator float() const {
        const std::uint32_t sign = std::uint32_t(bits & 0x8000u) << 16, exponent = (bits >> 10) & 0x1Fu,
                            mantissa = bits & 0x3FFu;
        if (exponent == 0) {
            const float v = std::ldexp(float(mantissa), -24);
            return sign ? -v : v;
        }
        const std::uint32_t x = exponent == 31 ? (sign | 0x7F800000u | mantissa << 13)
                                               : (sign | (exponent + 112) << 23 | mantissa << 13);
        float f;
        std::memcpy(&f, &x, 4);
        return f;
    }
    // Rounded to the nearest, ties to even, as the hardware conversion does.
    static std::uint16_t fromFloat(float f) {
        std::uint32_t x;
        std::memcpy(&x, &f, 4);
        const std::uint32_t sign = (x >> 16) & 0x8000u;
        x &= 0x7FFFFFFFu;
        if (x >= 0x7F800000u) return std::uint16_t(sign | (x > 0x7F800000u ? 0x7E00u : 0x7C00u));
        if (x >= 0x477FF000u) return std::uint16_t(sign | 0x7C00u);  // 65520 and up round to infinity
        if (x < 0x38800000u) {                                         // below the smallest normal half
            float a;
            std::memcpy(&a, &x, 4);
            return std::uint16_t(sign | std::uint32_t(std::nearbyint(a * 16777216.0f)));
        }
        x += 0xC8000FFFu + ((x >> 13) & 1u);  // the exponent rebiased and the mantissa rounded
        return std::uint16_t(sign | x >> 13);
    }
};
#endif

namespace {

void logTiff(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    debugLine(std::string("libtiff: ") + (module ? std::string(module) + ": " : std::string()) + text);
}

void quietTiff() {
    // libtiff reports through process-wide handlers; damaged files become our error.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(logTiff);
        TIFFSetWarningHandler(logTiff);
    });
}

struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// Opens for reading with no single allocation inside libtiff beyond the memory budget.
Tiff openForReading(const std::filesystem::path& path) {
    quietTiff();
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        tmsize_t(std::min<std::uint64_t>(memoryBudget(), std::uint64_t(INT64_MAX))));
    Tiff tif(TIFFOpenExt(path.c_str(), "r", options.get()));
    if (!tif) return tif;
    // Scanners and some programs put a reduced copy first and the photo after it: read the
    // first directory that is not a reduced copy, or the first one when all are.
    auto reduced = [&] {
        std::uint32_t kind = 0;
        return TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &kind) && (kind & FILETYPE_REDUCEDIMAGE) != 0;
    };
    if (reduced()) {
        constexpr int kMostDirectories = 64;
        bool found = false;
        for (int i = 0; i < kMostDirectories && !found && TIFFReadDirectory(tif.get()); ++i) found = !reduced();
        if (!found && !TIFFSetDirectory(tif.get(), 0)) return nullptr;
    }
    return tif;
}

// `alpha`: whether the sample after the colour is transparency.
template <typename T>
void spreadToRGBA(const T* src, T* dst, std::size_t count, int spp, bool greyscale, bool alpha, T opaque) {
    for (std::size_t i = 0; i < count; ++i) {
        const T* s = src + i * spp;
        T* d = dst + i * 4;
        if (greyscale) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = alpha && spp >= 2 ? s[1] : opaque;
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = alpha && spp >= 4 ? s[3] : opaque;
        }
    }
}

template <typename T>
void unpremultiply(T* px, std::size_t count, T opaque) {
    for (std::size_t i = 0; i < count; ++i) {
        T* p = px + i * 4;
        if (p[3] == 0 || p[3] == opaque) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = T(std::min<unsigned long>(opaque, (unsigned long)p[c] * opaque / p[3]));
    }
}

// How a TIFF stores L*a*b*: TIFF's own CIELab (a and b signed), ICC's (a and b offset by
// half the range), or floats as they are (libvips writes those).
enum class LabCoding : std::uint8_t { none, cie, icc };

// The white a file's L*a*b* is relative to where it names one other than D50 in its
// WhitePoint tag (ImageMagick names D65's): that white's XYZ and the matrix from XYZ relative to
// it to linear sRGB, adapted to D65 by Bradford.
struct LabWhite {
    float white[3];
    float toRgb[9];
};

std::optional<LabWhite> namedLabWhite(TIFF* tif) {
    float* xy = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_WHITEPOINT, &xy) || !xy) return std::nullopt;
    const double x = xy[0], y = xy[1];
    if (!(x > 0.05 && x < 0.6 && y > 0.05 && y < 0.6 && x + y < 1)) return std::nullopt;  // no white of light
    const double d50x = 0.96422 / (0.96422 + 1 + 0.82521), d50y = 1 / (0.96422 + 1 + 0.82521);
    if (std::abs(x - d50x) < 2e-4 && std::abs(y - d50y) < 2e-4) return std::nullopt;
    const double w[3] = {x / y, 1, (1 - x - y) / y}, d65[3] = {0.95047, 1, 1.08883};
    const double b[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const double bi[9] = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.0492912,
                          -0.0085287, 0.0400428, 0.9684867};
    const double rgb[9] = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                           0.0415560, 0.0556434, -0.2040259, 1.0572252};
    double gain[3];
    for (int i = 0; i < 3; ++i)
        gain[i] = (b[3 * i] * d65[0] + b[3 * i + 1] * d65[1] + b[3 * i + 2] * d65[2]) /
                  (b[3 * i] * w[0] + b[3 * i + 1] * w[1] + b[3 * i + 2] * w[2]);
    double adapt[9];  // bi · diag(gain) · b
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += bi[3 * r + k] * gain[k] * b[3 * k + c];
            adapt[3 * r + c] = sum;
        }
    LabWhite out{};
    for (int i = 0; i < 3; ++i) out.white[i] = float(w[i]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += rgb[3 * r + k] * adapt[3 * k + c];
            out.toRgb[3 * r + c] = float(sum);
        }
    return out;
}

// One row of stored L*a*b* samples (relative to the white the file names, else D50, the white
// Adobe's TIFF notes give a file that names none, as libtiff takes it too), already spread to
// four floats a pixel but not yet scaled, made linear sRGB: XYZ adapted to D65 by Bradford, as
// an ICC conversion does. `full` is the largest stored whole number (255, 65535), 0 for floats.
void labToLinearRGB(float* px, std::size_t count, LabCoding coding, float full, bool associated,
                    const LabWhite* named) {
    const float half = full > 255 ? 32768.0f : 128.0f, unit = full > 255 ? 256.0f : 1.0f;
    const auto ab = [&](float v) {
        if (full == 0) return v;
        if (coding == LabCoding::icc) return v / unit - 128.0f;
        return (v >= half ? v - 2 * half : v) / unit;
    };
    const auto finv = [](float t) {
        constexpr float e = 6.0f / 29;
        return t > e ? t * t * t : 3 * e * e * (t - 4.0f / 29);
    };
    for (std::size_t i = 0; i < count; ++i) {
        float* p = px + i * 4;
        float alpha = full == 0 ? p[3] : p[3] / full;
        float L = full == 0 ? p[0] : p[0] * 100 / full, a = ab(p[1]), b = ab(p[2]);
        if (associated && alpha > 0 && alpha < 1) L /= alpha, a /= alpha, b /= alpha;
        const float fy = (L + 16) / 116;
        if (named) {
            const float x = named->white[0] * finv(fy + a / 500), y = finv(fy), z = named->white[2] * finv(fy - b / 200);
            const float* m = named->toRgb;
            p[0] = m[0] * x + m[1] * y + m[2] * z;
            p[1] = m[3] * x + m[4] * y + m[5] * z;
            p[2] = m[6] * x + m[7] * y + m[8] * z;
            p[3] = alpha;
            continue;
        }
        const float x = 0.96422f * finv(fy + a / 500), y = finv(fy), z = 0.82521f * finv(fy - b / 200);
        p[0] = 3.1338561f * x - 1.6168667f * y - 0.4906146f * z;
        p[1] = -0.9787684f * x + 1.9161415f * y + 0.0334540f * z;
        p[2] = 0.0719453f * x - 0.2289914f * y + 1.4052427f * z;
        p[3] = alpha;
    }
}

void unpremultiply(float* px, std::size_t count, float) {
    for (std::size_t i = 0; i < count; ++i) {
        float* p = px + i * 4;
        if (p[3] > 0)
            for (int c = 0; c < 3; ++c) p[c] /= p[3];
    }
}

// A tile wider or taller than the image needs (beyond the usual sizes writers pick for
// small images) holds nothing but padding: a hostile header, not a photo.
constexpr std::uint32_t kLargestUsualTile = 4096;

bool plausibleTile(std::uint32_t tile, std::uint32_t side) {
    return tile > 0 && tile <= std::max<std::uint64_t>((std::uint64_t(side) + 15) / 16 * 16, kLargestUsualTile);
}

// Whether the strips or tiles present could decode into the image: together they hold at
// most the file (each at most what is left after its start, and sharing bytes makes no
// more of them), and a codec makes at most so many bytes of one (deflate 1032 of a byte,
// LZW 4096 of a 12-bit code, PackBits 128 of two).
bool fileCanHoldCodecTiff(TIFF* tif, std::uint64_t fileBytes, std::uint32_t height, bool planes, int spp) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    std::uint64_t ratio = 0;
    switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;
    case COMPRESSION_LZW: ratio = 2731; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = 1033; break;
    default: return true;  // no such bound known
    }
    const bool tiled = TIFFIsTiled(tif);
    uint64_t* counts = nullptr;
    uint64_t* offsets = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) || !offsets)
        return false;
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // Tiles are stored whole, padding and all; strips hold the rows there are.
    using Wide = unsigned __int128;  // no product here can overflow it
    const Wide needed = tiled ? Wide(TIFFTileSize64(tif)) * pieces : Wide(TIFFVStripSize64(tif, height)) * (planes ? spp : 1);
    Wide present = 0;
    for (std::uint32_t i = 0; i < pieces; ++i)
        present += offsets[i] < fileBytes ? std::min(counts[i], fileBytes - offsets[i]) : 0;
    return needed <= std::min(present, Wide(fileBytes)) * ratio + 65536;
}

struct Layout {
    Extent size;
    int spp = 1;
    bool grey = false;
    bool planes = false;  // each sample in a plane of its own, in strips
    bool alpha = true;
    bool associated = false;
    LabCoding lab = LabCoding::none;
    std::optional<LabWhite> labWhite;
    const CmykRows* cmyk = nullptr;
    int orientation = 1;
    std::optional<int> maxLongEdge;
};

// The rows a strip of this picture holds when its strips are worth decoding side by side (a
// large picture in plain strips of whole rows, each but the last full); 0 to read it row by row.
std::uint32_t sideBySideStrips(TIFF* tif, std::uint32_t w, std::uint32_t h, std::size_t pixelBytes) {
    if (TIFFIsTiled(tif) || std::uint64_t(w) * h < (std::uint64_t(1) << 20) || h < 64) return 0;
    std::uint32_t rowsPerStrip = 0;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0) return 0;
    rowsPerStrip = std::min(rowsPerStrip, h);
    if (TIFFNumberOfStrips(tif) != (h + rowsPerStrip - 1) / rowsPerStrip) return 0;
    const std::uint64_t stripBytes = std::uint64_t(rowsPerStrip) * w * pixelBytes;
    // A picture in a few long strips gains little, and each strip would be held whole.
    if (TIFFStripSize64(tif) != stripBytes || stripBytes > (std::uint64_t(4) << 20) || TIFFNumberOfStrips(tif) < 8)
        return 0;
    return rowsPerStrip;
}

// Decodes the strips of an open picture on the cores, each worker through a handle of its own
// on the file, and hands their rows to `put` in order (`count` rows of w × pixelBytes bytes) on
// one thread at a time. False when a strip does not decode whole or the file changed meanwhile.
bool readStripsSideBySide(const std::filesystem::path& path, TIFF* tif, std::uint32_t w, std::uint32_t h,
                          std::size_t pixelBytes, std::uint32_t rowsPerStrip,
                          const std::function<void(const std::uint8_t* rows, int count)>& put) {
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    // Runs of strips of about a megabyte, a few a core in flight.
    const std::size_t rowBytes = std::size_t(w) * pixelBytes;
    const std::uint32_t perRun =
        std::max<std::uint32_t>(1, std::uint32_t((std::size_t(1) << 20) / (rowBytes * rowsPerStrip)));
    const std::uint64_t stripBytes = std::uint64_t(rowsPerStrip) * rowBytes;
    tbb::enumerable_thread_specific<Tiff> handles([&path] { return openForReading(path); });
    struct Run {
        std::uint32_t first = 0, count = 0;
        std::vector<std::uint8_t> rows;
        bool ok = true;
    };
    std::uint32_t next = 0;
    std::atomic<bool> ok{true};
    tbb::parallel_pipeline(
        std::size_t(std::max(2, tbb::this_task_arena::max_concurrency())) + 1,
        tbb::make_filter<void, Run>(tbb::filter_mode::serial_in_order,
                                    [&](tbb::flow_control& fc) {
                                        Run run;
                                        if (next >= strips || !ok) {
                                            fc.stop();
                                            return run;
                                        }
                                        run.first = next;
                                        run.count = std::min(perRun, strips - next);
                                        next += run.count;
                                        return run;
                                    }) &
            tbb::make_filter<Run, Run>(tbb::filter_mode::parallel,
                                       [&](Run run) {
                                           TIFF* own = handles.local().get();
                                           uint32_t ow = 0, oh = 0;
                                           if (!own || !TIFFGetField(own, TIFFTAG_IMAGEWIDTH, &ow) ||
                                               !TIFFGetField(own, TIFFTAG_IMAGELENGTH, &oh) || ow != w || oh != h ||
                                               TIFFNumberOfStrips(own) != strips ||
                                               TIFFStripSize64(own) != stripBytes) {
                                               run.ok = false;
                                               return run;
                                           }
                                           const std::uint32_t firstRow = run.first * rowsPerStrip;
                                           const std::uint32_t rows =
                                               std::min(h, (run.first + run.count) * rowsPerStrip) - firstRow;
                                           run.rows.resize(std::size_t(rows) * rowBytes);
                                           for (std::uint32_t i = 0; i < run.count && run.ok; ++i) {
                                               const std::uint32_t s = run.first + i;
                                               const std::uint32_t a = s * rowsPerStrip - firstRow;
                                               const std::uint32_t n = std::min(rowsPerStrip, h - s * rowsPerStrip);
                                               const tmsize_t want = tmsize_t(std::size_t(n) * rowBytes);
                                               run.ok = TIFFReadEncodedStrip(own, s, run.rows.data() + std::size_t(a) * rowBytes,
                                                                             want) == want;
                                           }
                                           return run;
                                       }) &
            tbb::make_filter<Run, void>(tbb::filter_mode::serial_in_order, [&](const Run& run) {
                if (!ok || run.count == 0) return;
                if (!run.ok) {
                    ok = false;
                    return;
                }
                put(run.rows.data(), int(run.rows.size() / rowBytes));
            }));
    return ok && next >= strips;
}

// Reads contiguous 8- or 16-bit or float samples (strips or tiles) a row at a time into
// the working space, a band of tiles held at once. Empty when the file's data do not make
// the image.
// S is the stored sample type, T the type the rows are handed on in (half floats go on as floats).
template <typename T, typename S = T>
Image readContiguous(TIFF* tif, const Layout& layout, int factor, SampleDepth depth, std::vector<std::uint8_t> icc,
                     const std::filesystem::path& path, T opaque) {
    const std::uint32_t w = std::uint32_t(layout.size.width), h = std::uint32_t(layout.size.height);
    const int spp = layout.spp;
    const Extent result = shrunkSize(layout.size, factor);
    // Rows stored upright are reduced as they come.
    const std::optional<int> upright = layout.orientation == 1 ? layout.maxLongEdge : std::nullopt;
    std::optional<RowSink> sink;
    std::vector<T> widened;
    auto put = [&](const S* stored) {
        const T* samples = nullptr;
        if constexpr (std::is_same_v<S, T>) {
            samples = stored;
        } else {
            widened.resize(std::size_t(w) * spp);
            for (std::size_t i = 0; i < widened.size(); ++i) {
                if constexpr (std::is_same_v<S, std::uint32_t>)
                    widened[i] = T((std::uint64_t(stored[i]) + 32768) / 65537);  // 2^32 - 1 over 2^16 - 1
                else
                    widened[i] = T(stored[i]);
            }
            samples = widened.data();
        }
        T* row = static_cast<T*>(sink->next());
        if constexpr (!std::is_same_v<T, float>) {
            if (layout.cmyk) return layout.cmyk->toRgba(samples, row);
        }
        spreadToRGBA<T>(samples, row, w, spp, layout.grey, layout.alpha, opaque);
        if constexpr (std::is_same_v<T, float>) {
            if (layout.lab != LabCoding::none) {
                const float full = std::is_same_v<S, std::uint8_t> ? 255.0f : std::is_same_v<S, std::uint16_t> ? 65535.0f : 0.0f;
                return labToLinearRGB(row, w, layout.lab, full, layout.associated,
                                      layout.labWhite ? &*layout.labWhite : nullptr);
            }
        }
        if (layout.associated) unpremultiply(row, w, opaque);
    };
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        if (!plausibleTile(tw, w) || !plausibleTile(th, h)) return Image();
        const std::size_t tileSamples = std::size_t(tw) * th * spp;
        if (TIFFTileSize64(tif) != std::uint64_t(tileSamples) * sizeof(S)) return Image();
        const std::size_t bandSamples = std::size_t(w) * th * spp;
        checkDecodeMemory(path, (tileSamples + bandSamples) * sizeof(S), result);
        std::vector<S> tile(tileSamples), band(bandSamples);
        sink.emplace(layout.size, layout.size, factor, depth, std::move(icc), upright);
        for (uint32_t ty = 0; ty < h; ty += th) {
            const uint32_t ch = std::min<uint32_t>(th, h - ty);
            for (uint32_t tx = 0; tx < w; tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return Image();
                const uint32_t cw = std::min<uint32_t>(tw, w - tx);
                for (uint32_t y = 0; y < ch; ++y)
                    std::copy_n(tile.data() + std::size_t(y) * tw * spp, std::size_t(cw) * spp,
                                band.data() + (std::size_t(y) * w + tx) * spp);
            }
            for (uint32_t y = 0; y < ch; ++y) put(band.data() + std::size_t(y) * w * spp);
        }
        return sink->finish(layout.orientation, layout.maxLongEdge);
    }
    if (layout.planes) {
        // A strip of each plane at a time, its rows interleaved: reading a row of one plane
        // after another's would decode a compressed strip again from its start each time.
        std::uint32_t rowsPerStrip = 0;
        if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0) return Image();
        rowsPerStrip = std::min(rowsPerStrip, h);
        const std::uint32_t perPlane = (h + rowsPerStrip - 1) / rowsPerStrip;
        if (TIFFNumberOfStrips(tif) != perPlane * std::uint32_t(spp)) return Image();
        const std::size_t planeSamples = std::size_t(rowsPerStrip) * w;
        checkDecodeMemory(path, (planeSamples + w) * spp * sizeof(S), result);
        std::vector<S> strips(planeSamples * spp), line(std::size_t(w) * spp);
        sink.emplace(layout.size, layout.size, factor, depth, std::move(icc), upright);
        for (std::uint32_t i = 0; i < perPlane; ++i) {
            const std::uint32_t rows = std::min(rowsPerStrip, h - i * rowsPerStrip);
            const tmsize_t bytes = tmsize_t(std::size_t(rows) * w * sizeof(S));
            for (int s = 0; s < spp; ++s)
                if (TIFFReadEncodedStrip(tif, std::uint32_t(s) * perPlane + i, strips.data() + planeSamples * s, bytes) !=
                    bytes)
                    return Image();
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (int s = 0; s < spp; ++s) {
                    const S* from = strips.data() + planeSamples * s + std::size_t(r) * w;
                    for (std::uint32_t x = 0; x < w; ++x) line[std::size_t(x) * spp + s] = from[x];
                }
                put(line.data());
            }
        }
        return sink->finish(layout.orientation, layout.maxLongEdge);
    }
    if (TIFFScanlineSize64(tif) != std::uint64_t(w) * spp * sizeof(S)) return Image();
    checkDecodeMemory(path, std::uint64_t(w) * spp * sizeof(S), result);
    if (const std::uint32_t rowsPerStrip = sideBySideStrips(tif, w, h, spp * sizeof(S))) {
        sink.emplace(layout.size, layout.size, factor, depth, std::move(icc), upright);
        const bool whole = readStripsSideBySide(path, tif, w, h, spp * sizeof(S), rowsPerStrip, [&](const std::uint8_t* rows, int count) {
            for (int r = 0; r < count; ++r) put(reinterpret_cast<const S*>(rows) + std::size_t(r) * w * spp);
        });
        return whole ? sink->finish(layout.orientation, layout.maxLongEdge) : Image();
    }
    std::vector<S> line(std::size_t(w) * spp);
    sink.emplace(layout.size, layout.size, factor, depth, std::move(icc), upright);
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return Image();
        put(line.data());
    }
    return sink->finish(layout.orientation, layout.maxLongEdge);
}

}  // namespace

Image decodeTiff(const std::filesystem::path& path, std::optional<int> maxLongEdge) {
    Tiff tif = openForReading(path);
    if (!tif) throwCannotOpen(path);
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
             format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) throwCannotOpen(path);
    checkDecodeSize(path, w, h);
    if (!fileCanHoldCodecTiff(tif.get(), fileSizeOf(path), h, planar == PLANARCONFIG_SEPARATE, spp)) throwCannotOpen(path);

    Layout layout;
    layout.size = {int(w), int(h)};
    layout.spp = spp;
    layout.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    layout.maxLongEdge = maxLongEdge;
    std::vector<std::uint8_t> icc;
    uint32_t iccSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &profile) && profile)
        icc.assign(static_cast<std::uint8_t*>(profile), static_cast<std::uint8_t*>(profile) + iccSize);
    if (photometric != PHOTOMETRIC_MINISBLACK && isGreyProfile(icc)) icc.clear();
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
    const bool extraNamed =
        TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 && extraTypes;
    if (extraNamed) extra = extraTypes[0];
    layout.associated = extra == EXTRASAMPLE_ASSOCALPHA;
    // A sample the file says is unspecified is no transparency: a film scanner's infrared
    // channel (dust shows dark in it) or a saved selection. A fourth sample left unnamed
    // (the tag missing) is taken for alpha, as most readers take it.
    layout.alpha = !(extraNamed && extra == EXTRASAMPLE_UNSPECIFIED);

    layout.grey = photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4);
    const int factor = shrinkFactor(layout.size, maxLongEdge);
    const Extent result = shrunkSize(layout.size, factor);
    // L*a*b* is read here, not by libtiff's RGBA reader, whose conversion is a rough one
    // (its own display white and gamma) and takes no floats; the profile, if any, describes
    // the Lab space itself.
    if ((photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB) && (spp == 3 || spp == 4) &&
        planar == PLANARCONFIG_CONTIG) {
        layout.lab = photometric == PHOTOMETRIC_ICCLAB ? LabCoding::icc : LabCoding::cie;
        layout.labWhite = namedLabWhite(tif.get());
        const bool whole = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
        if (whole && bps == 8)
            return readContiguous<float, std::uint8_t>(tif.get(), layout, factor, SampleDepth::floating, {}, path, 255.0f);
        if (whole && bps == 16)
            return readContiguous<float, std::uint16_t>(tif.get(), layout, factor, SampleDepth::floating, {}, path,
                                                        65535.0f);
        if (format == SAMPLEFORMAT_IEEEFP && bps == 32)
            return readContiguous<float>(tif.get(), layout, factor, SampleDepth::floating, {}, path, 1.0f);
        layout.lab = LabCoding::none;
    }
    // Photoshop's "per channel" order and ImageMagick's plane interlace keep each sample in a
    // plane of its own; in strips they read here at their own depth.
    layout.planes = planar == PLANARCONFIG_SEPARATE && spp > 1 && !TIFFIsTiled(tif.get());
    if ((layout.grey || rgb) && (planar == PLANARCONFIG_CONTIG || spp == 1 || layout.planes) &&
        ((format == SAMPLEFORMAT_UINT && (bps == 8 || bps == 16 || bps == 32)) ||
         (format == SAMPLEFORMAT_IEEEFP && (bps == 16 || bps == 32)))) {
        if (format == SAMPLEFORMAT_IEEEFP && bps == 16)
            return readContiguous<float, Half>(tif.get(), layout, factor, SampleDepth::floating, std::move(icc),
                                                   path, 1.0f);
        if (format == SAMPLEFORMAT_IEEEFP)
            return readContiguous<float>(tif.get(), layout, factor, SampleDepth::floating, std::move(icc), path, 1.0f);
        if (bps == 8)
            return readContiguous<std::uint8_t>(tif.get(), layout, factor, SampleDepth::eight, std::move(icc), path,
                                                0xFF);
        // Stacking programs write 32-bit whole numbers; 16 bits hold what a photo needs of them.
        if (bps == 32)
            return readContiguous<std::uint16_t, std::uint32_t>(tif.get(), layout, factor, SampleDepth::sixteen,
                                                                std::move(icc), path, 0xFFFF);
        return readContiguous<std::uint16_t>(tif.get(), layout, factor, SampleDepth::sixteen, std::move(icc), path,
                                             0xFFFF);
    }
    // Press files' inks go through their embedded profile, as a CMYK JPEG's do: libtiff's RGBA
    // reader knows no profiles. TIFF stores plain inks (0 is none).
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkSet);
    if (photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && planar == PLANARCONFIG_CONTIG &&
        format == SAMPLEFORMAT_UINT && (bps == 8 || bps == 16) &&
        (spp == 4 || (spp == 5 && extra == EXTRASAMPLE_UNASSALPHA))) {
        const CmykRows inks(icc, false, int(w), bps, spp);
        layout.cmyk = &inks;
        if (bps == 8)
            return readContiguous<std::uint8_t>(tif.get(), layout, factor, SampleDepth::eight, inks.profile(), path, 0xFF);
        return readContiguous<std::uint16_t>(tif.get(), layout, factor, SampleDepth::sixteen, inks.profile(), path, 0xFFFF);
    }
    // Any other layout libtiff can turn into 8-bit RGBA (palette, YCbCr, planes, other inks),
    // whole: 4 bytes a pixel besides the rows.
    if (photometric == PHOTOMETRIC_SEPARATED) icc.clear();
    const std::size_t count = layout.size.pixelCount();
    checkDecodeMemory(path, std::uint64_t(count) * 4, result);
    std::vector<uint32_t> raster(count);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) throwCannotOpen(path);
    tif.reset();
    RowSink sink(layout.size, layout.size, factor, SampleDepth::eight, std::move(icc));
    for (uint32_t y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(sink.next());
        const uint32_t* src = raster.data() + std::size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            row[x * 4 + 0] = std::uint8_t(TIFFGetR(src[x]));
            row[x * 4 + 1] = std::uint8_t(TIFFGetG(src[x]));
            row[x * 4 + 2] = std::uint8_t(TIFFGetB(src[x]));
            row[x * 4 + 3] = layout.alpha ? std::uint8_t(TIFFGetA(src[x])) : std::uint8_t(0xFF);
        }
    }
    // libtiff has already turned the raster to the top-left origin.
    return sink.finish(1, maxLongEdge);
}

std::optional<ImageFileInfo> tiffInfo(const std::filesystem::path& path) {
    Tiff tif = openForReading(path);
    if (!tif) return std::nullopt;
    uint32_t w = 0, h = 0;
    uint16_t orientation = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    ImageFileInfo info{ImageFormat::tiff, {int(w), int(h)}, orientation >= 1 && orientation <= 8 ? orientation : 1,
                       format == SAMPLEFORMAT_IEEEFP, {}};
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        info.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
    return info;
}

namespace {

// A TIFF held in memory, for coding a run of strips apart from the file they go into.
struct MemoryTiff {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;

    static tsize_t read(thandle_t h, tdata_t buf, tsize_t n) {
        auto& m = *static_cast<MemoryTiff*>(h);
        const std::size_t k = std::min(std::size_t(n), m.bytes.size() - std::min(m.at, m.bytes.size()));
        std::memcpy(buf, m.bytes.data() + m.at, k);
        m.at += k;
        return tsize_t(k);
    }
    static tsize_t write(thandle_t h, tdata_t buf, tsize_t n) {
        auto& m = *static_cast<MemoryTiff*>(h);
        if (m.at + std::size_t(n) > m.bytes.size()) m.bytes.resize(m.at + std::size_t(n));
        std::memcpy(m.bytes.data() + m.at, buf, std::size_t(n));
        m.at += std::size_t(n);
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence) {
        auto& m = *static_cast<MemoryTiff*>(h);
        const std::size_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? m.bytes.size() : 0;
        m.at = base + std::size_t(off);
        return toff_t(m.at);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(static_cast<MemoryTiff*>(h)->bytes.size()); }
    static int map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void unmap(thandle_t, tdata_t, toff_t) {}
};

// The coded bytes of each of a memory TIFF's strips; none when one lies outside it.
std::vector<std::vector<std::uint8_t>> stripBytes(TIFF* tif, const MemoryTiff& memory, std::uint32_t strips) {
    std::vector<std::vector<std::uint8_t>> out(strips);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const uint64_t offset = TIFFGetStrileOffset(tif, s), count = TIFFGetStrileByteCount(tif, s);
        if (offset + count > memory.bytes.size()) return {};
        out[s].assign(memory.bytes.begin() + std::ptrdiff_t(offset), memory.bytes.begin() + std::ptrdiff_t(offset + count));
    }
    return out;
}

// The tags that decide how a 16-bit RGB(A) picture's strips are coded.
void setStripLayout(TIFF* tif, int w, int h, int spp, std::uint32_t rowsPerStrip) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // LZW rather than Deflate: baseline readers and validators know only the former.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (spp == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
}

// Rows [y0, y1) of the picture, RGBA 16-bit samples, into `dst`; called from several threads.
using SixteenBitRows = std::function<void(int y0, int y1, std::uint16_t* dst)>;

// The coded strips of rows [y0, y1) (whole strips), coded by libtiff in a TIFF of their own:
// each strip's code starts afresh and the predictor works within a row, so they are the very
// bytes the file's own coder makes. Empty when coding fails.
std::vector<std::vector<std::uint8_t>> codedStrips(int w, int spp, std::uint32_t rowsPerStrip, int y0, int y1,
                                                   const SixteenBitRows& source) {
    MemoryTiff memory;
    Tiff tif(TIFFClientOpen("strips", "w", &memory, MemoryTiff::read, MemoryTiff::write, MemoryTiff::seek,
                            MemoryTiff::close, MemoryTiff::size, MemoryTiff::map, MemoryTiff::unmap));
    if (!tif) return {};
    setStripLayout(tif.get(), w, y1 - y0, spp, rowsPerStrip);
    std::vector<std::uint16_t> rows(std::size_t(w) * 4 * rowsPerStrip);
    const std::uint32_t strips = (std::uint32_t(y1 - y0) + rowsPerStrip - 1) / rowsPerStrip;
    for (std::uint32_t s = 0; s < strips; ++s) {
        const int a = y0 + int(s * rowsPerStrip), b = std::min(y1, a + int(rowsPerStrip));
        source(a, b, rows.data());
        const std::size_t samples = std::size_t(b - a) * std::size_t(w);
        if (spp == 3)  // RGBA to RGB in place, front to back
            for (std::size_t i = 0; i < samples; ++i)
                for (std::size_t c = 0; c < 3; ++c) rows[i * 3 + c] = rows[i * 4 + c];
        const tmsize_t n = tmsize_t(samples * std::size_t(spp) * sizeof(std::uint16_t));
        if (TIFFWriteEncodedStrip(tif.get(), s, rows.data(), n) < 0) return {};
    }
    return stripBytes(tif.get(), memory, strips);
}

// A 16-bit RGB TIFF (RGBA with alpha) of the rows `source` gives.
bool encodeSixteenBitTiff(Extent size, bool hasAlpha, const std::vector<std::uint8_t>* icc,
                          const Resolution& resolution, const SixteenBitRows& source,
                          const std::filesystem::path& path) {
    quietTiff();
    Tiff tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) return false;
    const int w = size.width, h = size.height;
    const int spp = hasAlpha ? 4 : 3;
    setStripLayout(tif.get(), w, h, spp, 1);
    const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(tif.get(), 0);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, float(resolution.x));
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, float(resolution.y));
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, uint16_t(resolution.unit));
    if (icc && !icc->empty()) TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, uint32_t(icc->size()), icc->data());
    // Runs of strips are coded on every core and written in order, with a few runs a core in
    // flight, so the coded bytes waiting to be written stay a small share of the picture.
    const std::uint32_t strips = (std::uint32_t(h) + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t perRun =
        std::max<std::uint32_t>(1, (1u << 18) / std::max<std::uint32_t>(1, rowsPerStrip * std::uint32_t(w)));
    const std::uint32_t runs = (strips + perRun - 1) / perRun;
    struct Run {
        std::uint32_t index = 0;
        std::vector<std::vector<std::uint8_t>> strips;
    };
    std::uint32_t next = 0;
    bool ok = true;
    tbb::parallel_pipeline(
        std::size_t(std::max(1, tbb::this_task_arena::max_concurrency())) * 2,
        tbb::make_filter<void, Run>(tbb::filter_mode::serial_in_order,
                                    [&](tbb::flow_control& fc) {
                                        if (next >= runs) fc.stop();
                                        return Run{next++, {}};
                                    }) &
            tbb::make_filter<Run, Run>(tbb::filter_mode::parallel,
                                       [&](Run run) {
                                           const int y0 = int(run.index * perRun * rowsPerStrip);
                                           const int y1 = std::min(h, int((run.index + 1) * perRun * rowsPerStrip));
                                           run.strips = codedStrips(w, spp, rowsPerStrip, y0, y1, source);
                                           return run;
                                       }) &
            tbb::make_filter<Run, void>(tbb::filter_mode::serial_in_order, [&](const Run& run) {
                if (!ok || run.strips.empty()) {
                    ok = false;
                    return;
                }
                for (std::size_t i = 0; i < run.strips.size(); ++i) {
                    const auto& bytes = run.strips[i];
                    if (TIFFWriteRawStrip(tif.get(), run.index * perRun + std::uint32_t(i),
                                          const_cast<std::uint8_t*>(bytes.data()), tmsize_t(bytes.size())) < 0)
                        ok = false;
                }
            }));
    if (!ok || !TIFFFlush(tif.get())) return false;
    tif.reset();
    return true;
}

}  // namespace

bool encodeTiff(const OutputPixels& pixels, const std::filesystem::path& path) {
    const std::size_t w = std::size_t(pixels.size.width);
    return encodeSixteenBitTiff(pixels.size, pixels.hasAlpha, pixels.icc, pixels.resolution,
                                [&](int y0, int y1, std::uint16_t* dst) {
                                    std::memcpy(dst, pixels.sixteen.data() + std::size_t(y0) * w * 4,
                                                std::size_t(y1 - y0) * w * 4 * sizeof(std::uint16_t));
                                },
                                path);
}

bool encodeTiff(const Image& flat, ColourSpace space, bool hasAlpha, const std::filesystem::path& path,
                const Resolution& resolution) {
    const OutputConversion conversion(space, SampleDepth::sixteen);
    const std::size_t w = std::size_t(flat.extent().width);
    const float* px = flat.data();
    return encodeSixteenBitTiff(flat.extent(), hasAlpha, &iccProfile(space), resolution,
                                [&](int y0, int y1, std::uint16_t* dst) {
                                    conversion.convertRow(px + std::size_t(y0) * w * 4, dst, std::size_t(y1 - y0) * w);
                                },
                                path);
}

namespace {

// The tags that decide how a half-float picture's strips are coded.
void setHalfLayout(TIFF* tif, int w, int h, int channels) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Deflate with the floating-point predictor: the usual pairing for float samples.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_FLOATINGPOINT));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(halfRowsPerStrip));
    const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    if (channels == 4) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
}

// The coded strips of `rows` rows of half samples, coded by libtiff in a TIFF of its own, as
// the file's coder would make them (each strip's code starts afresh). Empty when coding fails.
std::vector<std::vector<std::uint8_t>> codedHalfStrips(int w, int channels, int rows, const Half* samples) {
    MemoryTiff memory;
    Tiff tif(TIFFClientOpen("strips", "w", &memory, MemoryTiff::read, MemoryTiff::write, MemoryTiff::seek,
                            MemoryTiff::close, MemoryTiff::size, MemoryTiff::map, MemoryTiff::unmap));
    if (!tif) return {};
    setHalfLayout(tif.get(), w, rows, channels);
    const std::size_t rowSamples = std::size_t(w) * std::size_t(channels);
    const std::uint32_t strips = (std::uint32_t(rows) + halfRowsPerStrip - 1) / halfRowsPerStrip;
    // The coder works on the strip in place (the predictor), so it gets a copy.
    std::vector<Half> strip(rowSamples * halfRowsPerStrip);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const int a = int(s * halfRowsPerStrip), b = std::min(rows, a + int(halfRowsPerStrip));
        const std::size_t n = std::size_t(b - a) * rowSamples;
        std::copy_n(samples + std::size_t(a) * rowSamples, n, strip.data());
        if (TIFFWriteEncodedStrip(tif.get(), s, strip.data(), tmsize_t(n * sizeof(Half))) < 0) return {};
    }
    return stripBytes(tif.get(), memory, strips);
}

// A row of RGBA floats as half samples, RGBA or (without alpha) RGB unpremultiplied; values
// beyond the largest finite half are clamped to it and NaN is 0. The lanes take what they can.
void halfRow(const HalfLanes& lanes, const float* src, Half* line, std::size_t w, bool alpha) {
    auto half = [](float v) { return Half(inHalfRange(v)); };
    static_assert(sizeof(Half) == sizeof(std::uint16_t));
    std::uint16_t* bits = reinterpret_cast<std::uint16_t*>(line);
    if (alpha) {
        for (std::size_t i = lanes.lanes ? lanes.toHalves(src, bits, w * 4) : 0; i < w * 4; ++i) line[i] = half(src[i]);
    } else {
        for (std::size_t x = lanes.lanes ? lanes.rgbHalves(src, bits, w) : 0; x < w; ++x) {
            const float* p = src + x * 4;
            const float a = p[3] > 0 && p[3] < 1 ? p[3] : 1.0f;
            for (std::size_t c = 0; c < 3; ++c) line[x * 3 + c] = half(p[c] / a);
        }
    }
}

}  // namespace

bool encodeHalfTiff(const ImageRows& image, const std::filesystem::path& path, bool alpha, const Resolution& resolution,
                    bool& gaveUp) {
    quietTiff();
    Tiff tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) return false;
    const int w = image.size.width, h = image.size.height;
    const int channels = alpha ? 4 : 3;
    setHalfLayout(tif.get(), w, h, channels);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, float(resolution.x));
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, float(resolution.y));
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, uint16_t(resolution.unit));
    const std::vector<std::uint8_t>& icc = iccProfile(ColourSpace::linearSRGB);
    TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    const int band = std::max(1, image.band);
    const std::size_t rowSamples = std::size_t(w) * std::size_t(channels);
    const HalfLanes lanes = halfLanes();
    auto toHalves = [&](const float* src, Half* line) { halfRow(lanes, src, line, std::size_t(w), alpha); };
    std::vector<float> rows(std::size_t(w) * 4 * std::size_t(std::min(band, h)));
    if (band % int(halfRowsPerStrip) != 0) {
        // Bands that cut through strips: one line at a time through the file's own coder.
        std::vector<Half> line(rowSamples);
        for (int y0 = 0; y0 < h; y0 += band) {
            const int y1 = std::min(h, y0 + band);
            if (!image.rows(y0, y1, rows.data())) {
                gaveUp = true;
                return false;
            }
            for (int y = y0; y < y1; ++y) {
                toHalves(rows.data() + std::size_t(y - y0) * std::size_t(w) * 4, line.data());
                if (TIFFWriteScanline(tif.get(), line.data(), uint32_t(y), 0) < 0) return false;
            }
        }
    } else {
        // Each band's strips are coded on the cores while the next band is made, and written
        // in order; a few bands in flight keep the coded bytes waiting a small share.
        struct Run {
            int y0 = 0, y1 = 0;
            std::vector<Half> samples;
            std::vector<std::vector<std::uint8_t>> strips;
        };
        int next = 0;
        bool ok = true;
        tbb::parallel_pipeline(
            std::size_t(std::max(2, tbb::this_task_arena::max_concurrency())),
            tbb::make_filter<void, Run>(tbb::filter_mode::serial_in_order,
                                        [&](tbb::flow_control& fc) {
                                            Run run;
                                            if (next >= h || !ok || gaveUp) {
                                                fc.stop();
                                                return run;
                                            }
                                            run.y0 = next;
                                            run.y1 = std::min(h, next + band);
                                            next = run.y1;
                                            if (!image.rows(run.y0, run.y1, rows.data())) {
                                                gaveUp = true;
                                                fc.stop();
                                                return run;
                                            }
                                            run.samples.resize(std::size_t(run.y1 - run.y0) * rowSamples);
                                            // On the cores: this stage holds up the next band.
                                            tbb::parallel_for(run.y0, run.y1, [&](int y) {
                                                toHalves(rows.data() + std::size_t(y - run.y0) * std::size_t(w) * 4,
                                                         run.samples.data() + std::size_t(y - run.y0) * rowSamples);
                                            });
                                            return run;
                                        }) &
                tbb::make_filter<Run, Run>(tbb::filter_mode::parallel,
                                           [&](Run run) {
                                               run.strips = codedHalfStrips(w, channels, run.y1 - run.y0, run.samples.data());
                                               run.samples = {};
                                               return run;
                                           }) &
                tbb::make_filter<Run, void>(tbb::filter_mode::serial_in_order, [&](const Run& run) {
                    if (!ok) return;
                    if (run.strips.empty()) {
                        ok = false;
                        return;
                    }
                    const std::uint32_t first = std::uint32_t(run.y0) / halfRowsPerStrip;
                    for (std::size_t i = 0; i < run.strips.size(); ++i) {
                        const auto& bytes = run.strips[i];
                        if (TIFFWriteRawStrip(tif.get(), first + std::uint32_t(i), const_cast<std::uint8_t*>(bytes.data()),
                                              tmsize_t(bytes.size())) < 0)
                            ok = false;
                    }
                }));
        if (gaveUp || !ok) return false;
    }
    if (!TIFFFlush(tif.get())) return false;
    tif.reset();
    return true;
}

}  // namespace k58::detail
