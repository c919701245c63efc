#pragma once
// Finished images: pictures the garment tools make from photos (ghost mannequin composites,
// colourway variants), written as new files beside their source photo, never over a file
// already there, with a caption and keywords in their metadata.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image.h"

class QUrl;

namespace k58 {

// The first free name of `wanted`: itself, then "NAME-2.EXT", "NAME-3.EXT", ... (each made
// from the name asked for; a gap is filled first).
std::filesystem::path uniqueFinishedPath(const std::filesystem::path& wanted);

// Renders and writes the picture: a 16-bit RGBA TIFF for ".tif" or ".tiff" (any case), else
// an 8-bit JPEG at quality 0.93, in sRGB, upright, with the caption as IPTC caption and TIFF
// image description, the keywords as IPTC keywords (each cut to IPTC's 64 bytes, the caption
// to 2000) and "K-58" as the software. Of the `source` photo's metadata only what stays true
// of a picture made from it: the camera's make and model and when it was taken. The file is
// written aside and then named: at `to`, or the next free name when one appeared there
// meanwhile. Returns the path written. Throws QuillfernError: "Rendering failed.", "Can't
// write NAME.", "Saving NAME failed.".
std::filesystem::path writeFinished(const Image& image, const std::filesystem::path& to, const std::string& caption,
                                    const std::vector<std::string>& keywords,
                                    const std::filesystem::path& source = {});

// Where a finished image goes in the photo list: right after its source, or at the end when
// the source is not in the list.
std::size_t finishedInsertIndex(const std::vector<QUrl>& photos, const QUrl& source);

// `text` cut to at most `bytes` bytes on a character boundary.
std::string cutUtf8(const std::string& text, std::size_t bytes);

}  // namespace k58
