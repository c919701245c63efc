#pragma once
// Screenshots of the application's own windows: the target window and the windows in front
// of it that overlap it, composited back to front over their union at the screen's pixel
// ratio. Grabbing widgets works on every platform, the offscreen one included.
#include <string>
#include <vector>

#include <QImage>

class QWidget;

namespace k58 {

// The window a screenshot shows: the first visible top-level window that is not a dialog
// over another window; with `lab`, the Lab window first (by its id or title), then any.
QWidget* snapshotTarget(bool lab);
// The windows captured with the target, front first, target last: its visible dialogs, and
// (without `lab`) the other visible windows overlapping it.
std::vector<QWidget*> snapshotWindows(QWidget* target, bool lab);
// One window's description for the debug list: class, “title”, id or "-", visible=, sheet=.
std::string describeWindow(QWidget* window);
// The composite of the windows (front first); a null image when nothing could be grabbed.
QImage captureWindows(const std::vector<QWidget*>& windows);

// Captures and writes the PNG; prints "snapshot WxH -> path" and returns true, or prints
// "snapshot failed" (and why) and returns false.
bool writeSnapshot(const std::string& path, bool lab, bool debug);

}  // namespace k58
