#pragma once
// Before and after as two panes next to each other, for the side-by-side compare layout.
#include <QImage>
#include <QWidget>

#include "model/model_types.h"

namespace k58 {

class ModelState;
class PhotoStage;

struct SideBySideGeometry {
    QRectF half;  // each pane's half, at the origin
    QRectF fit;   // the picture fitted into the half, centred
};
// Each half (W − 12)/2 by H − 30; the after picture's size fitted into it.
SideBySideGeometry sideBySideGeometry(QSizeF view, QSizeF picture);
// The left pane's label: the mode's short title, "Snapshot" in snapshot mode.
std::string beforePaneLabel(CompareMode mode);

class SideBySideCompare : public QWidget {
    Q_OBJECT
public:
    SideBySideCompare(ModelState& model, PhotoStage* stage);
    const QImage& beforePicture() const { return before_; }
    const QImage& afterPicture() const { return after_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    ModelState& model_;
    PhotoStage* stage_;
    ImageRef shownBefore_, shownAfter_;
    QImage before_, after_;
};

}  // namespace k58
