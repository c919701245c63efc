#include "ui/sheets/look_work_sheet.h"

#include "model/lightroom_model.h"
#include "model/model_state.h"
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

LookWorkSheet::LookWorkSheet(ModelState& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("lookWorkSheet");
    const QString heading = model_.lookWork() ? QString::fromStdString(model_.lookWork()->title) : QString();
    auto* col = sheetColumn(this, heading, 480);
    title_ = qobject_cast<QLabel*>(col->itemAt(0)->widget());
    if (title_) title_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    col->addWidget(bar_);
    status_ = caption(QString(), 11.5, this);
    col->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setAutoDefault(false);
    buttons->addWidget(stop);
    col->addLayout(buttons);
    connect(stop, &QPushButton::clicked, this, &LookWorkSheet::reject);
    watchModel(model_, this, {ModelState::Prop::lookWork}, [this] {
        if (!model_.lookWork()) return;
        bar_->setValue(int(std::clamp(model_.lookWork()->fraction, 0.0, 1.0) * 1000));
        status_->setText(QString::fromStdString(model_.lookWork()->status));
    });
}

void LookWorkSheet::reject() {
    // A job that ends by itself clears its row and the sheet goes; only a person's Stop stops it.
    if (model_.lookWork()) model_.lightroomModel().stopWork();
    QDialog::reject();
}

}  // namespace k58
