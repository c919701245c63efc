#pragma once
// The rows the inspector's tabs are built of, each bound to the model: choice rows and check
// boxes that write one undo step, captions and tips, sections with their Reset, and rows
// shown only while the edit calls for them. Sliders over a field are in ui/field_slider.h.
#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model_row_fwd.h"
#include "ui/controls/theme.h"
#include "ui/controls/value_slider.h"

class QCheckBox;
class QLabel;
class QWidget;

namespace k58 {

class GlassSegmented;
class PanelSection;

// A choice row over an edit field; `write` runs as one undo step (the caller's rule: film or
// not). Refreshed from the edit on every write.
GlassSegmented* choiceRow(ModelState& model, std::vector<QString> titles, std::function<int(const EditSettings&)> read,
                          std::function<void(EditSettings&, int)> write, bool film, QWidget* parent,
                          double fontSize = 12);

template <class E>
GlassSegmented* enumChoice(ModelState& model, E EditSettings::*field, bool film, QWidget* parent,
                           double fontSize = 12) {
    std::vector<QString> titles;
    for (E e : allCases<E>()) titles.push_back(QString::fromUtf8(label(e).data(), int(label(e).size())));
    return choiceRow(
        model, std::move(titles), [field](const EditSettings& s) { return int(s.*field); },
        [field](EditSettings& s, int i) { s.*field = E(i); }, film, parent, fontSize);
}

// A check box over a Bool field: a change is one undo step, turning film on when `film`.
QCheckBox* editCheck(ModelState& model, const QString& title, bool EditSettings::*field, const QString& help, bool film,
                     QWidget* parent);

// A caption naming the control below it (12.5 pt, medium).
QLabel* rowCaption(const QString& text, QWidget* parent);
// A tip shown while panel tips are on; `text` (when given) rewrites it from the edit.
QLabel* rowTip(ModelState& model, const QString& fixed, QWidget* parent,
               std::function<std::string(const EditSettings&)> text = {});
// A small note in the dim colour (always shown).
QLabel* rowNote(const QString& text, QWidget* parent);

// Shows `widget` only while `when` holds; checked after each write of `prop` (and at once).
void showWhile(ModelState& model, QWidget* widget, ModelRow prop, std::function<bool(const ModelState&)> when);

// A section of a tab: the header bound to the model's sets under `id`, the object named
// `id` so find-a-control and scroll-to reach it.
PanelSection* tabSection(ModelState& model, const QString& title, const std::string& id, bool bypassable,
                         std::function<void()> reset, std::function<void()> onAuto, QWidget* parent);

// A column of a tab: a widget with a top-aligned vertical layout and no spacing.
QWidget* tabColumn(QWidget* parent);

}  // namespace k58

namespace k58 {

// A small switch: a rounded track with its knob, checkable like a check box.
class SwitchToggle : public QAbstractButton {
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// Lays a veil of the panel's ground over a widget, so it reads as dimmed while staying
// usable (the veil lets every click through). Opacity 1 shows no veil.
class DimVeil : public QWidget {
public:
    explicit DimVeil(QWidget* over);
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_ = 1;
};

// The check-box indicator drawn in the theme's colours, so it shows on either ground.
void styleCheck(QCheckBox* box);

// Runs `apply` now and again whenever the application's appearance changes, so colours set
// on a widget follow the theme.
void followTheme(QWidget* widget, std::function<void()> apply);
// A label's text in a theme colour, following the theme.
void themeText(QLabel* label, ThemeColour colour);

}  // namespace k58
