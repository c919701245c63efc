#pragma once
// Sharing the open photo: rendered as the user sees it into a JPEG in a private folder of
// this user's, then handed to the desktop, which opens it with the user's chosen
// application (Linux has no sharing picker).
#include <filesystem>
#include <functional>
#include <string>

namespace k58 {

class ModelState;

// The photo's file name without its last extension, with ".jpg": "IMG_0042.CR3" is shared
// as "IMG_0042.jpg", "a.b.tif" as "a.b.jpg".
std::string shareFileName(const std::string& fileName);
// A folder only this user can enter (mode 0700), created on demand under the user's
// runtime folder or cache; never a fixed name in the shared /tmp. Empty when it cannot be made.
std::filesystem::path shareFolder();

// Commits the edit, renders the open photo (2048 pixels on its long edge, sRGB, quality
// 0.9, no watermark or metadata) and calls `hand` with the file on the main thread. Toasts
// "Preparing to share…", and "Couldn't prepare the photo." when the render fails.
void shareCurrent(ModelState& model, std::function<void(const std::filesystem::path&)> hand);

}  // namespace k58
