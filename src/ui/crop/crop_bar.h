#pragma once
// The crop controls under the photo while cropping: ratios, the custom ratio, turns, flip
// and swap, the guide and the output size; straightening, Auto and line levelling, the
// keystone corrections, letterbox, Reset and Done.
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;
class GlassSegmented;

class CropBar : public QWidget {
    Q_OBJECT
public:
    explicit CropBar(ModelState& model, QWidget* parent = nullptr);
    GlassSegmented* ratios() const { return ratios_; }
    QToolButton* more() const { return more_; }
    QToolButton* guide() const { return guide_; }
    GlassButton* swap() const { return swap_; }
    GlassButton* levelButton() const { return level_; }
    QLabel* sizeLine() const { return size_; }
    QLineEdit* customWidth() const { return customW_; }
    QLineEdit* customHeight() const { return customH_; }

private:
    void refresh();

    ModelState& model_;
    GlassSegmented* ratios_;
    QToolButton* more_;
    QToolButton* guide_;
    GlassButton* swap_;
    GlassButton* level_;
    QLabel* size_;
    QWidget* custom_;
    QLineEdit* customW_;
    QLineEdit* customH_;
    int menuRatio_ = -1;  // the ratio the More menu was built for
};

}  // namespace k58
