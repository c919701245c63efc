/*
 * Takes pictures of the application's own windows by grabbing the widgets and painting them onto
 * one image. writeSnapshot ties the steps together: it picks a target, collects the windows in
 * front of it, composites them, encodes the PNG in memory and then writes it. The window list runs
 * front first with the target last, an order the compositing relies on by painting it in reverse.
 */
#include "app/snapshot.h"

#include "platform/error.h"
#include "platform/files.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace k58 {

namespace {

// A dialog without a parent is not a sheet, so it can be a target itself.
bool isSheet(QWidget* w) { return qobject_cast<QDialog*>(w) && w->parentWidget(); }

bool isLab(QWidget* w) {
    return w->windowTitle() == "Lab" || w->objectName().contains("look-builder");
}

std::vector<QWidget*> windowList() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow()) out.push_back(w);
    return out;
}

}  // namespace

QWidget* snapshotTarget(bool lab) {
    auto list = windowList();
    // Pass 0 accepts only a Lab window and pass 1 accepts any; without lab the loop starts at pass
    // 1. With lab set and no visible Lab window, the result is therefore the same as without it.
    for (int pass = lab ? 0 : 1; pass < 2; ++pass)
        for (QWidget* w : list)
            if (w->isVisible() && !isSheet(w) && (pass == 1 || isLab(w))) return w;
    return nullptr;
}

std::vector<QWidget*> snapshotWindows(QWidget* target, bool lab) {
    std::vector<QWidget*> out;
    if (!target) return out;
    QRect frame = target->geometry();
    for (QWidget* w : windowList()) {
        if (w == target || !w->isVisible() || !w->geometry().intersects(frame)) continue;
        // The parent may be a widget deep inside the target, so its window is compared and not the
        // parent itself.
        bool child = w->parentWidget() && w->parentWidget()->window() == target;
        if (lab && !child) continue;
        // Only windows that stand in front of the target: its own dialogs and popups.
        if (!child && !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    // The target goes last, because captureWindows paints from the end of the list and the target
    // must lie beneath the rest.
    out.push_back(target);
    return out;
}

std::string describeWindow(QWidget* w) {
    std::string id = w->objectName().isEmpty() ? "-" : w->objectName().toStdString();
    return std::string(w->metaObject()->className()) + " \u201C" + w->windowTitle().toStdString() + "\u201D " + id +
           " visible=" + (w->isVisible() ? "true" : "false") + " sheet=" + (isSheet(w) ? "true" : "false");
}

// Gives a null image for an empty list, an empty union, or when every grab came back null.
QImage captureWindows(const std::vector<QWidget*>& windows) {
    if (windows.empty()) return {};
    QRect united;
    qreal ratio = 1;
    for (QWidget* w : windows) {
        united = united.united(w->geometry());
        // The highest pixel ratio among the windows is used, so none of them is scaled down.
        ratio = std::max(ratio, w->devicePixelRatioF());
    }
    if (united.isEmpty()) return {};
    // The image is sized in device pixels while painting stays in window coordinates. A union of
    // 800 by 600 at ratio 2 gives a 1600 by 1200 image, still painted as 800 by 600.
    QImage out((united.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    bool any = false;
    // Back to front: the target (last) first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QPixmap shot = (*it)->grab();
        if (shot.isNull()) continue;
        any = true;
        // Window positions are on the screen, so the union's corner is subtracted: a window at
        // 150, 80 in a union starting at 100, 50 lands at 50, 30.
        p.drawPixmap((*it)->geometry().topLeft() - united.topLeft(), shot);
    }
    p.end();
    if (!any) return {};
    return out;
}

bool writeSnapshot(const std::string& path, bool lab, bool debug) {
    if (debug) {
        std::string line = "windows: [";
        bool first = true;
        for (QWidget* w : windowList()) {
            line += (first ? "\"" : ", \"") + describeWindow(w) + "\"";
            first = false;
        }
        std::printf("%s]\n", line.c_str());
    }
    QImage image = captureWindows(snapshotWindows(snapshotTarget(lab), lab));
    if (image.isNull()) {
        std::printf("snapshot failed\n");
        std::fflush(stdout);
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding goes to memory first, so its outcome is known before the file is committed.
    bool saved = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
    try {
        OutputFile file(path);
        file.write(std::string_view(png.constData(), std::size_t(png.size())));
        // commit is reached only when the encoding succeeded; a file error clears saved, and both
        // failures share the message below.
        if (saved) file.commit();
    } catch (const QuillfernError&) {
        saved = false;
    }
    if (!saved) {
        std::printf("snapshot failed: can't write %s\n", path.c_str());
        std::fflush(stdout);
        return false;
    }
    // Prints the size in device pixels, which on a dense screen is larger than the window's own
    // size.
    std::printf("snapshot %dx%d -> %s\n", image.width(), image.height(), path.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace k58
