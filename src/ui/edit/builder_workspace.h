#pragma once
// The Looks workspace: the Lab docked in the main window, with the photo strip under it
// while the strip is on and the window holds two or more photos.
#include <QWidget>

namespace k58 {

class ModelState;
class LookBuilderView;
class PhotoStrip;

class BuilderWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit BuilderWorkspace(ModelState& model, QWidget* parent = nullptr);
    LookBuilderView* lab() const { return lab_; }
    // The rule and the strip under the Lab.
    QWidget* stripArea() const { return stripArea_; }
    PhotoStrip* strip() const { return strip_; }
    // Whether the strip belongs under the Lab.
    static bool showsStrip(const ModelState& model);

private:
    ModelState& model_;
    LookBuilderView* lab_;
    QWidget* stripArea_;
    PhotoStrip* strip_;
};

}  // namespace k58
