/*
 * Simulates a print by converting display P3 pixels into a printer profile's colour space and back
 * again, using Little CMS. The profile is read and opened, its colour space picks the pixel format
 * between the two transforms, and the pixels then go through both in parallel chunks. Each failure
 * before the conversion yields nullopt, so a caller never gets a partial result.
 */
#include "platform/soft_proof.h"

#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/files.h"
#include "platform/icc.h"
#include "platform/lcms_handles.h"

namespace k58::SoftProof {

namespace {

using ProfileSoftProof = LcmsProfile;
using TransformSoftProof = LcmsTransform;

cmsUInt32Number code(Intent i) {
    switch (i) {
        case Intent::perceptual: return INTENT_PERCEPTUAL;
        case Intent::relativeColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
        case Intent::saturation: return INTENT_SATURATION;
        case Intent::absoluteColorimetric: return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    // Reached only by a value outside the enumerators.
    return INTENT_RELATIVE_COLORIMETRIC;
}

// Float pixel formats of the printer profile's own colour space.
std::optional<cmsUInt32Number> floatFormat(cmsColorSpaceSignature space) {
    // The result describes the buffer between the two transforms, so a space not listed here ends
    // the round trip with nullopt.
    switch (space) {
        case cmsSigCmykData: return TYPE_CMYK_FLT;
        case cmsSigRgbData: return TYPE_RGB_FLT;
        case cmsSigGrayData: return TYPE_GRAY_FLT;
        case cmsSigLabData: return TYPE_Lab_FLT;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<float>> roundTrip(const std::vector<float>& p3, std::size_t count,
                                            const std::filesystem::path& profile, Intent intent,
                                            Intent proofIntent, bool blackPoint) {
    // Three floats a pixel: a count of 1000 needs at least 3000, and floats past that are ignored.
    // A count of 0 passes and, if the profile works, gives an empty vector rather than nullopt.
    if (p3.size() < 3 * count) return std::nullopt;
    const auto& bytes = iccProfile(ColourSpace::displayP3);
    // Profiles are well under this limit; a larger file is not parsed at all.
    const FileRead read = readFile(profile, 64ull << 20);
    if (!read) return std::nullopt;
    ProfileSoftProof display(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    ProfileSoftProof printer(cmsOpenProfileFromMem(read->data(), cmsUInt32Number(read->size())));
    if (!display || !printer) return std::nullopt;
    const auto format = floatFormat(cmsGetColorSpace(printer.get()));
    if (!format) return std::nullopt;
    // Into the printer with the intent, and back with the proof intent; float pixels are
    // never cached, so the transforms serve every thread at once.
    const cmsUInt32Number flags = (blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0) | cmsFLAGS_NOCACHE;
    TransformSoftProof there(cmsCreateTransform(display.get(), TYPE_RGB_FLT, printer.get(), *format, code(intent), flags));
    // Takes the same format as the first transform's output, so the values between them keep one
    // layout and scale.
    TransformSoftProof back(cmsCreateTransform(printer.get(), *format, display.get(), TYPE_RGB_FLT, code(proofIntent), flags));
    if (!there || !back) return std::nullopt;
    // Read from the format's own bits: 4 for CMYK, 3 for RGB or Lab, 1 for grey.
    const std::size_t channels = T_CHANNELS(*format);
    std::vector<float> out(3 * count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
        // Local to the chunk and sized by it: 2048 CMYK pixels take 8192 floats. Chunks write to
        // separate parts of `out`, so no lock is needed.
        std::vector<float> middle(channels * r.size());
        cmsDoTransform(there.get(), p3.data() + 3 * r.begin(), middle.data(), cmsUInt32Number(r.size()));
        cmsDoTransform(back.get(), middle.data(), out.data() + 3 * r.begin(), cmsUInt32Number(r.size()));
    });
    return out;
}

}  // namespace k58::SoftProof
