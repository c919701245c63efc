#pragma once
// The editor of the film extras a Lab look carries beside its colour table: grain, glow and
// vignette, each slider one named step, and a button that clears them all at once.
#include <QWidget>

#include "ui/lab/lab_binding.h"

namespace k58 {

class GlassButton;

class ExtrasPanel : public QWidget {
    Q_OBJECT
public:
    explicit ExtrasPanel(LookBuilder& builder, QWidget* parent = nullptr);
    void refresh();
    const SliderSet& sliders() const { return sliders_; }
    GlassButton* clearButton() const { return clear_; }

private:
    LookBuilder& builder_;
    SliderSet sliders_;
    GlassButton* clear_;
};

}  // namespace k58
