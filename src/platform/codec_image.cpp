/*
 * Sits between callers and the format codecs: it recognises a file by its first bytes and hands it
 * to the matching decoder, and on writing prepares pixels and metadata for the chosen encoder. The
 * writeImage forms meet in writeSource, which takes either a whole image or rows made on demand.
 * Output goes to an OutputFile's working path, gets its metadata there, and is committed only when
 * complete. Rows that give up make the write return false, while failures become QuillfernError
 * sentences. StoredImage is the compact route, keeping integer samples and converting bands when
 * asked.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "platform/codec_internal.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/filters.h"
#include "platform/metadata_internal.h"

namespace k58 {

std::string formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::jpeg: return "JPEG";
    case ImageFormat::png: return "PNG";
    case ImageFormat::tiff: return "TIFF (16-bit)";
    case ImageFormat::heic: return "HEIC";
    }
    // Reached only by a value outside the enumeration.
    return "image";
}

namespace detail {

// Only the file name goes into the message, not its folder.
void throwCannotOpen(const std::filesystem::path& path) {
    throw QuillfernError("K-58 can't open \u201c" + path.filename().string() + "\u201d.");
}

void checkDecodeSize(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height) {
    // The sides are tested before their product, so the multiplication is done only on sides
    // already within kMaxSide.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throwCannotOpen(path);
}

}  // namespace detail

namespace {

enum class Sniffed { jpeg, png, tiff, heic, unknown };

Sniffed sniff(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[16] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than the buffer is not an error; each test below first asks for as many bytes
    // as it compares, so a short or unreadable file ends as unknown.
    const std::streamsize n = in.gcount();
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Sniffed::jpeg;
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return Sniffed::png;
    // Classic TIFF, and BigTIFF (43), which scanners, stitchers and libvips write for large pictures.
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
                   std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0))
        return Sniffed::tiff;
    // A HEIF file opens with a box: four bytes of length, "ftyp", then the major brand in bytes 8
    // to 11. Only that brand is compared, not the compatible ones listed after it.
    if (n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        const std::string brand(reinterpret_cast<char*>(head + 8), 4);
        for (const char* b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
            if (brand == b) return Sniffed::heic;
    }
    return Sniffed::unknown;
}

}  // namespace

Image readImage(const std::filesystem::path& path, std::optional<int> maxLongEdge) {
    std::error_code ec;
    // The error_code form keeps a missing path or a folder from raising a filesystem error, so the
    // user gets the usual sentence.
    if (!std::filesystem::is_regular_file(path, ec)) detail::throwCannotOpen(path);
    Image image;
    switch (sniff(path)) {
    case Sniffed::jpeg: image = detail::decodeJpeg(path, maxLongEdge); break;
    case Sniffed::png: image = detail::decodePng(path, maxLongEdge); break;
    case Sniffed::tiff: image = detail::decodeTiff(path, maxLongEdge); break;
    case Sniffed::heic: image = detail::decodeHeic(path, maxLongEdge); break;
    case Sniffed::unknown: break;
    }
    // Catches an unknown format as well as a decoder that returned no pixels. Exceptions from the
    // decoders pass through unchanged, which keeps the too-large sentence.
    if (image.empty()) detail::throwCannotOpen(path);
    return image;
}

std::optional<ImageFileInfo> readImageInfo(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // The callers want an answer, not a reason, so an exception from a header reader ends as none.
    try {
        switch (sniff(path)) {
        case Sniffed::jpeg: return detail::jpegInfo(path);
        case Sniffed::png: return detail::pngInfo(path);
        case Sniffed::tiff: return detail::tiffInfo(path);
        case Sniffed::heic: return detail::heicInfo(path);
        case Sniffed::unknown: break;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

namespace {

// Rows of samples kept with fewer channels, as RGBA again.
template <class T>
void expanded(const T* src, T* dst, std::size_t pixels, int channels) {
    // All bits set is full alpha: 255 for 8-bit samples, 65535 for 16-bit ones. The outer cast is
    // needed because ~ widens small types to int.
    const T opaque = T(~T(0));
    for (std::size_t i = 0; i < pixels; ++i, src += channels, dst += 4) {
        dst[0] = src[0];
        dst[1] = channels >= 3 ? src[1] : src[0];
        dst[2] = channels >= 3 ? src[2] : src[0];
        dst[3] = channels == 4 ? src[3] : opaque;
    }
}

}  // namespace

// The caller keeps 0 <= y0 <= y1 <= height. Only the members are read and the scratch buffer is
// local, so calls on different threads share nothing they write, provided their `dst` areas are
// apart.
void StoredImage::rows(int y0, int y1, float* dst) const {
    const std::size_t width = std::size_t(size.width);
    const std::size_t sample = sixteen ? 2 : 1;
    const std::size_t rowBytes = width * std::size_t(channels) * sample;
    const detail::SampleDepth depth = sixteen ? detail::SampleDepth::sixteen : detail::SampleDepth::eight;
    // Four-channel samples already have the layout toWorkingSpace reads, so they go straight from
    // the store without a copy.
    if (channels == 4) {
        detail::toWorkingSpace(icc, depth, samples.data() + std::size_t(y0) * rowBytes, dst,
                               std::size_t(y1 - y0) * width, width, size.pixelCount());
        return;
    }
    // A few rows at a time through RGBA samples of their own.
    const int step = std::max(1, int((std::size_t(1) << 18) / width));
    // A step is about 262144 pixels: 43 rows at a width of 6000, and at least one row however wide
    // the picture. The buffer is no larger than the rows asked for need.
    std::vector<std::uint8_t> rgba(std::size_t(std::min(step, y1 - y0)) * width * 4 * sample);
    for (int y = y0; y < y1; y += step) {
        // The last piece may be short: 100 rows in steps of 43 go as 43, 43 and 14.
        const int end = std::min(y1, y + step);
        const std::size_t pixels = std::size_t(end - y) * width;
        const std::uint8_t* from = samples.data() + std::size_t(y) * rowBytes;
        if (sixteen)
            expanded(reinterpret_cast<const std::uint16_t*>(from), reinterpret_cast<std::uint16_t*>(rgba.data()), pixels,
                     channels);
        else
            expanded(from, rgba.data(), pixels, channels);
        // `dst` begins at row y0, not at the top of the picture, hence the offset from y - y0.
        detail::toWorkingSpace(icc, depth, rgba.data(), dst + std::size_t(y - y0) * width * 4, pixels, width,
                               size.pixelCount());
    }
}

std::optional<StoredImage> readStoredImage(const std::filesystem::path& path, std::uint64_t besideBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) detail::throwCannotOpen(path);
    const Sniffed kind = sniff(path);
    // HEIC decodes into planes of its own, whole; float samples are no smaller than floats.
    if (kind != Sniffed::png && kind != Sniffed::jpeg && kind != Sniffed::tiff) return std::nullopt;
    const auto info = readImageInfo(path);
    // A recognised signature with an unreadable header is a broken file, so it throws; none is
    // kept for files that are merely of another kind.
    if (!info) detail::throwCannotOpen(path);
    if (info->orientation != 1 || info->isFloat) return std::nullopt;
    StoredImage stored;
    // The decoders' returned images are dropped below. The samples arrive in `stored` through this
    // object, so it must be made before the decoder runs and live until `complete` is read.
    detail::KeepingStored keeping(stored, besideBytes);
    switch (kind) {
    case Sniffed::png: detail::decodePng(path, std::nullopt); break;
    case Sniffed::jpeg: detail::decodeJpeg(path, std::nullopt); break;
    case Sniffed::tiff: detail::decodeTiff(path, std::nullopt); break;
    default: break;
    }
    // A decoder that returned without delivering the whole picture must not pass for a success.
    if (!keeping.complete) detail::throwCannotOpen(path);
    return stored;
}

namespace {

// Where a write's pixels come from: a flattened image, or rows made a band at a time.
struct Source {
    Extent size;
    // The callers here set one of `flat` and `rows` and leave the other null. Where both could
    // serve, `flat` is tested first.
    const Image* flat = nullptr;
    const ImageRows* rows = nullptr;
    Image* handed = nullptr;  // `flat` when the caller hands it over: let go once read
};

// The bits a sample the file keeps.
int fileBits(const WriteOptions& options) {
    // The requested depth can be ignored because writeSource has by then refused TIFF depths other
    // than 0 and 16.
    if (options.format == ImageFormat::tiff) return 16;
    return options.bitDepth > 8 ? options.bitDepth : 8;
}

detail::SampleDepth outputDepth(const WriteOptions& options) {
    // Depths of 10 and 12 also travel as full 16-bit samples; encodeHeic narrows them to `bits`.
    return fileBits(options) > 8 ? detail::SampleDepth::sixteen : detail::SampleDepth::eight;
}

// Whether any of `n` pixels is not opaque at the file's depth. Alpha that rounds to opaque
// there is opaque: rounding in the colour work leaves an opaque photo's alpha a hair under 1,
// which must not add an alpha channel.
bool anyClear(const float* px, std::size_t n, detail::SampleDepth depth) {
    // The limit lies half a step below full. At 8 bits it is about 0.99804, so an alpha of 0.9985
    // counts as opaque (254.6 rounds to 255), while at 16 bits the same alpha counts as clear.
    const float opaque = 1.0f - 0.5f / (depth == detail::SampleDepth::sixteen ? 65535.0f : 255.0f);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 1 << 16), false,
        [px, opaque](const tbb::blocked_range<std::size_t>& r, bool found) {
            // A range that has found a clear pixel stops, and later ranges handed the same `found`
            // skip their scan.
            for (std::size_t i = r.begin(); i != r.end() && !found; ++i) found = px[i * 4 + 3] < opaque;
            return found;
        },
        [](bool a, bool b) { return a || b; });
}

// Fills a full-size buffer of integer RGBA in the output colour space. When the rows give up,
// `gaveUp` is set and the result is empty, so the caller must look at the flag before the pixels.
detail::OutputPixels outputPixels(const Source& source, const WriteOptions& options, bool& gaveUp) {
    detail::OutputPixels out;
    out.size = source.size;
    out.depth = outputDepth(options);
    out.bits = fileBits(options);
    // Only the address is kept, so the profile must outlive the OutputPixels.
    out.icc = &iccProfile(options.colourSpace);
    const std::size_t count = out.size.pixelCount();
    const std::size_t width = std::size_t(out.size.width);
    const std::size_t sampleBytes = out.depth == detail::SampleDepth::eight ? 1 : 2;
    void* dst = nullptr;
    if (out.depth == detail::SampleDepth::eight) {
        // The order matters: reserve obtains the memory, the advice is given on it, and only then
        // does resize write zeros and touch its pages. Advice after the resize would come when the
        // pages are already in use.
        out.eight.reserve(count * 4);
        adviseLargePages(out.eight.data(), out.eight.capacity());
        out.eight.resize(count * 4);
        dst = out.eight.data();
    } else {
        out.sixteen.reserve(count * 4);
        adviseLargePages(out.sixteen.data(), out.sixteen.capacity() * sizeof(std::uint16_t));
        out.sixteen.resize(count * 4);
        dst = out.sixteen.data();
    }
    if (source.flat) {
        const float* px = source.flat->data();
        out.hasAlpha = anyClear(px, count, out.depth);
        detail::fromWorkingSpace(options.colourSpace, out.depth, px, dst, count, width);
        return out;
    }
    // A band below 1 would keep the loop from advancing, so it counts as 1.
    const int band = std::max(source.rows->band, 1);
    std::vector<float> floats(std::size_t(std::min(band, out.size.height)) * width * 4);
    for (int y0 = 0; y0 < out.size.height; y0 += band) {
        const int y1 = std::min(y0 + band, out.size.height);
        const std::size_t n = std::size_t(y1 - y0) * width;
        // Bands are asked for one after another, from the top, on this thread, and each overwrites
        // the last in `floats`.
        if (!source.rows->rows(y0, y1, floats.data())) {
            gaveUp = true;
            return {};
        }
        // One clear pixel settles the question, so later bands are no longer scanned.
        if (!out.hasAlpha) out.hasAlpha = anyClear(floats.data(), n, out.depth);
        // `dst` is addressed in bytes here, hence the factor sampleBytes: at 16 bits row y0 starts
        // y0 * width * 8 bytes in.
        detail::fromWorkingSpace(options.colourSpace, out.depth, floats.data(),
                                 static_cast<std::uint8_t*>(dst) + std::size_t(y0) * width * 4 * sampleBytes, n, width);
    }
    return out;
}

// Writes the pixels of `source` through a temporary name; false when its rows gave up.
bool writeSource(const Source& source, const std::filesystem::path& path, const WriteOptions& options) {
    const std::string cannotWrite = "Can't write a " + formatName(options.format) + " file there.";
    const std::string failed = "Saving the export failed.";
    if (source.size.empty()) throw QuillfernError(failed);
    // Tested before the output file is made, so an unsupported depth costs no disk work and gets
    // its own sentence.
    if (!writesBitDepth(options.format, options.bitDepth))
        throw QuillfernError("K-58 can't write a " + formatName(options.format) + " file with " +
                             std::to_string(options.bitDepth) + " bits a sample.");

    // Written unnamed in the destination's folder and named only when complete; a folder we
    // cannot write to, or a destination that is not a regular file, fails here.
    std::optional<OutputFile> file;
    try {
        file.emplace(path);
    } catch (const QuillfernError&) {
        throw QuillfernError(cannotWrite);
    }
    const std::filesystem::path& temp = file->writingPath();

    bool ok = false;
    bool gaveUp = false;
    // A picture handed over is freed beside the rest of the write once its pixels are read: a
    // full-size frame's pages take tens of milliseconds to give back.
    std::jthread lettingGo;
    try {
        Image flat;
        // A handed-over image is moved out of here and must not be read by way of `source`
        // afterwards; a borrowed one stays as the caller has it.
        if (source.flat) flat = source.handed ? std::move(*source.handed).flattened() : source.flat->flattened();
        auto letGo = [&] {
            // After this call `flat` is moved from, so an encoder may call it only when it has
            // read the last pixel. The thread is declared outside the try block and joins when the
            // function returns. A borrowed image is not let go this way, and its flattened copy
            // lasts to the end of the block.
            if (source.handed) lettingGo = std::jthread([frame = std::move(flat)]() mutable { frame = Image(); });
        };
        // Points at the flattened copy, not at source.flat, which may have been moved from by now.
        const Source pixelsFrom{source.size, source.flat ? &flat : nullptr, source.rows};
        Metadata metadata = detail::forWriting(options.metadata, source.size, options.format, options.colourSpace);
        // Taken while the metadata is still whole, since the PNG branch empties it later.
        const detail::Resolution resolution = detail::resolutionOf(metadata);
        if (options.format == ImageFormat::jpeg) {
            if (source.flat) {
                ok = detail::encodeJpeg(flat, options.colourSpace, temp, options.quality, resolution, letGo);
            } else {
                // encodeJpeg's result alone does not tell rows that gave up from an encoder that
                // failed, so the wrapper notes the refusal. The flag is atomic because rows may be
                // asked for from several threads at once.
                std::atomic<bool> refused{false};
                // Copying the structure keeps the size, band and bandsAtOnce; only the function is
                // exchanged.
                ImageRows noted = *source.rows;
                noted.rows = [&](int y0, int y1, float* dst) {
                    if (source.rows->rows(y0, y1, dst)) return true;
                    refused = true;
                    return false;
                };
                ok = detail::encodeJpeg(noted, options.colourSpace, temp, options.quality, resolution);
                gaveUp = refused;
            }
        } else if (options.format == ImageFormat::tiff && source.flat) {
            // A whole image goes to the TIFF encoder as floats and bypasses outputPixels, so the
            // alpha question that function would answer is settled here, at the same depth.
            const bool alpha = anyClear(flat.data(), flat.extent().pixelCount(), outputDepth(options));
            ok = detail::encodeTiff(flat, options.colourSpace, alpha, temp, resolution);
        } else {
            // PNG and HEIC of either kind come this way, and TIFF made from rows.
            detail::OutputPixels pixels = outputPixels(pixelsFrom, options, gaveUp);
            pixels.resolution = resolution;
            if (!gaveUp) {
                switch (options.format) {
                case ImageFormat::png:
                    // Exiv2 would put the EXIF in a text chunk of ImageMagick's; readers look in eXIf.
                    ok = detail::encodePng(pixels, temp, detail::exifBlob(metadata), detail::xmpPacket(metadata),
                                          options.quickDeflate);
                    // The EXIF and XMP have gone in with the pixels, and emptying the metadata
                    // keeps embedMetadata below from adding them a second time.
                    metadata = Metadata();
                    break;
                case ImageFormat::tiff: ok = detail::encodeTiff(pixels, temp); break;
                case ImageFormat::heic: ok = detail::encodeHeic(pixels, temp, options.quality, metadata); break;
                // JPEG was dealt with above; the case only completes the switch.
                case ImageFormat::jpeg: break;
                }
            }
        }
        // JPEG and TIFF get their metadata once the encoder has finished the file, still under its
        // working path. HEIC is left out because encodeHeic has already put it in.
        if (ok && options.format != ImageFormat::heic && !metadata.empty()) detail::embedMetadata(temp, metadata);
    } catch (const std::exception&) {
        // Exiv2 and the encoders report trouble by throwing; the export simply failed.
        ok = false;
    }
    // This comes before the test of `ok`, which is also false after a refusal and would turn a
    // deliberate stop into an error.
    if (gaveUp) return false;  // the unnamed file goes with `file`
    if (!ok) throw QuillfernError(failed);
    try {
        // Only now does the finished file take its name, so the earlier exits leave what stands at
        // `path` alone.
        file->commit();
    } catch (const QuillfernError&) {
        throw QuillfernError("Couldn't move the saved file into place as \u201c" + path.filename().string() + "\u201d.");
    }
    return true;
}

}  // namespace

bool writesBitDepth(ImageFormat format, int bitDepth) {
    if (bitDepth == 0) return true;
    switch (format) {
    case ImageFormat::jpeg: return bitDepth == 8;
    case ImageFormat::tiff: return bitDepth == 16;
    case ImageFormat::png: return bitDepth == 8 || bitDepth == 16;
    case ImageFormat::heic: return bitDepth == 8 || bitDepth == 10 || bitDepth == 12;
    }
    return false;
}

void writeImage(const Image& image, const std::filesystem::path& path, const WriteOptions& options) {
    // The result can be dropped: giving up comes only from a rows function, and a whole image has
    // none.
    writeSource(Source{image.extent(), &image, nullptr}, path, options);
}

void writeImage(Image&& image, const std::filesystem::path& path, const WriteOptions& options) {
    // The same object is passed as the picture and as the one handed over, which lets writeSource
    // move from it. A throw before the flattening, such as for a folder that cannot be written,
    // leaves the caller's image intact.
    writeSource(Source{image.extent(), &image, nullptr, &image}, path, options);
}

bool writeLinearHalfTiff(const ImageRows& image, const std::filesystem::path& path, bool replace,
                         const LinearTiffOptions& options) {
    // Unlike outputPixels, which raises a band below 1, this refuses it before a file is made.
    if (!image.rows || image.size.empty() || image.band < 1) throw QuillfernError("Saving the file failed.");
    std::optional<OutputFile> file;
    try {
        file.emplace(path);
    } catch (const QuillfernError&) {
        throw QuillfernError("Can't write a TIFF file there.");
    }
    bool gaveUp = false, ok = false;
    try {
        // `gaveUp` is filled by the encoder, so a refusal by the rows can be told from a failed
        // encode.
        ok = detail::encodeHalfTiff(image, file->writingPath(), options.alpha, detail::resolutionOf(options.metadata),
                                    gaveUp);
        // Metadata goes into the file before it is committed, so a failure here still leaves
        // nothing at `path`.
        if (ok && !options.metadata.empty())
            detail::embedMetadata(file->writingPath(), detail::forWriting(options.metadata, image.size, ImageFormat::tiff,
                                                                          ColourSpace::linearSRGB));
    } catch (const std::exception&) {
        ok = false;
    }
    if (gaveUp) return false;
    if (!ok) throw QuillfernError("Saving the file failed.");
    if (replace) {
        try {
            file->commit();
        } catch (const QuillfernError&) {
            throw QuillfernError("Couldn't move the saved file into place as \u201c" + path.filename().string() + "\u201d.");
        }
    } else {
        // Not wrapped in a catch, so the sentence about a file already being there reaches the
        // caller as it was thrown.
        file->commitNew();
    }
    return true;
}

bool writeImage(const ImageRows& image, const std::filesystem::path& path, const WriteOptions& options) {
    // An empty function is refused here because writeSource would call it unchecked; an empty size
    // is refused there.
    if (!image.rows) throw QuillfernError("Saving the export failed.");
    return writeSource(Source{image.size, nullptr, &image}, path, options);
}

}  // namespace k58
