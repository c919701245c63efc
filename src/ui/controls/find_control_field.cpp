/*
 * Searches the control index as the user types and takes them to the chosen result. Each change of
 * text or selection runs rebuild, which makes all the rows anew from results, so no result list is
 * kept between events. Return and a click both end in go, which clears the model's showing flag
 * before moving to the control. Arrow keys and Escape are caught by an event filter, so the text
 * field keeps the focus throughout.
 */
#include "ui/controls/find_control_field.h"

#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

void goToControl(ModelState& model, const FoundControl& c) {
    core_calls::setTab(model, c.tab);
    // A control without a section needs only its tab.
    if (!c.section) return;
    SectionSet open = core_calls::editSections(model);
    // Adding to the set already open leaves the user's other sections as they were.
    open.insert(*c.section);
    core_calls::setEditSections(model, std::move(open));
    std::string id = *c.section;
    // The id is captured by value because c may be gone when the timer fires. With PanelFind as
    // the context object, the call is dropped if that object is destroyed first.
    QTimer::singleShot(120, &PanelFind::shared(), [id] { PanelFind::shared().reveal(id); });
}

int moveSelection(int selected, int step, int count) {
    // Only the sign of step matters, and the selection stops at the ends instead of wrapping: with
    // 8 results, down from 7 gives min(8, 7) = 7. With none, down gives 0.
    return step > 0 ? std::min(selected + 1, std::max(count - 1, 0)) : std::max(selected - 1, 0);
}

FindControlField::FindControlField(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(300);
    auto* col = columnLayout(this, {10, 10, 10, 10}, 6);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find a control"));
    field_->setFont(Fonts::p(13));
    field_->setFixedHeight(28);
    field_->installEventFilter(this);
    col->addWidget(field_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    col->addLayout(rows_);
    none_ = new QLabel(this);
    none_->setTextFormat(Qt::PlainText);  // the query is typed text
    none_->setFont(Fonts::p(11));
    col->addWidget(none_);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        // The old index would point at an unrelated result of the new query.
        selected_ = 0;
        rebuild();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        auto found = results();
        // With no results the selection is still 0, so this test makes Return do nothing.
        if (selected_ >= 0 && selected_ < int(found.size())) go(found[std::size_t(selected_)]);
    });
    rebuild();
}

std::vector<FoundControl> FindControlField::results() const { return ControlIndex::search(field_->text().toStdString()); }

QString FindControlField::message() const {
    if (field_->text().isEmpty() || !results().empty()) return {};
    return QStringLiteral("No control called \u201c%1\u201d").arg(field_->text());
}

void FindControlField::rebuild() {
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
    // deleted here.
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto found = results();
    for (std::size_t i = 0; i < found.size(); ++i) {
        auto* row = new QPushButton(this);
        row->setFlat(true);
        row->setFixedHeight(26);
        row->setText(QString::fromStdString(found[i].name + "    " + found[i].where()));
        row->setFont(Fonts::p(12.5, FontWeight::medium));
        QColor on = Theme::fg();
        on.setAlphaF(int(i) == selected_ ? 0.12 : 0);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px; border: none; border-radius: 6px;"
                                          " background: %1; }")
                               .arg(on.name(QColor::HexArgb)));
        // The click handler needs its own copy, as found ends with this call.
        FoundControl c = found[i];
        connect(row, &QPushButton::clicked, this, [this, c] { go(c); });
        rows_->addWidget(row);
    }
    QString m = message();
    none_->setText(m);
    none_->setVisible(!m.isEmpty());
}

void FindControlField::go(const FoundControl& c) {
    // Cleared first, so that hideEvent finds the flag already off when close hides the popup.
    core_calls::setShowingFindControl(model_, false);
    goToControl(model_, c);
    // Closes only when this widget is a window of its own; placed inside another window, it leaves
    // that window open.
    if (window() == this) close();
}

bool FindControlField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
            selected_ = moveSelection(selected_, k->key() == Qt::Key_Down ? 1 : -1, int(results().size()));
            rebuild();
            // Returning true keeps the key from the line edit; other keys go on to it and edit the
            // query.
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            core_calls::setShowingFindControl(model_, false);
            if (window() == this) close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindControlField::showEvent(QShowEvent*) { field_->setFocus(); }

void FindControlField::hideEvent(QHideEvent*) {
    // Covers the popup being hidden without go or Escape, so the model does not go on believing it
    // is shown.
    if (core_calls::showingFindControl(model_)) core_calls::setShowingFindControl(model_, false);
}

}  // namespace k58
