#pragma once
// The grade of one clip: every frame through the photo's render path with the clip's edit
// and look, at one output size. The colour cubes, the costly part, are baked once for each
// colour key of the edit, never per frame. The edit may be replaced while frames are graded
// (a clip that plays while its edit changes); a frame takes the edit of the moment.
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "colour/look.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/cubes.h"
#include "engine/source_info.h"
#include "platform/image.h"

namespace k58 {

class Engine;

class ClipGrade {
public:
    // `orientation` is the track's (1, 3, 6, 8): frames handed to render are already upright.
    ClipGrade(const Engine& engine, SourceInfo info, int orientation, Extent renderSize, EditSettings settings,
              std::optional<Look> look);

    // The clip's frame after the edit's geometry, in pixels: quarter turns, keystone,
    // straightening (to whole pixels), the crop, and the letterbox back to the frame's aspect.
    static Size outputSize(const SourceInfo& info, const EditSettings& settings);
    // The output size capped at a long edge, each side made even and at least 2.
    static Extent renderSize(const SourceInfo& info, const EditSettings& settings, std::optional<int> longEdge);

    // Replaces the edit and the look for the frames graded from now on.
    void setEdit(EditSettings settings, std::optional<Look> look);
    // Frames graded as a live preview is: the film grain's quicker form (for playback, where a
    // frame must be ready in its own time).
    void setLive(bool live) { live_ = live; }
    // Frames graded for an export (not live): log footage's decode read from tables as a still
    // of the frame reads it (ProcessOptions::tabledLogDecode).
    void setTabledLogDecode(bool tabled) { tabledLog_ = tabled; }
    // The edit of the moment and its cubes, baked when its colour key is new.
    std::pair<EditSettings, std::shared_ptr<const Cubes>> snapshot() const;
    // An upright frame at `time` seconds graded to exactly the render size. Safe from several
    // threads at once. Empty when the render was stopped. A frame handed over (moved) is
    // graded in its own buffer rather than beside a copy.
    // `overCodes`: the frame is held over its 16-bit codes (ClipFrame::picture's).
    Image render(Image frame, double time, std::stop_token stop = {}, bool overCodes = false) const;
    // The size render scales an upright frame of `shown` to before grading it, for the edit
    // of the moment: a frame handed over at that size is graded as it is.
    Extent workingExtent(Extent shown) const;

    const SourceInfo& info() const { return info_; }
    int orientation() const { return orientation_; }
    Extent size() const { return renderSize_; }
    // How many times the cubes have been baked (for checking that frames reuse them).
    int bakes() const;

private:
    Extent workingExtent(Extent shown, const EditSettings& settings) const;

    const Engine& engine_;
    SourceInfo info_;
    int orientation_;
    Extent renderSize_;
    mutable std::mutex lock_;
    EditSettings settings_;
    std::optional<Look> look_;
    mutable std::shared_ptr<const Cubes> cubes_;
    mutable std::optional<ColorKey> cubeKey_;
    mutable int bakes_ = 0;
    bool live_ = false;
    bool tabledLog_ = false;
};

}  // namespace k58
