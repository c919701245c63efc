#pragma once
// One photo of the look stress test: loaded small with its own edit, rendered before and
// after the look, judged, and a tile of it with the look.
#include <optional>
#include <stop_token>
#include <vector>

#include <QImage>

#include "looks/stress_test.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/image.h"

class QUrl;

namespace k58 {

class Engine;
struct Look;

struct StressSample {
    std::vector<StressFinding> issues;
    QImage thumb;  // null when it could not be made
};

namespace StressTest {

// The pixels of a render, sRGB-encoded; none when the image cannot be read back.
std::optional<Pixels> pixels(const Image& image);

// The photo's own edit with the look applied (its id and its film preset).
EditSettings withLook(const EditSettings& own, const Look& look);

// A test photo loaded small with its own edit (from the edit store).
struct Sample {
    Image image;
    SourceInfo info;
    EditSettings own;
    std::optional<DecodeKey> decoded;
};
// None when the photo cannot be read.
std::optional<Sample> loadSample(const QUrl& url, int longEdge);
// The sample rendered with its own edit and the look (none: no look); film texture left out
// unless `texture`. None when the render fails or is stopped.
std::optional<Image> renderSample(const Sample& sample, const Look* look, const Engine& engine, bool texture,
                                  std::stop_token stop = {});

// The faces the vision layer finds in a picture, as the skin test takes them (origin at the
// bottom left); none when it cannot look.
std::optional<std::vector<FaceBox>> facesIn(const Image& image);

// Judges the look on the photo (its edit from the edit store), its faces from `faces` or else
// the vision layer; none when the photo cannot be loaded or the run was stopped.
std::optional<StressSample> judgePhoto(const QUrl& url, const Look& look, const Engine& engine,
                                       const FaceSource& faces, std::stop_token stop = {});

}  // namespace StressTest
}  // namespace k58
