#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/icc.h"
#include "platform/image.h"
#include "platform/metadata.h"

// Reading image files into the working space (linear light, sRGB primaries, float RGBA
// with premultiplied alpha, unbounded so wider gamuts survive as values outside 0…1)
// and writing images out. Every decode failure throws QuillfernError with the sentence
// "K-58 can't open “NAME”.".

namespace k58 {

enum class ImageFormat { jpeg, png, tiff, heic };

// "JPEG", "PNG", "TIFF (16-bit)", "HEIC": the names used in messages.
std::string formatName(ImageFormat format);

// ---- ordinary images (codec_image.cpp, codec_jpeg.cpp, codec_png.cpp, codec_tiff.cpp, codec_heic.cpp) ----

// Decodes a JPEG, PNG, TIFF (8 or 16 bits, or 32-bit float) or HEIC file, recognised by
// its first bytes, not its name. The embedded ICC profile (or HEIC colour information) is
// honoured; without one, a JPEG whose EXIF marks it Adobe RGB is read as Adobe RGB (1998),
// other integer samples as sRGB and float samples as linear sRGB. The EXIF orientation is applied, so the result is upright.
// With `maxLongEdge`, a larger image is read smaller (the JPEG decoder's own scaling, or
// rows shrunk as they are read) and reduced with a Lanczos filter to that long edge, so
// a large photo makes a small image in little memory. A decode that would not fit in
// the memory budget (memory_budget.h) throws "K-58 can't open “NAME”: it is too large
// for the memory available.".
Image readImage(const std::filesystem::path& path, std::optional<int> maxLongEdge = std::nullopt);

// What the header of an ordinary image says, without decoding its pixels.
struct ImageFileInfo {
    ImageFormat format = ImageFormat::jpeg;
    Extent storedSize;    // as stored, before the orientation is applied
    int orientation = 1;  // EXIF orientation 1…8
    bool isFloat = false;  // floating-point samples
    // The colour profile the pixels are read with: the embedded one, or Adobe RGB (1998)
    // for a JPEG whose EXIF says so; empty when none (sRGB).
    std::vector<std::uint8_t> icc;
    bool operator==(const ImageFileInfo&) const = default;
};

// None when the file is not one of the four formats or cannot be read.
std::optional<ImageFileInfo> readImageInfo(const std::filesystem::path& path);

// How an image is written.
struct WriteOptions {
    ImageFormat format = ImageFormat::jpeg;
    ColourSpace colourSpace = ColourSpace::sRGB;  // converted to and embedded as ICC
    double quality = 0.9;  // 0…1; JPEG and HEIC (TIFF and PNG are lossless)
    Metadata metadata;     // copied into the file; orientation set to 1
    // Bits a sample: 0 for the format's own (8, TIFF 16); PNG also takes 16, HEIC 10 or 12,
    // for pictures whose source holds more than 8 bits.
    int bitDepth = 0;
    // PNG: deflated at the fastest level (the same pixels in a somewhat larger file), where
    // the time to write matters more than the bytes.
    bool quickDeflate = false;
};

// Whether the format is written with that many bits a sample (0: its own).
bool writesBitDepth(ImageFormat format, int bitDepth);

// Writes the image (upright, as it stands) with an embedded ICC profile: JPEG, PNG and
// HEIC with 8 bits per channel (or the options' deeper samples), TIFF with 16. PNG and TIFF keep an alpha channel when
// the image has transparent pixels. The file is written through an OutputFile (files.h),
// so a failed or killed write leaves an existing file at `path` untouched and nothing
// beside it. Throws QuillfernError: "Can't write a JPEG file there." (and the other
// formats' names) when the file cannot be created or `path` holds something other than a
// regular file, "Saving the export failed." when encoding or finishing fails, and a
// sentence naming the file when it cannot be moved into place, and "K-58 can't write a PNG
// file with 10 bits a sample." (and its kin) for a depth the format is not written with.
void writeImage(const Image& image, const std::filesystem::path& path, const WriteOptions& options);
// The same with the image handed over: it may be let go before the file is finished.
void writeImage(Image&& image, const std::filesystem::path& path, const WriteOptions& options);

// A picture as its file stores it: interleaved RGBA samples of 8 or 16 bits (native byte
// order), alpha straight, rows top first, in the colour profile `icc` (sRGB when empty).
// It takes a quarter (or half) of the working copy's memory; rows reach the working space
// only when asked for.
struct StoredImage {
    Extent size;
    bool sixteen = false;
    // The samples a pixel kept: 1 (grey, opaque), 3 (colour, opaque) or 4 (RGBA).
    int channels = 4;
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> icc;

    // Rows [y0, y1) in the working space, width × 4 floats a row; safe from several threads.
    void rows(int y0, int y1, float* dst) const;
};

// Decodes a PNG, JPEG or TIFF of 8- or 16-bit samples stored upright into those samples;
// none for any other file (HEIC, float samples, an orientation other than 1). Throws the
// decoder's sentences, the too-large one when the samples and `besideBytes` more would not
// fit in the memory budget.
std::optional<StoredImage> readStoredImage(const std::filesystem::path& path, std::uint64_t besideBytes);

// A picture given a band of rows at a time, for one too large to hold whole in floats:
// `rows` writes rows [y0, y1) (at most `band` of them) as working-space floats, width × 4
// a row, and returns false to give the write up. It may be called from several threads at
// once for rows that do not overlap.
struct ImageRows {
    Extent size;
    int band = 1;
    std::function<bool(int y0, int y1, float* dst)> rows;
    // Above 0: rows cost a band's work whenever they are asked for (a render with its reach
    // around it), so a writer asks for them in order, in pieces of at least `band` rows (a
    // JPEG's rounded up to its strips), with at most this many pieces being made at once.
    int bandsAtOnce = 0;
};

// writeImage of rows made on demand: no full-size float copy is held. Returns false, with
// nothing written, when `rows` gave the write up; throws as writeImage does.
bool writeImage(const ImageRows& image, const std::filesystem::path& path, const WriteOptions& options);

// Writes rows made on demand as a TIFF of RGBA half-float samples (16-bit IEEE floats,
// colour premultiplied by alpha), scene-linear and tagged with the linear sRGB profile:
// values above 1 and below 0 survive, and readImage takes the file back as linear light.
// Written through an OutputFile, so a failed or killed write leaves nothing behind. With
// `replace` a file at `path` is replaced; without, a file that appeared there meanwhile is
// kept and the write throws "Couldn't write NAME: a file of that name is already there.".
// Returns false, with nothing written, when `rows` gave the write up; throws "Can't write a
// TIFF file there." when the file cannot be made and "Saving the file failed." when
// encoding fails.
//
// With `options`: an opaque picture written without its alpha channel (RGB; colour
// unpremultiplied where a pixel is not quite opaque), and metadata made true of the new
// picture (orientation 1, no stale sizes or thumbnail, the source's dates and camera kept).
struct LinearTiffOptions {
    bool alpha = true;
    Metadata metadata;
};
bool writeLinearHalfTiff(const ImageRows& image, const std::filesystem::path& path, bool replace = true,
                         const LinearTiffOptions& options = {});

// ---- camera raw and DNG (codec_raw.cpp) ----

// Whether the file name's extension (any case) is a camera raw format, DNG included.
bool isRawFileName(const std::filesystem::path& path);

// What the raw decoder reports about a raw file before developing it.
struct RawInfo {
    Extent nativeSize;              // as the sensor records it, before orientation
    int orientation = 1;            // EXIF orientation 1…8
    double neutralTemperature = 5500;  // as-shot white balance, kelvin
    double neutralTint = 0;            // as-shot tint; D65 daylight is about +10
    bool lensCorrectionSupported = false;  // the lens database knows the camera and lens
    // Why it doesn't, as the user is told ("K-58 has no lens correction for the …"); empty when
    // it does or the database was not asked.
    std::string lensNote;
    std::string make;
    std::string model;
    bool operator==(const RawInfo&) const = default;
};

// None when the raw decoder cannot open the file. Without `askLensDatabase` the lens
// database, whose first load takes about a tenth of a second, is not waited for and
// lensCorrectionSupported stays false.
std::optional<RawInfo> readRawInfo(const std::filesystem::path& path, bool askLensDatabase = true);

// The raw development knobs.
struct RawDecodeOptions {
    // Develop at most this long edge: at or below half the native long edge the
    // decoder works at half size (2 × 2 binning), and the result is then reduced with
    // a Lanczos filter to the edge asked for. Never enlarges.
    std::optional<int> maxLongEdge;
    std::optional<double> neutralTemperature;  // kelvin, 2000…50000; none = as shot
    std::optional<double> neutralTint;         // −150…150, higher renders more magenta; none = as shot
    double exposure = 0;                 // stops, applied in linear light (not clipped)
    double luminanceNoiseReduction = 0;  // 0…1; 0 = none
    double colourNoiseReduction = 0;     // 0…1; 0 = none
    bool boost = true;            // the base contrast curve; false develops flat
    bool lensCorrection = false;  // honoured only where the lens database knows the camera and lens
    bool operator==(const RawDecodeOptions&) const = default;
};

// The base contrast a raw development puts on (RawDecodeOptions::boost), linear light in
// and out: an S-curve on the display-encoded value. Values at or below 0 and at or above 1
// pass unchanged. It rises throughout, so it has an inverse, which the engine uses to work
// beneath it (exposure in the light the sensor saw) on a picture developed with it.
float rawBaseContrast(float linear);
double rawBaseContrastInverse(double linear);

// Develops a raw file into the working space, upright. Highlights above the sensor's
// white point are clipped before white balance; values above 1 appear only through a
// positive exposure.
Image readRaw(const std::filesystem::path& path, const RawDecodeOptions& options);

}  // namespace k58
