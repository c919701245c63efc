/*
 * Finds the colour profile of the screen a view is on and converts pictures into it. Profiles are
 * read through a replaceable source and kept per screen in a list behind a mutex, since workers
 * ask for them too. Converted pictures go into a small cache that has no lock and belongs to the
 * main thread. ScreenWatch remembers what a view was last drawn for and calls back when a move
 * changes it.
 */
#include "ui/photo/screen_colour.h"

#include <array>
#include <mutex>
#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "engine/screen_picture.h"
#include "platform/display_profile.h"

namespace k58 {

namespace {

using Source = std::function<std::vector<std::uint8_t>(const QScreen*)>;

struct Looked {
    QPointer<QScreen> screen;
    std::shared_ptr<const ScreenProfile> colours;
};

// Workers read the primary screen's colours (toScreenColours) while the main thread may look
// up another screen's.
std::mutex lookedMutex;
std::vector<Looked> looked;
Source source;

// The lock is released while the profile is read, so a slow read holds up no other lookup. The
// source is copied out under the lock first, because setScreenProfileSource may replace it
// meanwhile.
std::shared_ptr<const ScreenProfile> coloursOf(QScreen* screen) {
    {
        const std::lock_guard lock(lookedMutex);
        for (const Looked& l : looked)
            if (l.screen == screen) return l.colours;
    }
    Source from;
    {
        const std::lock_guard lock(lookedMutex);
        from = source;
    }
    auto colours =
        std::make_shared<const ScreenProfile>(ScreenProfile::published(from ? from(screen) : screenProfile(screen)));
    const std::lock_guard lock(lookedMutex);
    // A QPointer turns null when its screen is destroyed, so a new screen at the same address
    // cannot pick up the old one's colours.
    std::erase_if(looked, [](const Looked& l) { return l.screen.isNull(); });
    looked.push_back({screen, colours});
    return colours;
}

QScreen* screenOf(const QWidget* view) {
    QScreen* s = view ? view->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

// Follows the view's window (made when it is first shown, changed when it is reparented) and
// tells of a move to a screen drawn otherwise.
class ScreenWatch : public QObject {
public:
    // The watch is a child of the view and is deleted with it. The colours and backing factor read
    // here are the baseline, so a first show on a screen that matches them calls nothing.
    ScreenWatch(QWidget* view, std::function<void()> changed)
        : QObject(view), view_(view), changed_(std::move(changed)), colours_(screenColours(view)),
          backing_(view->devicePixelRatioF()) {
        view->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) follow();
        return false;
    }

private:
    void follow() {
        QWindow* w = view_->window()->windowHandle();
        if (w == window_) return;
        QObject::disconnect(connection_);
        window_ = w;
        if (w) connection_ = connect(w, &QWindow::screenChanged, this, [this] { check(); });
        check();
    }

    void check() {
        auto colours = screenColours(view_);
        const double backing = view_->devicePixelRatioF();
        // Profiles are compared by value, not by pointer: a move between screens with equal
        // profiles and backing is silent, while one from backing 1 to 2 calls back.
        if (*colours == *colours_ && backing == backing_) return;
        colours_ = std::move(colours);
        backing_ = backing;
        changed_();
    }

    QWidget* view_;
    std::function<void()> changed_;
    std::shared_ptr<const ScreenProfile> colours_;
    double backing_;
    QPointer<QWindow> window_;
    QMetaObject::Connection connection_;
};

struct Converted {
    qint64 key = 0;
    std::shared_ptr<const ScreenProfile> colours;
    QImage image;
};

}  // namespace

std::shared_ptr<const ScreenProfile> screenColours(const QWidget* view) { return coloursOf(screenOf(view)); }

QString screenProfileName(const QWidget* view) { return QString::fromStdString(screenColours(view)->name); }

bool screenIsSrgb() { return screenColours()->srgb; }

const QImage& inScreenColours(const QImage& image, const QWidget* view) {
    static std::array<Converted, 4> kept;
    static std::size_t next = 0;
    if (image.isNull() || markedInScreenColours(image)) return image;
    const std::shared_ptr<const ScreenProfile> colours = screenColours(view);
    // Colours are matched by pointer, as coloursOf keeps handing out the object it listed for a
    // screen. Once setScreenProfileSource clears that list, lookups make new objects and the older
    // conversions stop matching.
    for (const Converted& c : kept)
        if (c.key == image.cacheKey() && c.colours == colours && !c.image.isNull()) return c.image;
    QImage out;
    if (!convertedToScreenColours(image, *colours, out)) return image;  // Qt's own conversion to sRGB stands
    // Slots are reused in turn, the fifth conversion overwriting the first, so the returned
    // reference is for use at once, not for keeping.
    Converted& slot = kept[next++ % kept.size()];
    slot = {image.cacheKey(), colours, std::move(out)};
    return slot.image;
}

QImage toScreenColours(const QImage& image) { return toScreenColours(image, *screenColours()); }

void onScreenChanged(QWidget* view, std::function<void()> changed) { new ScreenWatch(view, std::move(changed)); }

// An empty replacement brings screenProfile back.
void setScreenProfileSource(Source replacement) {
    const std::lock_guard lock(lookedMutex);
    source = std::move(replacement);
    looked.clear();
}

}  // namespace k58
