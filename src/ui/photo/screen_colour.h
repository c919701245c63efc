#pragma once
// The photo views' pictures in the screen's own colours. The previews are Display P3; a
// screen with a profile of its own (screenProfile) is shown them converted into it, any
// other the sRGB of a standard screen. Every view that shows a photo draws through here; the
// conversion itself is the engine's (engine/screen_picture.h), given the screen's colours.
#include <QImage>
#include <QString>

#include <memory>

namespace k58 {

struct ScreenProfile;

// The screen's colours as the desktop publishes them, looked up once a run (first on the main
// thread): the value handed to the model for its renders' screen pictures.
const std::shared_ptr<const ScreenProfile>& screenColours();

// The profile the views draw in: its description, "sRGB IEC61966-2.1" when the screen
// publishes none.
QString screenProfileName();
// Whether the views draw in the program's own sRGB (the screen publishes no profile), so a
// picture can be written in the screen's colours directly.
bool screenIsSrgb();

// The image as the screen should be sent it (no colour space left for Qt to convert
// again); an image without a colour space is taken as sRGB. The last few conversions are
// kept, so a repaint converts nothing. Main thread.
const QImage& inScreenColours(const QImage& image);

// The conversion alone, uncached, for a worker thread (the screen's profile is looked up
// first on the main thread: screenProfileName()): the image in the screen's colours,
// marked so that inScreenColours hands it back as it is. Converted by Qt to sRGB when the
// profiles cannot be used.
QImage toScreenColours(const QImage& image);

}  // namespace k58
