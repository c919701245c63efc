#pragma once
// Saving an edit back into the photo's own file, for a TIFF that Lightroom's Edit In
// handed over: the edit rendered at full size into a 16-bit TIFF in the file's colour space,
// which then replaces the file, keeping its metadata.
#include <filesystem>
#include <optional>
#include <stop_token>

#include "engine/export_options.h"
#include "engine/render_ops.h"

class QUrl;

namespace k58 {

class Engine;
struct EditSettings;
struct Look;

namespace SaveBack {

// Whether a photo can be saved back into: its file's extension is "tif" or "tiff" in any case.
bool canSaveBack(const QUrl& photo);

// The output: TIFF, full size, sRGB (overridden by the file's own space), quality 0.92.
ExportOptions options();

// The colour space of the pixels in the file: the space of its embedded profile when it is
// one of sRGB, Display P3 and Adobe RGB (1998); sRGB when it has none; Adobe RGB (1998), the
// widest we write, for any other profile (such as ProPhoto RGB), so the colours it keeps are
// not cut to sRGB. The written file embeds the profile of the space it is in, so every
// reader sees the colours it holds.
PixelSpace fileColourSpace(const std::filesystem::path& file);

// Renders the photo (a virtual copy: the file it belongs to) with the edit and look into a
// new file beside it, carries the original's document identity and editing history (XMP)
// into it, and only then moves it over the original (a link is followed, the file's mode
// kept). On any failure the original is untouched and nothing is left beside it. Returns
// false when stopped; throws QuillfernError.
bool write(const Engine& engine, const QUrl& photo, const EditSettings& settings, const Look* look,
           std::optional<PixelSpace> space = std::nullopt, std::stop_token stop = {});

}  // namespace SaveBack
}  // namespace k58
