#pragma once
// The editor of a Black & White layer: the lens filter its mix matches (choosing one sets its
// eight values) and a slider per hue band for how light that colour's grey is.
#include <QWidget>

#include "ui/lab/lab_binding.h"

class QMenu;
class QToolButton;

namespace k58 {

class MonoMixEditor : public QWidget {
    Q_OBJECT
public:
    explicit MonoMixEditor(LayerAccess layer, QWidget* parent = nullptr);
    void refresh();
    QToolButton* filterButton() const { return filter_; }
    const SliderSet& bands() const { return bands_; }
    // The filter menu as it is now, check marks included.
    QMenu* filterMenu();
    // One step "Filter".
    void choose(MonoMix::Filter filter);

private:
    LayerAccess layer_;
    QToolButton* filter_;
    SliderSet bands_;
};

}  // namespace k58
