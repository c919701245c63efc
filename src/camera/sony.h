#pragma once
// What is Sony's own in the remote connection: the guess whether a device is a Sony camera,
// and the JPEG inside a live-view object.
#include <cstdint>
#include <optional>
#include <string>

#include "camera/ptp.h"

namespace k58 {

struct Sony {
    static constexpr std::uint16_t usbVendor = 0x054C;

    // True for Sony's USB vendor id, or a name that (in upper case) contains "SONY" or
    // begins with "ILCE", "ILME", "DSC-" or "ZV-".
    static bool mightBe(std::uint16_t usbVendorID, const std::optional<std::string>& name);

    // The JPEG inside the bytes of a live-view object (a header the camera puts before it is
    // not parsed): from the first FF D8 to just past the last FF D9 after it, or to the end
    // when there is none. None for 4 bytes or fewer, or with no FF D8.
    static std::optional<PtpBytes> liveJPEG(PtpView data);
};

}  // namespace k58
