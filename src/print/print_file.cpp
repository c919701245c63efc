/*
 * Converts a picture in parallel bands into one buffer in memory, then writes that buffer to a
 * TIFF row by row on the calling thread. The profile is read once, and the same bytes drive the
 * transform and are embedded in the file, so the two can't disagree. No output is opened until the
 * whole conversion has succeeded, and the file is committed only after libtiff has flushed and
 * closed it. A stop request is looked at before each band, after the conversion and before each
 * row. The two string helpers provide the file name and the message that go with such an export.
 */
#include "print/print_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <tiffio.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/icc.h"
#include "platform/lcms_handles.h"

namespace k58::SoftProof {

namespace {

using CloseProfile = LcmsProfileCloser;
using DeleteTransform = LcmsTransformDeleter;
struct CloseTiff {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Also sets the size of each task's scratch buffer (64 rows of four floats a pixel) and how soon a
// stop request is noticed during conversion.
constexpr int kBand = 64;  // rows converted at a time

}  // namespace

bool exportForPrint(const Image& image, const std::filesystem::path& profile, ProofSettings::Intent intent,
                    const std::filesystem::path& to, std::stop_token stop) {
    const FileRead bytes = readFile(profile, 64ull << 20);
    if (!bytes) throw QuillfernError("Couldn't read that profile.");
    const auto& p3 = iccProfile(ColourSpace::displayP3);
    std::unique_ptr<void, CloseProfile> display(cmsOpenProfileFromMem(p3.data(), cmsUInt32Number(p3.size())));
    std::unique_ptr<void, CloseProfile> printer(cmsOpenProfileFromMem(bytes->data(), cmsUInt32Number(bytes->size())));
    if (!display || !printer) throw QuillfernError("Couldn't read that profile.");

    int channels = 0;
    cmsUInt32Number format = 0;
    std::uint16_t photometric = 0;
    // The profile's colour space fixes three things that must agree: samples per pixel, the lcms
    // output layout and the TIFF photometric tag. In these layouts lcms and TIFF both take 0 as
    // black for RGB and grey and as no ink for CMYK, so samples are stored without inversion.
    switch (cmsGetColorSpace(printer.get())) {
    case cmsSigRgbData: channels = 3, format = TYPE_RGB_16, photometric = PHOTOMETRIC_RGB; break;
    case cmsSigCmykData: channels = 4, format = TYPE_CMYK_16, photometric = PHOTOMETRIC_SEPARATED; break;
    case cmsSigGrayData: channels = 1, format = TYPE_GRAY_16, photometric = PHOTOMETRIC_MINISBLACK; break;
    default: throw QuillfernError("Couldn't convert to that profile.");
    }
    // Whatever is not relative is converted as perceptual.
    const cmsUInt32Number code =
        intent == ProofSettings::Intent::relative ? INTENT_RELATIVE_COLORIMETRIC : INTENT_PERCEPTUAL;
    // Float input is never cached, so one transform serves every band at once.
    std::unique_ptr<void, DeleteTransform> transform(
        cmsCreateTransform(display.get(), TYPE_RGBA_FLT, printer.get(), format, code, cmsFLAGS_NOCACHE));
    if (!transform) throw QuillfernError("Couldn't convert to that profile.");

    const Extent size = image.extent();
    if (size.width <= 0 || size.height <= 0) throw QuillfernError("Converting to the print profile failed.");
    // Widened to size_t before multiplying, so the sample counts are not worked out in int. A 6000
    // × 4000 picture in CMYK has 24000 samples a row and 96 million in all, or 192 MB.
    const std::size_t width = std::size_t(size.width), rowSamples = width * std::size_t(channels);
    std::vector<std::uint16_t> samples;
    try {
        samples.resize(rowSamples * std::size_t(size.height));
    } catch (const std::bad_alloc&) {
        throw QuillfernError("Converting to the print profile failed.");
    }
    const Image inP3 = Offscreen::inSpace(image, PixelSpace::displayP3);
    // The band count is rounded up: 150 rows give (150 + 63) / 64 = 3 bands, the last holding rows
    // 128 to 149. Each band writes its own rows of the shared buffer, so the tasks need no lock.
    tbb::parallel_for(tbb::blocked_range<int>(0, (size.height + kBand - 1) / kBand), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> rows(width * 4 * kBand);
        for (int band = r.begin(); band != r.end(); ++band) {
            // This return ends just the current task's range; the check after the loop is what
            // ends the export.
            if (stop.stop_requested()) return;
            const int y0 = band * kBand, y1 = std::min(size.height, y0 + kBand);
            inP3.flattenRows(y0, y1, rows.data());
            const std::size_t n = width * std::size_t(y1 - y0);
            // A sample that is not a number prints as black, never as noise.
            for (std::size_t i = 0; i < 4 * n; ++i)
                if (!std::isfinite(rows[i])) rows[i] = 0;
            // The input layout marks the fourth float as an extra channel, so alpha is skipped and
            // the output has only the profile's channels. The offset is in samples: with 4000 a
            // row, band 1 starts at 4000 × 64 = 256000.
            cmsDoTransform(transform.get(), rows.data(), samples.data() + rowSamples * std::size_t(y0),
                           cmsUInt32Number(n));
        }
    });
    // Some bands may have been skipped by now, so the buffer can't be used.
    if (stop.stop_requested()) return false;

    std::optional<OutputFile> file;
    try {
        file.emplace(to);
    } catch (const QuillfernError&) {
        throw QuillfernError("Couldn't write the print file.");
    }
    // Declared after the OutputFile, so on an early return or a throw the TIFF is closed before
    // that object is destroyed.
    std::unique_ptr<TIFF, CloseTiff> tif(TIFFOpen(file->writingPath().c_str(), "w"));
    if (!tif) throw QuillfernError("Couldn't write the print file.");
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(size.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(size.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    if (channels == 4) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_SOFTWARE, "K-58");
    TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(bytes->size()), bytes->data());
    // libtiff works out the default strip size from the length of a row, so this has to follow the
    // width, bits, samples and layout tags.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    for (int y = 0; y < size.height; ++y) {
        if (stop.stop_requested()) return false;
        if (TIFFWriteScanline(t, samples.data() + rowSamples * std::size_t(y), std::uint32_t(y), 0) < 0)
            throw QuillfernError("Saving the print file failed.");
    }
    // TIFFClose returns no status, so flushing first is how a late write error is noticed.
    if (!TIFFFlush(t)) throw QuillfernError("Saving the print file failed.");
    // The handle must be closed before the commit, so that the file is complete when it is put in
    // place.
    tif.reset();
    try {
        file->commit();
    } catch (const QuillfernError&) {
        throw QuillfernError("Saving the print file failed.");
    }
    return true;
}

// A slash left in the profile's name would be taken for a folder separator. "IMG_1.jpg" with "
// Matte A/B " gives "IMG_1 – Matte A-B.tif"; only the last extension goes, so "a.b.jpg" keeps
// "a.b".
std::string printFileName(const std::string& photoFileName, const std::string& profileName) {
    std::string name = profileName;
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.front()))) name.erase(name.begin());
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    return std::filesystem::path(photoFileName).stem().string() + " \u2013 " + name + ".tif";
}

std::string exportPanelMessage(const std::string& profileName, ProofSettings::Intent intent) {
    const std::string title = intent == ProofSettings::Intent::relative ? "relative" : "perceptual";
    return "A 16-bit TIFF converted for \u201c" + profileName + "\u201d (" + title + "), with the profile embedded";
}

}  // namespace k58::SoftProof
