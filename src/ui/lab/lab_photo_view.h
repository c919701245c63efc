#pragma once
// The stage's photo mode: the picture with the look (or without it, or where the selected
// layer applies) fitted with its overlays and tags, the variants side by side, or the
// 100 % view; the photo tools at the top left; picking a colour on the picture.
#include <QWidget>

namespace k58 {

class AppModel;
class LookBuilder;

class LabPhotoView : public QWidget {
    Q_OBJECT
public:
    LabPhotoView(AppModel& model, LookBuilder& builder, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& model_;
    LookBuilder& builder_;
};

}  // namespace k58
