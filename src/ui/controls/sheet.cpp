/*
 * Builds the common frame of a sheet: a fixed-width column under a title and a row of buttons at
 * the foot. Content goes into the column before the footer is first asked for, because the row is
 * appended where the column ends at that moment. Height follows wrapped text in two deferred ways:
 * HeightFitter grows a sheet, and shrinkToContent takes surplus height away.
 */
#include "ui/controls/sheet.h"

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

namespace {

// Only raises the height and its minimum, so a sheet that is already taller stays as it is. As the
// sheet's child it is deleted with it.
class HeightFitter : public QObject {
public:
    explicit HeightFitter(QDialog* sheet) : QObject(sheet), sheet_(sheet) { sheet->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // After the layout has had its say, which sets the window's minimum without wrapping.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    void fit() {
        QLayout* l = sheet_->layout();
        if (!l || !l->hasHeightForWidth()) return;
        // The height the texts need at the sheet's real width: if that is 380 in a sheet 340 tall,
        // both the minimum and the height become 380.
        const int h = l->totalHeightForWidth(sheet_->width());
        if (h <= 0) return;
        if (sheet_->minimumHeight() < h) sheet_->setMinimumHeight(h);
        if (sheet_->height() < h) sheet_->resize(sheet_->width(), h);
    }
    QDialog* sheet_;
};

}  // namespace

QLabel* sheetTitle(const QString& text, QWidget* parent) { return plainLabel(text, 17, FontWeight::bold, parent); }

void fitHeightToWidth(QDialog* sheet) {
    if (!sheet->findChild<HeightFitter*>(QString(), Qt::FindDirectChildrenOnly)) new HeightFitter(sheet);
}

void shrinkToContent(QDialog* sheet) {
    QPointer<QDialog> guard(sheet);
    QTimer::singleShot(0, sheet, [guard] {
        QLayout* l = guard ? guard->layout() : nullptr;
        if (!l || !l->hasHeightForWidth()) return;
        l->activate();
        const int h = l->totalHeightForWidth(guard->width());
        if (h <= 0 || guard->height() <= h) return;
        // The minimum is set first because resize cannot go below it, and HeightFitter may have
        // raised it: with a minimum of 420, a sheet whose content needs 380 would stay at 420.
        guard->setMinimumHeight(h);
        guard->resize(guard->width(), h);
    });
}

QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, int width) {
    sheet->setWindowTitle(title);
    sheet->setFixedWidth(width);
    fitHeightToWidth(sheet);
    auto* col = columnLayout(sheet, {22, 22, 22, 22}, 14);
    col->addWidget(sheetTitle(title, sheet));
    return col;
}

SheetFooter::SheetFooter(QDialog* sheet, QBoxLayout* column) : sheet_(sheet), row_(new QHBoxLayout) {
    column->addLayout(row_);
}

// Call this before adding the right-hand buttons: the row only appends, so a later lead would
// stand to the right of the stretch.
QWidget* SheetFooter::lead(QWidget* widget, int stretch, Qt::Alignment alignment) {
    row_->addWidget(widget, stretch, alignment);
    // A note that takes the room leaves none to make.
    if (stretch > 0) roomMade_ = true;
    return widget;
}

QPushButton* SheetFooter::leadButton(const QString& title) {
    auto* b = new QPushButton(title, sheet_);
    lead(b);
    return b;
}

void SheetFooter::room() {
    // One stretch is enough; a second would share the free space and push the buttons apart.
    if (roomMade_) return;
    roomMade_ = true;
    row_->addStretch(1);
}

QWidget* SheetFooter::right(QWidget* widget) {
    room();
    row_->addWidget(widget);
    return widget;
}

QPushButton* SheetFooter::button(const QString& title) {
    auto* b = new QPushButton(title, sheet_);
    right(b);
    return b;
}

QPushButton* SheetFooter::cancel(const QString& title) {
    QPushButton* b = button(title);
    QObject::connect(b, &QPushButton::clicked, sheet_, &QDialog::reject);
    return b;
}

QPushButton* SheetFooter::primary(const QString& title) {
    QPushButton* b = button(title);
    b->setDefault(true);
    return b;
}

QPushButton* SheetFooter::done(std::function<void()> press, bool asDefault) {
    QPushButton* b = asDefault ? primary(QStringLiteral("Done")) : button(QStringLiteral("Done"));
    // A given press replaces accept, so the sheet stays open unless press closes it.
    if (press) QObject::connect(b, &QPushButton::clicked, sheet_, std::move(press));
    else QObject::connect(b, &QPushButton::clicked, sheet_, &QDialog::accept);
    return b;
}

Sheet::Sheet(QWidget* parent) : QDialog(parent) {}

QVBoxLayout* Sheet::column(const QString& title, int width) {
    column_ = sheetColumn(this, title, width);
    // Relies on sheetColumn adding the title as the column's first item.
    title_ = qobject_cast<QLabel*>(column_->itemAt(0)->widget());
    return column_;
}

QVBoxLayout* Sheet::column(const QString& title, int width, const QString& intro, int spacing) {
    QVBoxLayout* col = column(title, width);
    col->setSpacing(spacing);
    col->addWidget(caption(intro, 12, this));
    return col;
}

// The argument counts on the first call only; later calls return the same footer. A column or a
// box layout has to exist by then, as the footer's constructor adds its row to it.
SheetFooter& Sheet::footer(QBoxLayout* at) {
    // A sheet that lays out its own column gets the footer at that column's end.
    if (!footer_) {
        if (!at) at = column_ ? column_ : qobject_cast<QBoxLayout*>(layout());
        footer_ = std::make_unique<SheetFooter>(this, at);
    }
    return *footer_;
}

}  // namespace k58
