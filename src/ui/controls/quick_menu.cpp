/*
 * Gives a widget a one-entry context menu that adds a key to the quick keys or removes it. The
 * title is worked out when the menu opens, so it matches the model's list at that moment.
 */
#include "ui/controls/quick_menu.h"

#include "model/core_calls_workspace.h"
#include "model/edit_model.h"
#include "model/model_handle.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace k58 {

const char* quickMenuTitle(const ModelState& model, const std::string& key) {
    const auto& keys = core_calls::quickKeys(model);
    return std::find(keys.begin(), keys.end(), key) != keys.end() ? "Remove from Quick" : "Add to Quick";
}

void addQuickMenu(QWidget* widget, ModelState& model, const std::string& key) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    ModelHandle m(model);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, m, key](const QPoint& at) {
        if (!m) return;
        QMenu menu(widget);
        menu.addAction(QString::fromUtf8(quickMenuTitle(*m, key)), [m, key] {
            // Tested again because exec runs its own event loop, during which the model may have
            // gone.
            if (m) core_calls::editModel(*m).toggleQuick(key);
        });
        menu.exec(widget->mapToGlobal(at));
    });
}

}  // namespace k58
