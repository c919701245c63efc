#pragma once
// The Lab's variant switcher: one lettered pill per variant of the look, the "+" menu that
// adds, blends and removes variants, and (with two or more) the side-by-side toggle. It
// keeps nothing of its own: it shows the Lab's variants and calls the Lab's operations.
#include <QAbstractButton>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/lab/variant_switcher_rules.h"

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace k58 {

class GlassButton;
class LookBuilder;

class VariantPillButton : public QAbstractButton {
    Q_OBJECT
public:
    VariantPillButton(const VariantPill& pill, QWidget* parent = nullptr);
    const VariantPill& pill() const { return pill_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VariantPill pill_;
};

class VariantSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit VariantSwitcher(LookBuilder& lab, QWidget* parent = nullptr);
    std::vector<VariantPillButton*> pills() const;
    QToolButton* addMenuButton() const { return plus_; }
    QMenu* menu() const { return menu_; }
    GlassButton* sideBySideToggle() const { return toggle_; }

protected:
    void changeEvent(QEvent*) override;

private:
    void refresh();
    void fillMenu();
    LookBuilder& lab_;
    QHBoxLayout* pillRow_;
    std::vector<VariantPill> shown_;
    QToolButton* plus_;
    QMenu* menu_;
    GlassButton* toggle_;
};

}  // namespace k58
