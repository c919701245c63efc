#pragma once
// The photo views' pictures in the screen's own colours. The previews are Display P3; a
// screen with a profile of its own (screenProfile) is shown them converted into it, any
// other the sRGB of a standard screen. Every view that shows a photo draws through here; the
// conversion itself is the engine's (engine/screen_picture.h), given the screen's colours.
// Each screen has its own: a view follows the screen its window is on.
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace k58 {

struct ScreenProfile;

// The colours of the screen `view`'s window is on (the primary screen's for none, or before
// the window is shown), looked up once a run for each screen, on the main thread: the value
// handed to the model for its renders' screen pictures and captured by work for a worker.
std::shared_ptr<const ScreenProfile> screenColours(const QWidget* view = nullptr);

// The profile the view draws in: its description, "sRGB IEC61966-2.1" when the screen
// publishes none.
QString screenProfileName(const QWidget* view = nullptr);
// Whether the primary screen is drawn in the program's own sRGB (it publishes no profile),
// so a picture can be written in the screen's colours directly.
bool screenIsSrgb();

// The image as `view`'s screen should be sent it (no colour space left for Qt to convert
// again); an image without a colour space is taken as sRGB. The last few conversions are
// kept, so a repaint converts nothing. Main thread.
const QImage& inScreenColours(const QImage& image, const QWidget* view = nullptr);

// The conversion alone, uncached, for a worker thread, into the primary screen's colours
// (looked up first on the main thread: screenProfileName()): the image in the screen's
// colours, marked so that inScreenColours hands it back as it is. Converted by Qt to sRGB
// when the profiles cannot be used.
QImage toScreenColours(const QImage& image);

// Calls `changed` on the main thread, while `view` lives, each time its window moves to a
// screen whose colours or backing factor differ from those it was on.
void onScreenChanged(QWidget* view, std::function<void()> changed);

// Where screens' profiles are read from: the display server (screenProfile) unless replaced,
// as tests replace it; a replacement forgets the profiles looked up so far.
void setScreenProfileSource(std::function<std::vector<std::uint8_t>(const QScreen*)> source);

}  // namespace k58
