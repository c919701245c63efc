#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <libraw/libraw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/blocked_range2d.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <unistd.h>

#include "platform/codec_internal.h"
#include "platform/raw_lens.h"
#include "platform/raw_pixels_lanes.h"
#include "platform/filters.h"
#include "platform/image.h"
#include "platform/lens_database.h"
#include "platform/log.h"
#include "platform/metadata.h"
#include "platform/planckian.h"

// The OpenMP runtime the decoder's own loops run on; declared weak, so that a decoder built
// without it leaves this null.
extern "C" int omp_pause_resource_all(int kind) __attribute__((weak));

namespace k58 {
namespace {

// ---- white balance as temperature and tint ----
// Temperatures follow the Planckian locus (the Kim et al. cubic fit); tint is the
// distance of the white from it in CIE 1960 uv, times 3000, positive on the green side:
// assuming a greener white renders the picture more magenta, as raw developers' tint
// sliders do. Daylight (D65) sits a little above the locus, at about +10.

constexpr double kTintScale = 3000.0;

struct Xy {
    double x, y;
};
struct Uv {
    double u, v;
};

Uv toUv(Xy p) {
    const double d = -2 * p.x + 12 * p.y + 3;
    return {4 * p.x / d, 6 * p.y / d};
}

Xy toXy(Uv p) {
    const double d = 2 * p.u - 8 * p.v + 4;
    return {3 * p.u / d, 2 * p.v / d};
}

Xy planckian(double kelvin) {
    const auto [x, y] = planckianLocusXY(std::clamp(kelvin, 1667.0, 50000.0));
    return {x, y};
}

// The locus point at a temperature and the unit normal there (towards green, +v side).
void locusFrame(double kelvin, Uv& point, Uv& normal) {
    point = toUv(planckian(kelvin));
    const Uv ahead = toUv(planckian(kelvin * 1.001));
    const double du = ahead.u - point.u, dv = ahead.v - point.v;
    const double len = std::hypot(du, dv);
    normal = len > 0 ? Uv{-dv / len, du / len} : Uv{0, 1};
    if (normal.v < 0) normal = {-normal.u, -normal.v};
}

Xy fromTemperatureTint(double kelvin, double tint) {
    Uv p, n;
    locusFrame(kelvin, p, n);
    const double duv = tint / kTintScale;
    return toXy({p.u + n.u * duv, p.v + n.v * duv});
}

void toTemperatureTint(Xy white, double& kelvin, double& tint) {
    const Uv w = toUv(white);
    auto distance = [&](double mired) {
        const Uv p = toUv(planckian(1e6 / mired));
        return std::hypot(w.u - p.u, w.v - p.v);
    };
    // Coarse scan in mireds, then a narrowing search around the best.
    double best = 20;
    for (double m = 20; m <= 600; m += 2)
        if (distance(m) < distance(best)) best = m;
    double lo = std::max(20.0, best - 2), hi = std::min(600.0, best + 2);
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (distance(a) < distance(b))
            hi = b;
        else
            lo = a;
    }
    kelvin = 1e6 / ((lo + hi) / 2);
    Uv p, n;
    locusFrame(kelvin, p, n);
    tint = ((w.u - p.u) * n.u + (w.v - p.v) * n.v) * kTintScale;
}

using Matrix3 = std::array<std::array<double, 3>, 3>;

bool invert(const Matrix3& m, Matrix3& out) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// XYZ to camera RGB, as the decoder knows it for this camera; false when unknown. A
// DNG carries its own matrices (preferring the one calibrated for daylight); other
// files use the decoder's table.
bool cameraMatrix(const LibRaw& raw, Matrix3& xyzToCamera) {
    auto take = [&](const float (*m)[3]) {
        double sum = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                xyzToCamera[r][c] = m[r][c];
                sum += std::abs(m[r][c]);
            }
        return sum > 0 && std::isfinite(sum);
    };
    const libraw_colordata_t& colour = raw.imgdata.color;
    int order[2] = {0, 1};
    if (colour.dng_color[1].illuminant == 21 || colour.dng_color[1].illuminant == 23) std::swap(order[0], order[1]);
    for (int i : order)
        if (take(colour.dng_color[i].colormatrix)) return true;
    return take(colour.cam_xyz);
}

// The as-shot white as temperature and tint, from the camera's multipliers.
bool asShotWhite(const LibRaw& raw, double& kelvin, double& tint) {
    Matrix3 toCamera, toXyz;
    if (!cameraMatrix(raw, toCamera) || !invert(toCamera, toXyz)) return false;
    const float* mul = raw.imgdata.color.cam_mul;
    if (!(mul[0] > 0 && mul[1] > 0 && mul[2] > 0)) return false;
    const double neutral[3] = {1.0 / mul[0], 1.0 / mul[1], 1.0 / mul[2]};
    double xyz[3];
    for (int r = 0; r < 3; ++r) xyz[r] = toXyz[r][0] * neutral[0] + toXyz[r][1] * neutral[1] + toXyz[r][2] * neutral[2];
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(sum > 0)) return false;
    toTemperatureTint({xyz[0] / sum, xyz[1] / sum}, kelvin, tint);
    return std::isfinite(kelvin) && std::isfinite(tint);
}

// Camera multipliers that make the white of (kelvin, tint) neutral.
bool multipliersFor(const LibRaw& raw, double kelvin, double tint, float out[4]) {
    Matrix3 toCamera;
    if (!cameraMatrix(raw, toCamera)) return false;
    const Xy w = fromTemperatureTint(kelvin, tint);
    const double xyz[3] = {w.x / w.y, 1.0, (1 - w.x - w.y) / w.y};
    double cam[3];
    for (int r = 0; r < 3; ++r)
        cam[r] = toCamera[r][0] * xyz[0] + toCamera[r][1] * xyz[1] + toCamera[r][2] * xyz[2];
    if (!(cam[0] > 0 && cam[1] > 0 && cam[2] > 0)) return false;
    out[0] = float(cam[1] / cam[0]);
    out[1] = 1.0f;
    out[2] = float(cam[1] / cam[2]);
    out[3] = 1.0f;
    return true;
}

int exifFromFlip(int flip) {
    // The decoder's flip code (bit 4 transposes, 2 flips rows, 1 flips columns).
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

// Gives the whole pages inside [begin, end) of a large buffer back to the system: read
// once and never again, they need not stay resident until the buffer is freed.
void releasePages(const void* begin, const void* end) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// After a parallel loop the decoder's OpenMP threads spin for milliseconds waiting for the
// next: before a step of ours on TBB's threads they are let go instead, so that they do not
// take its cores. The decoder's next loop starts them again.
void releaseDecoderThreads() {
    constexpr int kSoftPause = 1;  // omp_pause_soft
    if (omp_pause_resource_all) omp_pause_resource_all(kSoftPause);
}

std::uintptr_t pageSize() {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    return page;
}

// Moves the pages of [from, from + bytes) (whole pages, `to` page-aligned in a private
// mapping of ours) to `to`, so that what they hold is read there without a copy and the
// destination needs no fresh pages, which the system must clear on first touch; the source
// stays mapped, empty. False when the system cannot, and then nothing has changed.
bool movePages(void* from, std::size_t bytes, void* to) {
    return ::mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
}

// One developed pixel in our working values: three colours, or one grey for all three.
inline void developedPixel(const std::uint16_t* s, const std::vector<float>& mapped, int colours, float* d) {
    if (colours == 3) {
        d[0] = mapped[s[0]];
        d[1] = mapped[s[1]];
        d[2] = mapped[s[2]];
    } else {
        d[0] = d[1] = d[2] = mapped[s[0]];
    }
    d[3] = 1.0f;
}

// The decoder with what it found in the file's directories in reach, and its own
// messages (which it would print on standard error) sent to the debug log.
class RawFile : public LibRaw {
public:
    RawFile() : LibRaw(0) {
        set_dataerror_handler(
            [](void*, const char* file, int offset) {
                debugLine(std::string("LibRaw: ") + (file ? file : "") +
                          (offset < 0 ? ": unexpected end of file" : ": corrupt data near " + std::to_string(offset)));
            },
            nullptr);
        set_memerror_handler(
            [](void*, const char* file, const char* where) {
                debugLine(std::string("LibRaw: ") + (file ? file : "") + ": out of memory in " + (where ? where : ""));
            },
            nullptr);
    }

    // The directory whose data the decoder reads, as the file states it; none when the
    // data come from elsewhere (not every format has TIFF directories).
    const tiff_ifd_t* rawDirectory() const {
        const auto& unpacker = libraw_internal_data.unpacker_data;
        const unsigned count = std::min<unsigned>(libraw_internal_data.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
        for (unsigned i = 0; i < count; ++i)
            if (tiff_ifd[i].offset == unpacker.data_offset && tiff_ifd[i].offset > 0) return &tiff_ifd[i];
        return nullptr;
    }
    INT64 dataOffset() const { return libraw_internal_data.unpacker_data.data_offset; }

    // Reads the sensor data. Plain 16-bit mosaic rows (uncompressed DNG strips) are read on
    // every core: the decoder's own reader takes them a sample at a time on one, and would
    // put each through the same curve into the same place.
    int unpackFrom(const std::filesystem::path& path) {
        libraw_decoder_info_t decoder{};
        const auto& u = libraw_internal_data.unpacker_data;
        const bool plain = get_decoder_info(&decoder) == LIBRAW_SUCCESS && decoder.decoder_name &&
                           std::strcmp(decoder.decoder_name, "packed_dng_load_raw()") == 0 &&
                           u.tile_length == INT_MAX && u.tiff_bps == 16 && u.tiff_samples == 1 &&
                           imgdata.idata.filters != 0;
        if (!plain) return unpack();
        path_ = path;
        decoderLoad_ = load_raw;
        load_raw = static_cast<void (LibRaw::*)()>(&RawFile::loadPlainRows);
        const int result = unpack();
        load_raw = decoderLoad_;  // what the decoder's later steps ask of it stays as it was
        return result;
    }

    // The decoder's copy of the sensor data into the picture's buffer, black taken off and
    // the brightest sample kept, on TBB's threads: the decoder's own runs on OpenMP threads
    // that then spin while the next steps run. A shrunk copy folds several rows into one and
    // stays the decoder's.
    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override {
        releaseDecoderThreads();
        const libraw_image_sizes_t& s = imgdata.sizes;
        if (libraw_internal_data.internal_output_params.shrink || !imgdata.rawdata.raw_image) {
            LibRaw::copy_bayer(cblack, dmaxp);
            return;
        }
        const int rows = std::min(int(s.height), int(s.raw_height) - int(s.top_margin));
        const int columns = std::min(int(s.width), int(s.raw_width) - int(s.left_margin));
        // The colour pattern repeats every 6 columns (X-Trans) or a divisor of 16 (the rest).
        const int period = imgdata.idata.filters == 9 ? 6 : 16;
        const std::uint16_t* raw = imgdata.rawdata.raw_image;
        const std::size_t pitch = s.raw_pitch / 2;
        std::uint16_t (*image)[4] = imgdata.image;
        const unsigned short brightest = tbb::parallel_reduce(
            tbb::blocked_range<int>(0, std::max(rows, 0), 16), (unsigned short)0,
            [&](const tbb::blocked_range<int>& r, unsigned short most) {
                int colour[16];
                for (int row = r.begin(); row != r.end(); ++row) {
                    for (int c = 0; c < period; ++c) colour[c] = fcol(row, c);
                    const std::uint16_t* in = raw + std::size_t(row + s.top_margin) * pitch + s.left_margin;
                    std::uint16_t (*out)[4] = image + std::size_t(row) * s.iwidth;
                    for (int col = 0, c = 0; col < columns; ++col, c = c + 1 == period ? 0 : c + 1) {
                        const int cc = colour[c];
                        unsigned short v = in[col];
                        if (v > cblack[cc]) {
                            v = (unsigned short)(v - cblack[cc]);
                            most = std::max(most, v);
                        } else {
                            v = 0;
                        }
                        out[col][cc] = v;
                    }
                }
                return most;
            },
            [](unsigned short a, unsigned short b) { return std::max(a, b); });
        *dmaxp = std::max(*dmaxp, brightest);
    }

    // The decoder's colour scaling, the same sums on every core instead of one.
    void scale_colors_loop(float scale_mul[4]) override {
        releaseDecoderThreads();
        const libraw_colordata_t& colour = imgdata.color;
        const unsigned* black = colour.cblack;
        const unsigned iwidth = imgdata.sizes.iwidth;
        const std::size_t size = std::size_t(imgdata.sizes.iheight) * iwidth;
        const bool pattern = black[4] && black[5];
        const bool subtract = pattern || black[0] || black[1] || black[2] || black[3];
        std::uint16_t (*image)[4] = imgdata.image;
        // Black is usually taken off in the copy of the sensor data already; otherwise sample by sample.
        const detail::RawPixelsLanes* lanes = subtract ? nullptr : detail::rawPixelsLanes();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size, 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
            const std::size_t done = lanes ? lanes->scaled(image + r.begin(), r.size(), scale_mul) : 0;
            for (std::size_t i = r.begin() + done; i != r.end(); ++i)
                for (int c = 0; c < 4; ++c) {
                    int v = image[i][c];
                    if (subtract) {
                        if (!v) continue;  // as the decoder does: an empty sample stays empty
                        v -= int(black[c]);
                        if (pattern)
                            v -= int(black[6 + unsigned(i) / iwidth % black[4] * black[5] + unsigned(i) % iwidth % black[5]]);
                    }
                    image[i][c] = clipped(int(float(v) * scale_mul[c]));
                }
        });
    }

    // The decoder's conversion to output colours and its histogram of them, on every core.
    void convert_to_rgb_loop(float out_cam[3][4]) override {
        releaseDecoderThreads();
        const int colours = imgdata.idata.colors;
        if (libraw_internal_data.internal_output_params.raw_color || (colours != 3 && colours != 4)) {
            LibRaw::convert_to_rgb_loop(out_cam);
            return;
        }
        constexpr int kBins = LIBRAW_HISTOGRAM_SIZE;
        int (*histogram)[kBins] = libraw_internal_data.output_data.histogram;
        std::memset(histogram, 0, sizeof(int) * kBins * 4);
        const std::size_t size = std::size_t(imgdata.sizes.height) * imgdata.sizes.width;
        std::uint16_t (*image)[4] = imgdata.image;
        tbb::enumerable_thread_specific<std::vector<int>> counts([] { return std::vector<int>(std::size_t(kBins) * 4); });
        const detail::RawPixelsLanes* lanes = detail::rawPixelsLanes();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size, 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
            int* count = counts.local().data();
            const std::size_t done = lanes ? lanes->converted(image + r.begin(), r.size(), out_cam, colours) : 0;
            for (std::size_t i = r.begin(); i != r.begin() + done; ++i)
                for (int c = 0; c < colours; ++c) ++count[c * kBins + (image[i][c] >> 3)];
            for (std::size_t i = r.begin() + done; i != r.end(); ++i) {
                std::uint16_t* px = image[i];
                float out[3];
                // The decoder's sums, term by term in its order.
                for (int k = 0; k < 3; ++k) {
                    float sum = out_cam[k][0] * px[0] + out_cam[k][1] * px[1];
                    sum = sum + out_cam[k][2] * px[2];
                    if (colours == 4) sum = sum + out_cam[k][3] * px[3];
                    out[k] = sum;
                }
                for (int k = 0; k < 3; ++k) px[k] = clipped(int(out[k]));
                for (int c = 0; c < colours; ++c) ++count[c * kBins + (px[c] >> 3)];
            }
        });
        for (const std::vector<int>& part : counts)
            for (int c = 0; c < 4; ++c)
                for (int b = 0; b < kBins; ++b) histogram[c][b] += part[std::size_t(c) * kBins + std::size_t(b)];
    }

    // The developed picture's buffer, made before the decoder would make it, on 2 MB pages:
    // the decoder fills it on several threads, and first-touch faults on 4 KB pages cost
    // more than the filling. The decoder takes a buffer it finds (it reallocates and clears
    // it), so a size that turns out different is only slower.
    void prepareDevelopedBuffer() {
        if (imgdata.image) return;
        const libraw_output_params_t& o = imgdata.params;
        const int shrink = imgdata.idata.filters && (o.half_size || o.threshold || o.aber[0] != 1 || o.aber[2] != 1);
        const std::size_t bytes = std::size_t((imgdata.sizes.width + shrink) >> shrink) *
                                  std::size_t((imgdata.sizes.height + shrink) >> shrink) * sizeof(*imgdata.image);
        void* buffer = malloc(bytes);
        if (!buffer) return;
        adviseLargePages(buffer, bytes);
        // Touched here on every core, since the decoder clears it on one: the first touch of
        // fresh memory, which the system must clear, is what costs.
        constexpr std::size_t kChunk = std::size_t(2) << 20;
        tbb::parallel_for(std::size_t(0), (bytes + kChunk - 1) / kChunk, [&](std::size_t i) {
            std::memset(static_cast<char*>(buffer) + i * kChunk, 0, std::min(kChunk, bytes - i * kChunk));
        });
        imgdata.image = static_cast<std::uint16_t(*)[4]>(buffer);
    }

    // The sensor data are not needed once the picture is developed; they go before our
    // working copy is made, as the decoder's own clean-up would free them.
    void dropSensorData() {
        if (!imgdata.rawdata.raw_alloc) return;
        free(imgdata.rawdata.raw_alloc);
        imgdata.rawdata.raw_alloc = nullptr;
        imgdata.rawdata.raw_image = nullptr;
        imgdata.rawdata.color3_image = nullptr;
        imgdata.rawdata.color4_image = nullptr;
        imgdata.rawdata.float_image = nullptr;
        imgdata.rawdata.float3_image = nullptr;
        imgdata.rawdata.float4_image = nullptr;
    }

    // The output curve the decoder's own copy of the developed picture applies (it sets
    // the curve up at that moment, from the white it finds in the histogram).
    const std::uint16_t* outputCurve() {
        if (const auto* histogram = libraw_internal_data.output_data.histogram) {
            const libraw_output_params_t& o = imgdata.params;
            int white = 0x2000;
            if (!((o.highlight & ~2) || o.no_auto_bright)) {
                const int threshold = int(imgdata.sizes.width * imgdata.sizes.height * o.auto_bright_thr) /
                                      (libraw_internal_data.internal_output_params.fuji_width ? 2 : 1);
                white = 0;
                for (int c = 0; c < imgdata.idata.colors; ++c) {
                    int value = 0x2000, total = 0;
                    while (--value > 32)
                        if ((total += histogram[c][value]) > threshold) break;
                    white = std::max(white, value);
                }
            }
            gamma_curve(o.gamm[0], o.gamm[1], 2, int((white << 3) / o.bright));
        }
        return imgdata.color.curve;
    }

    // The developed picture turned upright, each sample through the output curve and then
    // `value`: what the decoder's own copy would hold, mapped, without that copy. The
    // decoder's rows are let go as soon as they are read, so its buffer and ours are
    // hardly held whole at once. Empty when there is nothing developed to take.
    Image takeDeveloped(const std::vector<float>& value) {
        int outWidth = 0, outHeight = 0, colours = 0, bits = 0;
        get_mem_image_format(&outWidth, &outHeight, &colours, &bits);
        const int width = imgdata.sizes.width, height = imgdata.sizes.height, flip = imgdata.sizes.flip;
        std::uint16_t (*developed)[4] = imgdata.image;
        if (!developed || bits != 16 || (colours != 3 && colours != 1) || width <= 0 || height <= 0 ||
            outWidth != ((flip & 4) ? height : width) || outHeight != ((flip & 4) ? width : height))
            return Image();
        const std::uint16_t* curve = outputCurve();
        std::vector<float> mapped(65536);
        for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = value[curve[i]];

        Image image = Image::uninitialised({outWidth, outHeight});
        float* dst = image.mutableData();
        const bool upright = flip == 0;
        const bool inPlace = upright && developedIntoTheEnd(dst);
        // The sensor data's pages are the first of ours to be written; with the developed
        // picture's in ours too, only a third of ours is fresh.
        giveSensorPages(dst, inPlace ? std::size_t(reinterpret_cast<char*>(developedAt_) - reinterpret_cast<char*>(dst))
                                     : std::size_t(width) * height * 16);
        dropSensorData();
        if (inPlace) {
            convertInPlace(dst, mapped, colours);
            return image;
        }
        const bool transposed = flip & 4, rowsReversed = flip & 2, columnsReversed = flip & 1;
        // Stored rows [y0, y1), columns [x0, x1), into their places in ours.
        auto convert = [&](int y0, int y1, int x0, int x1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint16_t (*row)[4] = developed + std::size_t(y) * width;
                const std::size_t outY = rowsReversed ? height - 1 - y : y;
                for (int x = x0; x < x1; ++x) {
                    const std::size_t outX = columnsReversed ? width - 1 - x : x;
                    float* d = dst + (transposed ? outX * outWidth + outY : outY * outWidth + outX) * 4;
                    developedPixel(row[x], mapped, colours, d);
                }
            }
        };
        // Bands of stored rows in order, each let go once read. A turned picture writes each
        // stored row down a column of ours, so tiles of a band keep those writes close; an
        // upright one is filled a run of whole rows (about 2 MB of ours) a task, so that the
        // first touches of our fresh buffer, which cost more than the filling, are not made
        // by many tasks at once on the same 2 MB page.
        const int band = transposed ? 64 : 512, tile = 64;
        const int rowsATask = std::max(1, int((std::size_t(2) << 20) / (std::size_t(width) * 4 * sizeof(float))));
        for (int first = 0; first < height; first += band) {
            const int last = std::min(height, first + band);
            if (transposed) {
                tbb::parallel_for(tbb::blocked_range2d<int>(first, last, band, 0, width, tile),
                                  [&](const tbb::blocked_range2d<int>& r) {
                                      convert(r.rows().begin(), r.rows().end(), r.cols().begin(), r.cols().end());
                                  });
            } else {
                tbb::parallel_for(
                    tbb::blocked_range<int>(first, last, rowsATask),
                    [&](const tbb::blocked_range<int>& r) { convert(r.begin(), r.end(), 0, width); },
                    tbb::simple_partitioner());
            }
            releasePages(developed + std::size_t(first) * width, developed + std::size_t(last) * width);
        }
        return image;
    }
    // Moves the developed picture's pages to the end of ours (16 bytes a pixel against its
    // 8), at the same place within a page: it is then converted there front to back, each
    // band written over samples already read. False (nothing moved) for a small picture or
    // when the system cannot move pages.
    bool developedIntoTheEnd(float* dst) {
        const std::uintptr_t page = pageSize();
        const std::size_t bytes = std::size_t(imgdata.sizes.width) * imgdata.sizes.height * 8;
        if (bytes < (std::size_t(8) << 20)) return false;
        char* const in = reinterpret_cast<char*>(imgdata.image);
        char* const first = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(in) + page - 1) & ~(page - 1));
        char* const last = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(in) + bytes) & ~(page - 1));
        char* target = reinterpret_cast<char*>(dst) + bytes;
        target -= (reinterpret_cast<std::uintptr_t>(target) - reinterpret_cast<std::uintptr_t>(in)) & (page - 1);
        if (!movePages(first, std::size_t(last - first), target + (first - in))) return false;
        std::memcpy(target, in, std::size_t(first - in));
        std::memcpy(target + (last - in), last, std::size_t(in + bytes - last));
        developedAt_ = reinterpret_cast<std::uint16_t(*)[4]>(target);
        return true;
    }

    // The sensor data's whole pages into the first `room` bytes of ours.
    void giveSensorPages(float* dst, std::size_t room) {
        const libraw_image_sizes_t& s = imgdata.sizes;
        if (!imgdata.rawdata.raw_image || imgdata.rawdata.raw_alloc != imgdata.rawdata.raw_image) return;
        const std::uintptr_t page = pageSize();
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(imgdata.rawdata.raw_alloc);
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + std::size_t(s.raw_width) * s.raw_height * 2) & ~(page - 1);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(dst) + page - 1) & ~(page - 1);
        if (last <= first || room < (std::size_t(8) << 20)) return;
        const std::size_t bytes = std::min<std::size_t>(last - first, (reinterpret_cast<std::uintptr_t>(dst) + room - to) & ~(page - 1));
        movePages(reinterpret_cast<void*>(first), bytes, reinterpret_cast<void*>(to));  // only faster when it works
    }

    // The upright developed picture, moved to the end of ours, into ours in place: a band of
    // pixels [a, b) is converted at once when what it writes, up to byte 16 b, ends before
    // the first sample still to read, at byte `at` + 8 a. Each band is about half of what is
    // left; the last few, from a copy.
    void convertInPlace(float* dst, const std::vector<float>& mapped, int colours) {
        const std::size_t count = std::size_t(imgdata.sizes.width) * imgdata.sizes.height;
        const std::uint16_t (*src)[4] = developedAt_;
        const std::size_t at = std::size_t(reinterpret_cast<const char*>(src) - reinterpret_cast<const char*>(dst));
        auto convert = [&](const std::uint16_t (*from)[4], std::size_t a, std::size_t b) {
            // About 2 MB of ours a task, so that no two tasks first touch the same pages.
            constexpr std::size_t kTask = (std::size_t(2) << 20) / (4 * sizeof(float));
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(a, b, kTask),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        developedPixel(from[i - a], mapped, colours, dst + i * 4);
                    }
                },
                tbb::simple_partitioner());
        };
        constexpr std::size_t kLeast = std::size_t(1) << 16;
        std::size_t a = 0;
        for (;;) {
            const std::size_t b = std::min(count, (at + 8 * a) / 16);
            if (b < a + kLeast) break;
            convert(src + a, a, b);
            a = b;
        }
        const std::vector<std::array<std::uint16_t, 4>> rest(reinterpret_cast<const std::array<std::uint16_t, 4>*>(src + a),
                                                             reinterpret_cast<const std::array<std::uint16_t, 4>*>(src + count));
        convert(reinterpret_cast<const std::uint16_t(*)[4]>(rest.data()), a, count);
    }

    bool tiled() const { return libraw_internal_data.unpacker_data.tile_length < INT_MAX; }
    bool bigEndian() const { return libraw_internal_data.unpacker_data.order == 0x4d4d; }

private:
    static std::uint16_t clipped(int v) { return std::uint16_t(std::clamp(v, 0, 65535)); }

    // The rows from the data's offset on, each sample through the decoder's curve; a file
    // too short for them is left to the decoder's own reader and its complaints.
    void loadPlainRows() {
        const unsigned width = imgdata.sizes.raw_width, height = imgdata.sizes.raw_height;
        const std::uint64_t rowBytes = std::uint64_t(width) * 2;
        const std::uint64_t offset = std::uint64_t(dataOffset());
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        std::uint16_t* raw = imgdata.rawdata.raw_image;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !raw || dataOffset() < 0 ||
            std::uint64_t(st.st_size) < offset + rowBytes * height) {
            if (fd >= 0) ::close(fd);
            (this->*decoderLoad_)();
            return;
        }
        // The decoder swaps the bytes of samples stored in the other order than this machine's.
        const bool swap = (libraw_internal_data.unpacker_data.order == 0x4949) != (std::endian::native == std::endian::little);
        const std::uint16_t* curve = imgdata.color.curve;
        std::atomic<bool> failed{false};
        constexpr unsigned kRows = 16;
        tbb::parallel_for(tbb::blocked_range<unsigned>(0, height, kRows), [&](const tbb::blocked_range<unsigned>& r) {
            std::vector<std::uint16_t> samples(std::size_t(width) * (r.end() - r.begin()));
            const std::size_t bytes = samples.size() * 2;
            std::size_t got = 0;
            while (got < bytes) {
                const ssize_t n = ::pread(fd, reinterpret_cast<char*>(samples.data()) + got, bytes - got,
                                          off_t(offset + r.begin() * rowBytes + got));
                if (n <= 0) break;
                got += std::size_t(n);
            }
            if (got < bytes) failed = true;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const std::uint16_t v = swap ? std::uint16_t(samples[i] << 8 | samples[i] >> 8) : samples[i];
                raw[std::size_t(r.begin()) * width + i] = curve[v];
            }
        });
        ::close(fd);
        if (failed) {
            // Only a file changed while it was read: read it the decoder's way after all.
            libraw_internal_data.internal_data.input->seek(dataOffset(), SEEK_SET);
            (this->*decoderLoad_)();
        }
    }

    std::filesystem::path path_;
    void (LibRaw::*decoderLoad_)() = nullptr;
    std::uint16_t (*developedAt_)[4] = nullptr;  // the developed picture once moved into ours
};

std::unique_ptr<RawFile> openRaw(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto raw = std::make_unique<RawFile>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return nullptr;
    if (raw->imgdata.sizes.width == 0 || raw->imgdata.sizes.height == 0) return nullptr;
    return raw;
}

// DNG's lossless JPEG compression (7): the data, or its first tile, begin with a JPEG
// start-of-image marker. The decoder stops at once when they do not and leaves its raw
// buffer unwritten, which develops as black or as whatever memory held before.
bool jpegDataPresent(const RawFile& raw, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    auto read = [&](std::uint64_t at, unsigned char* bytes, int n) {
        in.seekg(std::streamoff(at));
        return bool(in.read(reinterpret_cast<char*>(bytes), n));
    };
    std::uint64_t at = std::uint64_t(raw.dataOffset());
    unsigned char b[4];
    if (raw.tiled()) {
        if (!read(at, b, 4)) return false;
        at = raw.bigEndian() ? (std::uint64_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3])
                             : (std::uint64_t(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0]);
    }
    return read(at, b, 2) && b[0] == 0xFF && b[1] == 0xD8;
}

// Whether the stated layout of the raw data can make a picture at all.
bool plausibleLayout(const RawFile& raw, const std::filesystem::path& path) {
    const tiff_ifd_t* directory = raw.rawDirectory();
    if (!directory) return true;
    // The decoder reads 0 bits a sample as its default of 12, which turns the data to noise.
    if (directory->bps <= 0 || directory->bps > 32) return false;
    if (directory->comp == 7 && !jpegDataPresent(raw, path)) return false;
    return true;
}

// Some sample above the black level: a decode whose every sample sits at or below it
// holds no picture (data the decoder could not read leave its buffer zero).
bool anyValidSample(const LibRaw& raw) {
    const libraw_rawdata_t& data = raw.imgdata.rawdata;
    const libraw_image_sizes_t& s = data.sizes;
    const unsigned black = data.color.black;
    auto scan = [&](const std::uint16_t* base, std::size_t perPixel) {
        const std::size_t pitch = s.raw_pitch / sizeof(std::uint16_t);
        for (std::size_t y = 0; y < s.raw_height; ++y) {
            const std::uint16_t* row = base + y * pitch;
            for (std::size_t i = 0; i < std::size_t(s.raw_width) * perPixel; ++i)
                if (row[i] > black) return true;
        }
        return false;
    };
    if (data.raw_image) return scan(data.raw_image, 1);
    if (data.color4_image) return scan(&data.color4_image[0][0], 4);
    if (data.color3_image) return scan(&data.color3_image[0][0], 3);
    return true;  // a float or other buffer: nothing to judge by
}

}  // namespace

// The gentle base contrast a raw developer puts on by default: an S-curve on the
// display-encoded value, blended in at kBaseContrastBlend. Values above 1 pass unchanged.
namespace {

constexpr float kBaseContrastBlend = 0.3f;

double encodedSRGB(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double decodedSRGB(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }

}  // namespace

float rawBaseContrast(float v) {
    if (!(v > 0) || v >= 1) return v;
    const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
    const float s = e * e * (3 - 2 * e);
    const float b = e + kBaseContrastBlend * (s - e);
    return b <= 0.04045f ? b / 12.92f : std::pow((b + 0.055f) / 1.055f, 2.4f);
}

double rawBaseContrastInverse(double v) {
    if (!(v > 0) || v >= 1) return v;
    // b(e) = e + blend·(3e² − 2e³ − e) rises with a slope of at least 1 − blend on [0, 1],
    // so Newton's steps from e = b stay inside and converge in a few.
    const double b = encodedSRGB(v), k = kBaseContrastBlend;
    double e = b;
    for (int i = 0; i < 8; ++i) {
        const double f = e + k * (e * e * (3 - 2 * e) - e) - b;
        const double slope = 1 - k + k * 6 * e * (1 - e);
        e = std::clamp(e - f / slope, 0.0, 1.0);
    }
    return decodedSRGB(e);
}

bool isRawFileName(const std::filesystem::path& path) {
    static const std::set<std::string> extensions = {
        "3fr", "ari", "arw", "bay", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff", "gpr", "iiq", "k25", "kdc",
        "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "ptx", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extensions.count(ext) > 0;
}

namespace {

std::string trimmed(const char* text) {
    std::string s(text ? text : "");
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The camera and lens for the lens database: as the file's EXIF names them, which is how
// the database knows them, and as the decoder reads them (shorter names, and the only ones
// for containers the metadata reader cannot open).
LensIdentity lensIdentityOf(const RawFile& raw, const std::filesystem::path& path) {
    LensIdentity id;
    const Metadata exif = readMetadata(path);
    id.make = trimmed(exif.text("Exif.Image.Make").value_or("").c_str());
    id.model = trimmed(exif.text("Exif.Image.Model").value_or("").c_str());
    id.lens = exif.lensName().value_or("");
    id.rawMake = trimmed(raw.imgdata.idata.make);
    id.rawModel = trimmed(raw.imgdata.idata.model);
    id.rawLens = trimmed(raw.imgdata.lens.Lens);
    if (id.rawLens.empty()) id.rawLens = trimmed(raw.imgdata.lens.makernotes.Lens);
    const float focal = raw.imgdata.other.focal_len, aperture = raw.imgdata.other.aperture;
    if (std::isfinite(focal) && focal > 0) id.focal = focal;
    if (std::isfinite(aperture) && aperture > 0) id.aperture = aperture;
    return id;
}

// The built-in lens correction; a lens the database does not know leaves the picture as
// it is, said once per lens in a run.
Image lensCorrected(Image image, const LensIdentity& id) {
    if (auto out = LensDatabase::installed().corrected(image, id)) return std::move(*out);
    static std::mutex lock;
    static std::set<std::string> told;
    const std::string note = LensDatabase::installed().lookup(id).note(id);
    std::lock_guard guard(lock);
    if (!note.empty() && told.insert(note).second) logLine(note);
    return image;
}

}  // namespace

std::optional<RawFocalLengths> readRawFocalLengths(const std::filesystem::path& path) {
    auto raw = openRaw(path);
    if (!raw) return std::nullopt;
    RawFocalLengths out;
    if (const double f = raw->imgdata.other.focal_len; std::isfinite(f) && f > 0) out.focal = f;
    if (const double e = raw->imgdata.lens.FocalLengthIn35mmFormat; std::isfinite(e) && e > 0) out.equivalent35 = e;
    return out;
}

std::optional<RawInfo> readRawInfo(const std::filesystem::path& path, bool askLensDatabase) {
    auto raw = openRaw(path);
    if (!raw) return std::nullopt;
    RawInfo info;
    info.nativeSize = {raw->imgdata.sizes.width, raw->imgdata.sizes.height};
    info.orientation = exifFromFlip(raw->imgdata.sizes.flip);
    double kelvin = 5500, tint = 0;
    if (asShotWhite(*raw, kelvin, tint)) {
        info.neutralTemperature = kelvin;
        info.neutralTint = tint;
    }
    if (askLensDatabase) {
        const LensIdentity lens = lensIdentityOf(*raw, path);
        const LensLookup found = LensDatabase::installed().lookup(lens);
        info.lensCorrectionSupported = found.found();
        info.lensNote = found.note(lens);
    }
    info.make = raw->imgdata.idata.make;
    info.model = raw->imgdata.idata.model;
    return info;
}

Image readRaw(const std::filesystem::path& path, const RawDecodeOptions& options) {
    // The lens database loads (on first use) on a thread of its own while the photo develops.
    std::future<void> lensDatabase;
    if (options.lensCorrection) lensDatabase = std::async(std::launch::async, [] { (void)LensDatabase::installed(); });
    auto raw = openRaw(path);
    if (!raw) detail::throwCannotOpen(path);
    const Extent native{raw->imgdata.sizes.width, raw->imgdata.sizes.height};
    detail::checkDecodeSize(path, std::uint64_t(native.width), std::uint64_t(native.height));
    if (!plausibleLayout(*raw, path)) detail::throwCannotOpen(path);
    const bool half = options.maxLongEdge && *options.maxLongEdge > 0 && *options.maxLongEdge * 2 <= native.longEdge();
    {
        // The sensor data (2 bytes a sample, four samples a pixel for full-colour raws),
        // the developed image (four 16-bit channels) and our float one.
        const libraw_image_sizes_t& s = raw->imgdata.sizes;
        const std::uint64_t sensor = std::uint64_t(s.raw_width) * s.raw_height * (raw->imgdata.idata.filters ? 2 : 8);
        const Extent developed = half ? Extent{(native.width + 1) / 2, (native.height + 1) / 2} : native;
        detail::checkDecodeMemory(path, sensor + std::uint64_t(developed.pixelCount()) * 8, developed);
    }

    libraw_output_params_t& p = raw->imgdata.params;
    p.output_color = 1;  // sRGB primaries
    p.output_bps = 16;
    p.gamm[0] = 1.0;  // linear light
    p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    // White is the file's white level, never the brightest value found: otherwise a
    // photo's brightness would depend on what is in it.
    p.adjust_maximum_thr = 0;
    p.use_camera_matrix = 1;
    p.highlight = 0;
    p.use_camera_wb = 1;
    if (half) p.half_size = 1;
    if (options.neutralTemperature || options.neutralTint) {
        double kelvin = 5500, tint = 0;
        asShotWhite(*raw, kelvin, tint);
        kelvin = std::clamp(options.neutralTemperature.value_or(kelvin), 2000.0, 50000.0);
        tint = std::clamp(options.neutralTint.value_or(tint), -150.0, 150.0);
        float mul[4];
        if (multipliersFor(*raw, kelvin, tint, mul)) {
            p.use_camera_wb = 0;
            std::copy(mul, mul + 4, p.user_mul);
        }
    }
    if (options.luminanceNoiseReduction > 0)
        p.threshold = float(std::min(options.luminanceNoiseReduction, 1.0) * 800.0);
    if (options.colourNoiseReduction > 0) p.fbdd_noiserd = options.colourNoiseReduction > 0.5 ? 2 : 1;

    // Data the decoder found damaged make a damaged photo, not a photo.
    if (raw->unpackFrom(path) != LIBRAW_SUCCESS || raw->error_count() > 0 || !anyValidSample(*raw))
        detail::throwCannotOpen(path);
    raw->prepareDevelopedBuffer();
    if (raw->dcraw_process() != LIBRAW_SUCCESS || raw->error_count() > 0) detail::throwCannotOpen(path);
    const float gain = float(std::exp2(options.exposure)) / 65535.0f;
    // Every sample is one of 65536 values, so the base contrast is worked out once for each
    // of them: the same numbers as per pixel, without six powers a pixel.
    std::vector<float> value(65536);
    for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = float(i) * gain;
        if (options.boost) value[i] = rawBaseContrast(value[i]);
    }
    const LensIdentity lens = options.lensCorrection ? lensIdentityOf(*raw, path) : LensIdentity{};
    Image image = raw->takeDeveloped(value);
    raw.reset();
    if (image.empty()) detail::throwCannotOpen(path);

    if (options.maxLongEdge && *options.maxLongEdge > 0 && *options.maxLongEdge < image.extent().longEdge())
        image = resampleLanczos(image, fitLongEdge(image.extent(), *options.maxLongEdge));
    // The lens model is normalised to the frame, so it is applied at the size asked for.
    if (options.lensCorrection) {
        lensDatabase.get();
        image = lensCorrected(std::move(image), lens);  // unchanged for a lens the database lacks
    }
    return image.flattened();
}

}  // namespace k58
