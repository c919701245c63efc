/*
 * Turns rows of four-ink pixels into RGBA of the same sample depth. The constructor tries to build
 * an lcms transform from the given profile to Adobe RGB; if it cannot, transform_ stays empty and
 * convert() mixes the inks by plain arithmetic instead. profile() tells a caller which way the
 * rows go, by returning the Adobe RGB bytes or an empty vector.
 */
#include "platform/cmyk_rows.h"

#include <limits>

#include "platform/icc.h"

namespace k58::detail {

CmykRows::CmykRows(const std::vector<std::uint8_t>& icc, bool inverted, int width, int bits, int samples)
    : inverted_(inverted), width_(width), bits_(bits), samples_(samples),
      room_(std::size_t(width) * std::size_t(samples) * std::size_t(bits / 8)) {
    // An ICC header takes 128 bytes and the tag count four more, so anything shorter is not tried.
    LcmsProfile from(icc.size() >= 132 ? cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())) : nullptr);
    if (!from || cmsGetColorSpace(from.get()) != cmsSigCmykData) return;
    const std::vector<std::uint8_t>& wide = iccProfile(ColourSpace::adobeRGB);
    LcmsProfile to(cmsOpenProfileFromMem(wide.data(), cmsUInt32Number(wide.size())));
    if (!to) return;
    const cmsUInt32Number bytes = cmsUInt32Number(bits / 8);
    // Samples past the four inks are declared as extra channels, so lcms steps over them: five
    // samples give one extra.
    cmsUInt32Number in = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes) | EXTRA_SH(samples - 4);
    if (inverted) in |= FLAVOR_SH(1);
    const cmsUInt32Number out = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(1);
    // Without the copied alpha lcms leaves the fourth sample as it was.
    transform_.reset(cmsCreateTransform(from.get(), in, to.get(), out, INTENT_PERCEPTUAL,
                                        cmsFLAGS_BLACKPOINTCOMPENSATION | (samples > 4 ? cmsFLAGS_COPY_ALPHA : 0)));
}

std::vector<std::uint8_t> CmykRows::profile() const {
    return transform_ ? iccProfile(ColourSpace::adobeRGB) : std::vector<std::uint8_t>();
}

template <typename T>
void CmykRows::convert(const void* inks, void* rgba) const {
    constexpr unsigned full = std::numeric_limits<T>::max();
    const auto* in = static_cast<const T*>(inks);
    auto* out = static_cast<T*>(rgba);
    const std::size_t n = std::size_t(width_), stride = std::size_t(samples_);
    if (transform_) {
        // lcms leaves the fourth sample as it was when there is no alpha to copy.
        if (samples_ <= 4)
            for (std::size_t i = 0; i < n; ++i) out[i * 4 + 3] = T(full);
        cmsDoTransform(transform_.get(), inks, rgba, cmsUInt32Number(n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const T* c = in + i * stride;
        T* p = out + i * 4;
        // What is left of each colour's paper: (1 − ink) × (1 − black).
        const auto left = [&](int k) -> std::uint64_t { return inverted_ ? c[k] : full - c[k]; };
        // Adding half of `full` rounds to nearest: with 200 and 128 left in eight bits, (25600 +
        // 127) / 255 gives 100. The 64-bit type matters for 16-bit samples, whose product can
        // overflow an int.
        for (int k = 0; k < 3; ++k) p[k] = T((left(k) * left(3) + full / 2) / full);
        p[3] = samples_ > 4 ? c[4] : T(full);
    }
}

void CmykRows::toRgba(const void* inks, void* rgba) const {
    if (bits_ == 16)
        convert<std::uint16_t>(inks, rgba);
    else
        convert<std::uint8_t>(inks, rgba);
}

}  // namespace k58::detail
