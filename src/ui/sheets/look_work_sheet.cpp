/*
 * Shows the running look job that the looks model holds in lookWork and lets a person stop it. The
 * title is read once, when the sheet is built; the fraction and status are copied again whenever
 * the model reports a change of lookWork. Stop and reject() share one path, which asks the
 * Lightroom model to stop the job and then closes the sheet.
 */
#include "ui/sheets/look_work_sheet.h"

#include "model/lightroom_model.h"
#include "model/looks_model.h"
#include "model/model_row_type.h"
#include "ui/controls/fonts.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

LookWorkSheet::LookWorkSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setObjectName("lookWorkSheet");
    const QString heading = core_calls::looksModel(model_).lookWork() ? QString::fromStdString(core_calls::looksModel(model_).lookWork()->title) : QString();
    auto* col = column(heading, 480);
    title_ = titleLabel();
    title_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    col->addWidget(bar_);
    status_ = caption(QString(), 11.5, this);
    col->addWidget(status_);
    QPushButton* stop = footer().button(QStringLiteral("Stop"));
    // An auto-default button in a dialog can be pressed by Return, which would stop the job by
    // accident.
    stop->setAutoDefault(false);
    connect(stop, &QPushButton::clicked, this, &LookWorkSheet::reject);
    watchModel(model_, this, {LooksProp::lookWork}, [this] {
        // The change that ends a job also arrives here, with no row left to read.
        if (!core_calls::looksModel(model_).lookWork()) return;
        // The bar counts in thousandths: 0.4567 gives 456, and a fraction outside 0 to 1 stops at
        // the nearer end.
        bar_->setValue(int(std::clamp(core_calls::looksModel(model_).lookWork()->fraction, 0.0, 1.0) * 1000));
        status_->setText(QString::fromStdString(core_calls::looksModel(model_).lookWork()->status));
    });
}

void LookWorkSheet::reject() {
    // A job that ends by itself clears its row and the sheet goes; only a person's Stop stops it.
    if (core_calls::looksModel(model_).lookWork()) core_calls::lightroomModel(model_).stopWork();
    Sheet::reject();
}

}  // namespace k58
