#pragma once
// The editor of a Colour Fill layer: its colour well and a word on the blends that suit it.
#include <QWidget>

#include "ui/lab/lab_binding.h"

namespace k58 {

class ColourWell;

class ColourFillEditor : public QWidget {
    Q_OBJECT
public:
    explicit ColourFillEditor(LayerAccess layer, QWidget* parent = nullptr);
    void refresh();
    ColourWell* well() const { return well_; }

private:
    LayerAccess layer_;
    ColourWell* well_;
};

}  // namespace k58
