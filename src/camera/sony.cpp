/*
 * Tells Sony cameras from others by vendor id or name, and cuts the JPEG out of a live-view object
 * by scanning for its markers; neither function keeps state.
 */
#include "camera/sony.h"

#include <algorithm>
#include <cctype>

namespace k58 {

bool Sony::mightBe(std::uint16_t usbVendorID, const std::optional<std::string>& name) {
    if (usbVendorID == usbVendor) return true;
    std::string upper = name.value_or("");
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (upper.find("SONY") != std::string::npos) return true;
    for (const char* prefix : {"ILCE", "ILME", "DSC-", "ZV-"})
        if (upper.rfind(prefix, 0) == 0) return true;
    return false;
}

std::optional<PtpBytes> Sony::liveJPEG(PtpView data) {
    const std::size_t n = data.size();
    if (n <= 4) return std::nullopt;
    std::size_t start = n;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD8) {
            start = i;
            break;
        }
    if (start == n) return std::nullopt;
    std::size_t end = n;
    // Searching from the back keeps an FF D9 inside the picture from cutting it short. With FF D8
    // at 2 and the last FF D9 at 8, end becomes 10 and bytes 2 to 9 are returned.
    for (std::size_t j = n - 2; j > start; --j)
        if (data[j] == 0xFF && data[j + 1] == 0xD9) {
            end = j + 2;
            break;
        }
    return PtpBytes(data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(end));
}

}  // namespace k58
