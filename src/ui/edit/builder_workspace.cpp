/*
 * Stacks the Lab above a strip area made of a hairline and the photo strip on a themed ground. The
 * Lab takes the spare height, and the area under it is shown or hidden as one widget whenever the
 * model's strip setting or its list of photos changes.
 */
#include "ui/edit/builder_workspace.h"

#include "model/core_calls_photos.h"
#include "model/core_calls_window_shown.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_window.h"
#include "ui/strip/photo_strip.h"
#include "ui/controls/theme.h"
#include "ui/controls/hairline.h"

#include <QVBoxLayout>

namespace k58 {

// A single photo gives nothing to switch between, so the strip needs two.
bool BuilderWorkspace::showsStrip(const ModelState& model) { return core_calls::showStrip(model) && core_calls::photos(model).size() >= 2; }

BuilderWorkspace::BuilderWorkspace(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    lab_ = new LookBuilderView(model_, true, this);
    column->addWidget(lab_, 1);
    stripArea_ = new QWidget(this);
    auto* under = columnLayout(stripArea_, {0, 0, 0, 0}, 0);
    under->addWidget(new Hairline(stripArea_));
    auto* ground = new QWidget(stripArea_);
    // A plain child widget does not paint its palette's window colour unless asked to.
    ground->setAutoFillBackground(true);
    followTheme(ground, [ground] {
        QPalette p = ground->palette();
        p.setColor(QPalette::Window, Theme::bg());
        ground->setPalette(p);
    });
    auto* margins = new QVBoxLayout(ground);
    margins->setContentsMargins(12, 8, 12, 8);
    strip_ = new PhotoStrip(model_, ground);
    margins->addWidget(strip_);
    under->addWidget(ground);
    column->addWidget(stripArea_);
    // The answer depends on two model values, so both are watched with the same function.
    auto refresh = [this] { stripArea_->setVisible(showsStrip(model_)); };
    ModelBinder::of(model_).watch(stripArea_, core::showStrip, refresh);
    ModelBinder::of(model_).watch(stripArea_, core::photos, refresh);
}

}  // namespace k58
