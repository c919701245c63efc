#pragma once
// Owning handles of Little CMS profiles and transforms (both are void* to lcms).
#include <memory>

#include <lcms2.h>

namespace k58 {

struct LcmsProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct LcmsTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileCloser>;
using LcmsTransform = std::unique_ptr<void, LcmsTransformDeleter>;

}  // namespace k58
