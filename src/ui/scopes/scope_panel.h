#pragma once
// The scope at the top of the inspector, always dark: the histogram with its clipping marks,
// or the waveform, parade or vectorscope picture over its graticule, and the menu that
// chooses the kind.
#include <QWidget>

#include <vector>

#include "model/model_types.h"

class QToolButton;
class QVariantAnimation;

namespace k58 {

class ModelState;
class HistogramView;

// The kinds' titles, short labels and heights in points.
const char* scopeTitle(ScopeKind kind);
const char* scopeShort(ScopeKind kind);
int scopeHeight(ScopeKind kind);
// Chooses a scope: a different kind clears the old picture and asks for a render.
void setScope(ModelState& model, ScopeKind kind);

// Where the vectorscope's six 75 % targets lie in a square of side S centred at the origin
// (y down): name and position, in drawing order.
struct ScopeTarget {
    const char* name;
    double x, y;
    double r, g, b;
};
std::vector<ScopeTarget> vectorTargets(double side);

class ScopeImageView : public QWidget {
public:
    ScopeImageView(ModelState& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ModelState& model_;
};

class ScopePanel : public QWidget {
    Q_OBJECT
public:
    explicit ScopePanel(ModelState& model, QWidget* parent = nullptr);
    QToolButton* menuButton() const { return menu_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    ModelState& model_;
    HistogramView* histogram_;
    ScopeImageView* picture_;
    QToolButton* menu_;
    QVariantAnimation* resize_ = nullptr;
};

}  // namespace k58
