#pragma once
// The base of every sheet, as one dialog class sets its standard buttons, main widget and
// default button in one place: the column a sheet is laid out in (the title on top, a fixed
// width, as tall as its wrapped texts need) and its footer, the row of buttons made once.
// A sheet only adds its content between them.
#include <QDialog>

#include <functional>
#include <memory>

// The widgets and layouts sheets keep, declared once for every sheet's header.
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace k58 {

// The row at a sheet's foot: what stands at its left (a note, a count, a button of the
// sheet's own), then the room between, then the buttons at its right in the order asked for,
// the primary action last. Widgets are made in the order asked for, which is the tab order.
// A command's button is one of these bound by id (bindButton in ui/commands/commands.h; a
// primary action that is a command: primaryCommand there).
class SheetFooter {
public:
    SheetFooter(QDialog* sheet, QBoxLayout* column);
    // Something at the left; a stretch of 1 lets a wrapping note take the room itself.
    QWidget* lead(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    QPushButton* leadButton(const QString& title);
    // Something at the right, before the buttons that follow.
    QWidget* right(QWidget* widget);
    // "Cancel" (or another title, "Close"): closes the sheet as cancelled (its reject, as
    // Escape does).
    QPushButton* cancel(const QString& title = QStringLiteral("Cancel"));
    // A button at the right that is neither.
    QPushButton* button(const QString& title);
    // The primary action: the default button, which Return presses.
    QPushButton* primary(const QString& title = {});
    // "Done": closes the sheet (accept) unless `press` says otherwise; the default button
    // unless `asDefault` is false (a sheet that has nothing for Return to do).
    QPushButton* done(std::function<void()> press = {}, bool asDefault = true);
    QHBoxLayout* row() const { return row_; }
    QDialog* sheet() const { return sheet_; }

private:
    void room();
    QDialog* sheet_;
    QHBoxLayout* row_;
    bool roomMade_ = false;
};

class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget* parent = nullptr);

protected:
    // The sheet's column: the window title, the fixed width, 22 points of inset, 14 between
    // rows, and the title on top; the sheet keeps as tall as its wrapped texts need.
    QVBoxLayout* column(const QString& title, int width);
    // The same with the rows `spacing` apart and the sheet's introduction under the title: a
    // 12-point caption.
    QVBoxLayout* column(const QString& title, int width, const QString& intro, int spacing = 14);
    QLabel* titleLabel() const { return title_; }
    // The footer, added at the end of the column (or of `at`, or of the sheet's own box layout)
    // when first asked for.
    SheetFooter& footer(QBoxLayout* at = nullptr);

private:
    QVBoxLayout* column_ = nullptr;
    QLabel* title_ = nullptr;
    std::unique_ptr<SheetFooter> footer_;
};

// The sheet's title: 17 points, bold.
QLabel* sheetTitle(const QString& text, QWidget* parent);
// A column as Sheet::column makes it, for a dialog that is not a Sheet.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, int width);
// Keeps a sheet of fixed width as tall as its wrapped texts need at that width (Qt sizes a
// window by its size hint, which wraps text at another width, and cuts the rest off).
// sheetColumn does it for the sheets it makes.
void fitHeightToWidth(QDialog* sheet);
// Once the layout has settled: the sheet made no taller than its content at its width, as
// when a row it showed (a progress bar) has gone; a taller sheet would spread the gap over
// its texts.
void shrinkToContent(QDialog* sheet);

}  // namespace k58
