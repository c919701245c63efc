/*
 * Walks all widgets below a root and collects a line for each text that is cut. A button, label or
 * slider is measured by its width against its size hint, then, outside scroll areas, by its
 * rectangle against each ancestor's up to the root. A middle-elided text is judged by comparing
 * what it shows with its full text. Sizes are read as they stand, so the layout has to be done
 * before the call.
 */
#include "cut_text.h"

#include "ui/controls/value_slider.h"
#include "ui/window/file_info.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>

namespace k58::test {

namespace {

// Inside a scroll area's viewport: scrolled out of view is not cut.
bool scrolled(const QWidget* w, const QWidget* root) {
    // A scroll area's content hangs below its viewport, so finding a viewport among the ancestors
    // is enough.
    for (const QWidget* a = w->parentWidget(); a && a != root; a = a->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget()); area && area->viewport() == a) return true;
    return false;
}

std::string describe(const QWidget* w, const QString& text) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
    return name + " \u201C" + text.toStdString() + "\u201D";
}

}  // namespace

std::vector<std::string> cutTexts(QWidget* root, bool wholeName) {
    std::vector<std::string> out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // isVisibleTo also works while the root itself is not shown.
        if (!w->isVisibleTo(root) || w->width() <= 0 || w->isWindow()) continue;
        QString text;
        int needed = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            needed = b->sizeHint().width();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A wrapped label trades width for height, and one with a picture has no text to cut.
            if (l->wordWrap() || !l->pixmap().isNull()) continue;
            text = l->text();
            needed = l->sizeHint().width();
        } else if (auto* s = qobject_cast<ValueSlider*>(w)) {
            text = s->title();
            needed = s->minimumSizeHint().width();
        } else if (auto* m = qobject_cast<MiddleElidedText*>(w)) {
            const bool name = qobject_cast<FileInfo*>(w->parentWidget()) != nullptr;
            if (m->shown() != m->text() && (wholeName || !name)) out.push_back(describe(w, m->text()) + " is shown as \u201C" + m->shown().toStdString() + "\u201D");
            continue;
        } else {
            continue;
        }
        if (text.trimmed().isEmpty()) continue;
        if (w->width() < needed)
            out.push_back(describe(w, text) + " is " + std::to_string(w->width()) + " wide, needs " + std::to_string(needed));
        if (scrolled(w, root)) continue;
        // Reaching past the widget that holds it (or the window) cuts it at that edge.
        const QRect mine(w->mapTo(root, QPoint()), w->size());
        // The root is tested too before the walk ends. The first holder that is too small stops
        // it, so a widget gets at most one such line.
        for (QWidget* a = w->parentWidget(); a; a = a == root ? nullptr : a->parentWidget()) {
            const QRect holder(a->mapTo(root, QPoint()), a->size());
            if (!holder.contains(mine)) {
                out.push_back(describe(w, text) + " reaches past the edge of " + a->metaObject()->className());
                break;
            }
        }
    }
    return out;
}

}  // namespace k58::test
