#pragma once
// The frozen input of the window's preview renders at one display scale: the proxy scaled and
// rendered once, with its found masks refined against it (made by Engine::previewBase).
#include <memory>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct ProcessOptions;

struct PreviewBase {
    double scale = 1;
    std::shared_ptr<const Image> image;
    std::shared_ptr<const Image> mask;
    std::shared_ptr<const Image> sky;
    // The found masks of the mask layers.
    std::shared_ptr<const Image> people;
    std::vector<std::shared_ptr<const Image>> instances;
    std::shared_ptr<const Image> depth;
    // The masks set in the options a render of this base reads.
    void into(ProcessOptions& options) const;
    friend bool operator==(const PreviewBase&, const PreviewBase&) = default;
};

}  // namespace k58
