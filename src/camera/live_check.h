#pragma once
// The live check of a tethered shoot: the photo open in the Shoot workspace (the newest frame
// while new photos are followed) against the set's reference photo, in three differences:
// exposure, the background's colour cast and the product's colour. Both photos are rendered
// with their edits at 600 pixels and measured on a worker at utility priority; a run publishes
// only while it is the latest one, and the reference is measured once while it stays the
// reference.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "platform/image.h"
#include "platform/tasks.h"

namespace k58 {

struct LiveCheck {
    std::string reference;  // the reference photo's file name
    double exposure = 0;    // EV, positive when the frame is brighter
    double background = 0;  // distance of the two background casts, OKLab (a, b) × 100
    double product = 0;     // distance of the two product colours, likewise
    friend bool operator==(const LiveCheck&, const LiveCheck&) = default;
};

// What the consistency measure gives for one rendered photo.
struct LiveMeasure {
    double logY = 0;                      // log2 of the luminance of the lit surround (the paper)
    std::array<double, 2> background{};   // the background's OKLab a and b × 100
    std::array<double, 2> product{};      // the product's OKLab a and b × 100
    friend bool operator==(const LiveMeasure&, const LiveMeasure&) = default;
};

LiveCheck liveCheckOf(const std::string& referenceName, const LiveMeasure& frame, const LiveMeasure& reference);

// The verdicts the Shoot panel shows: within 0.2 EV, a cast within 1.8 and a product colour
// within 3 are fine (the bounds included; a value that is not a number is not).
struct LiveCheckVerdicts {
    bool exposure = false, background = false, product = false;
};
LiveCheckVerdicts verdicts(const LiveCheck& check);
// "+0.20 EV", "1.8", "3.0".
std::string exposureText(double ev);
std::string differenceText(double value);

class LiveChecker {
public:
    // Renders a photo with an edit and look at a long edge; none (or a throw) when it can't.
    using Render = std::function<std::optional<Image>(const QUrl& photo, const EditSettings& edit, const Look* look,
                                                      double longEdge)>;
    // Measures a rendered photo; none when it finds nothing.
    using Measure = std::function<std::optional<LiveMeasure>(const Image& rendered)>;
    // The stored edit of a photo (EditStore's), none without one; and the look of an id.
    using StoredEdit = std::function<std::optional<EditSettings>(const QUrl& photo)>;
    using FindLook = std::function<std::optional<Look>(const std::string& id)>;

    LiveChecker(Scheduler& scheduler, Render render, Measure measure, StoredEdit storedEdit, FindLook findLook);
    ~LiveChecker();

    // What the window holds when the check is refreshed.
    struct Frame {
        bool shooting = false;           // the workspace is Shoot
        std::optional<QUrl> open;        // the open photo
        bool openIsVideo = false;
        EditSettings openEdit;           // its edit as it stands
        std::optional<QUrl> firstPhoto;  // the first photo of the list: the reference when none is chosen
    };

    // Clears the check, or starts a new run (main thread; returns at once).
    void refresh(const Frame& frame);
    // The open photo becomes the reference, measured afresh; then a refresh.
    void useAsReference(const Frame& frame);

    // Observed: the latest result, and the chosen reference.
    const std::optional<LiveCheck>& liveCheck() const { return check_; }
    const std::optional<QUrl>& liveReference() const { return reference_; }
    // The measure kept of the reference, with its photo.
    const std::optional<std::pair<QUrl, LiveMeasure>>& referenceMeasure() const { return referenceMeasure_; }
    std::uint64_t generation() const { return generation_.current(); }

    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void setCheck(std::optional<LiveCheck> check);

    Scheduler& scheduler_;
    Render render_;
    Measure measure_;
    StoredEdit storedEdit_;
    FindLook findLook_;
    std::function<void()> changed_;
    std::optional<LiveCheck> check_;
    std::optional<QUrl> reference_;
    std::optional<std::pair<QUrl, LiveMeasure>> referenceMeasure_;
    Generation generation_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace k58
