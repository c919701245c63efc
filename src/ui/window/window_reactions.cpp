/*
 * Handles file drags and drops for the whole window and reacts to two model rows from outside any
 * pane. As an event filter on the window it sees drags before the window does, accepts those with
 * URLs, and sorts a drop into colour tables, projects and photos. The row watchers run on their
 * own, bringing up the strip or calling the openLab_ function.
 */
#include "ui/window/window_reactions.h"

#include "model/core_calls_photos.h"
#include "model/core_calls_window_shown.h"
#include "model/core_ids_photos.h"
#include "model/photos_model.h"
#include "model/looks_calls.h"
#include "ui/controls/binding.h"
#include "ui/window/open_files.h"
#include "ui/controls/window_rules.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <memory>

namespace k58 {

WindowReactions::WindowReactions(ModelState& model, QWidget* window)
    : QObject(window), model_(model), count_(core_calls::photos(model).size()) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // Only later changes count: the count the window starts with is the baseline.
    ModelBinder::of(model_).watch(this, core::photos, [this] {
        std::size_t now = core_calls::photos(model_).size();
        if (stripComesUp(count_, now) && !core_calls::showStrip(model_)) core_calls::setShowStrip(model_, true);
        // Stored even when the strip stays as it is, so the next change is compared with the
        // latest count.
        count_ = now;
    });
    // Every raise of the request counter, not the value the window starts with.
    auto started = std::make_shared<bool>(false);
    // The flag stays false until watch returns, so a call made while it is being set up opens
    // nothing.
    ModelBinder::of(model_).watch(this, looks_calls::builderRequestRow(), [this, started] {
        if (*started && openLab_) openLab_();
    });
    *started = true;
}

bool WindowReactions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* e = static_cast<QDropEvent*>(event);
        if (e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        QList<QUrl> list = e->mimeData()->urls();
        if (list.isEmpty()) {
            e->ignore();
            return true;
        }
        DropSplit split = splitDrop(std::vector<QUrl>(list.begin(), list.end()));
        if (!split.cubes.empty()) importCubes(model_, split.cubes);
        // A project's folder opens the project; photos and folders beside it open as ever.
        std::vector<QUrl> photos;
        for (const QUrl& url : split.others) {
            if (isProjectURL(url)) openURL(model_, url);
            else photos.push_back(url);
        }
        // One call for all the photos together, and none when the drop held only tables and
        // projects.
        if (!photos.empty()) core_calls::photosModel(model_).open(photos);
        e->acceptProposedAction();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace k58
