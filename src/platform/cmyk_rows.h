#pragma once
// Rows of CMYK inks, as press and stock files hold them, turned into RGBA samples.
#include <cstdint>
#include <vector>

#include "platform/lcms_handles.h"

namespace k58::detail {

// Through an embedded CMYK profile the inks become Adobe RGB (1998), which holds nearly all
// a press prints; with no profile, the plain complement of the inks is taken as sRGB, as
// other readers take it. Samples are 8 or 16 bits; a fifth sample, an unassociated alpha,
// is carried along. Inverted inks (Adobe's JPEGs) store 0 for full ink.
class CmykRows {
public:
    CmykRows(const std::vector<std::uint8_t>& icc, bool inverted, int width, int bits = 8, int samples = 4);

    // A row's worth of room for the stored inks, for decoders that write into it.
    void* inks() { return room_.data(); }
    // The profile of the samples toRgba makes (empty: sRGB).
    std::vector<std::uint8_t> profile() const;
    // The row held in inks() as RGBA samples of the same depth.
    void toRgba(void* rgba) const { toRgba(room_.data(), rgba); }
    void toRgba(const void* inks, void* rgba) const;

private:
    template <typename T>
    void convert(const void* inks, void* rgba) const;

    bool inverted_;
    int width_, bits_, samples_;
    std::vector<std::uint8_t> room_;
    LcmsTransform transform_;
};

}  // namespace k58::detail
