#pragma once
// One photo of the look stress test: loaded small with its own edit, rendered before and
// after the look, judged, and a tile of it with the look.
#include <optional>
#include <stop_token>
#include <vector>

#include <QImage>

#include "looks/stress_test.h"
#include "platform/image.h"

class QUrl;

namespace k58 {

class Engine;
struct Look;
struct EditSettings;

struct StressSample {
    std::vector<StressFinding> issues;
    QImage thumb;  // null when it could not be made
};

namespace StressTest {

// The pixels of a render, sRGB-encoded; none when the image cannot be read back.
std::optional<Pixels> pixels(const Image& image);

// The photo's own edit with the look applied (its id and its film preset).
EditSettings withLook(const EditSettings& own, const Look& look);

// Judges the look on the photo (its edit from the edit store); none when the photo cannot be
// loaded or the run was stopped.
std::optional<StressSample> judgePhoto(const QUrl& url, const Look& look, const Engine& engine,
                                       const FaceFinder& faces, std::stop_token stop = {});

}  // namespace StressTest
}  // namespace k58
