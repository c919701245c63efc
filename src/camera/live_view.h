#pragma once
// Live view: what a Sony camera in PC Remote sees, frame after frame, graded with the edit and
// look of the photo open in the window (or as the camera sent it). The loop asks for the next
// frame as soon as the last one is shown; a missed frame pauses it a quarter of a second. The
// grading runs on a worker, one frame at a time, so the window's thread only shows pictures.
// The view (its window, the bar) reads this object; it keeps no state of its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "camera/camera_task.h"
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/cubes.h"
#include "engine/source_info.h"
#include "platform/image.h"

namespace k58 {

class CameraBrowser;
class CameraDevice;
class Engine;

// The edit that grades live frames: the window's render settings with sharpening, grain,
// halation and bloom at 0, no brush, spots or masks, and the whole picture (the default crop).
EditSettings liveEdit(const EditSettings& renderSettings);
// The source facts given with every live frame ("/live.jpg", 5500 K, the frame's size).
SourceInfo liveSourceInfo(Extent frame);

// Grades frames as the live view shows them, baking cubes only when the live edit changes.
// One frame at a time (not for several threads at once).
class LiveGrader {
public:
    explicit LiveGrader(const Engine& engine) : engine_(engine) {}
    // The frame graded with the live edit and look (only the crop stage of the render, at the
    // frame's own size), drawn as 8-bit Display P3; none when it cannot be drawn.
    std::optional<QImage> grade(const Image& frame, const EditSettings& live, const Look* look);
    // The frame as the camera sent it, drawn the same way.
    static std::optional<QImage> drawn(const Image& frame);
    int bakes() const { return bakes_; }

private:
    const Engine& engine_;
    std::optional<EditSettings> lastEdit_;
    std::optional<std::string> lastLook_;
    Cubes cubes_;
    int bakes_ = 0;
};

class LiveView {
public:
    struct Sources {
        // The window's current render settings (read on the main thread for every frame).
        std::function<EditSettings()> renderSettings;
        // The look of a look id; none when no look has it.
        std::function<std::optional<Look>(const std::string& id)> look;
    };

    LiveView(CameraBrowser& browser, std::shared_ptr<CameraDevice> camera, const Engine& engine, Sources sources);
    // Ends the loop: a frame on its way is dropped.
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Starts the loop (the view came on screen); again while running changes nothing.
    void start();
    // Ends it before the next frame (the view went away).
    void stop() { running_ = false; }
    bool running() const { return running_; }

    const std::shared_ptr<CameraDevice>& camera() const { return camera_; }
    // "With the look": grade frames, or show them as they came.
    bool graded() const { return graded_; }
    void setGraded(bool on) { graded_ = on; }
    // The picture shown last (it stays when frames stop coming).
    const std::optional<QImage>& frame() const { return frame_; }
    double fps() const { return fps_; }
    int failures() const { return failures_; }
    int bakes() const { return grader_->bakes(); }

    // While there is no frame: "Starting live view…", and from the ninth miss in a row "No
    // live view from the camera. Is it connected in PC Remote mode?"; empty with a frame.
    std::string placeholder() const;
    // The look of the open photo's edit, or "No look".
    std::string lookName() const;
    // "12 fps".
    std::string fpsText() const;
    // "Live View — NAME" ("Camera" without one).
    static std::string windowTitle(const std::optional<std::string>& cameraName);
    // The bar's "Take Picture".
    void takePicture();

    // Called on the main thread after each change the view shows (a frame, a miss).
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    CameraTask<> loop();
    void changed();

    CameraBrowser& browser_;
    std::shared_ptr<CameraDevice> camera_;
    Sources sources_;
    std::shared_ptr<LiveGrader> grader_;
    std::function<void()> changed_;
    bool running_ = false;
    bool graded_ = true;
    std::optional<QImage> frame_;
    double fps_ = 0;
    int failures_ = 0;
    // Last: its loop ends before the fields it uses.
    CameraScope scope_;
};

}  // namespace k58
