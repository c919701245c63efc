/*
 * Offers a checkbox for each device target and exports preview LUTs of the current look for the
 * ticked ones. The ticked ids live in chosen_, which starts from the stored choice and changes
 * with each toggle. refresh derives the description, the file names and the Export button's state
 * from that set and the model, after a toggle and when a watched model row changes. exportLUTs
 * stores the set, closes the sheet and hands the targets to the packs model a moment later.
 */
#include "ui/sheets/camera_lut_sheet.h"

#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_has_photo.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/looks_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "model/packs_model.h"
#include "packs/camera_luts.h"
#include "platform/defaults_store.h"
#include "ui/controls/fonts.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

CameraLUTSheet::CameraLUTSheet(ModelState& model, QWidget* parent)
    : Sheet(parent), model_(model), chosen_(storedCameraLUTTargets(core_calls::defaults(model))) {
    setObjectName("cameraLUTSheet");
    auto* col = column(QStringLiteral("Looks for cameras and monitors"), 560);
    col->setSpacing(12);
    description_ = caption(QString(), 12, this);
    col->addWidget(description_);
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    for (const CameraLUTTarget& t : CameraLUTTarget::all()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* box = new QCheckBox(QString::fromStdString(t.name), this);
        box->setFont(Fonts::p(12.5, FontWeight::medium));
        // Ticked before toggled is connected: the handler runs refresh, which uses export_, and
        // that button is only made after this loop.
        box->setChecked(chosen_.count(t.id) != 0);
        auto* file = caption(QString(), 10.5, this);
        file->setWordWrap(false);
        file->setFont(Fonts::mono(10.5));
        row->addWidget(box);
        row->addWidget(file, 1);
        list->addLayout(row);
        // Both lists grow in the order of CameraLUTTarget::all(); refresh pairs labels with
        // targets by index.
        boxes_.push_back(box);
        fileNames_.push_back(file);
        connect(box, &QCheckBox::toggled, this, [this, id = t.id](bool on) {
            if (on) chosen_.insert(id);
            else chosen_.erase(id);
            refresh();
        });
    }
    col->addLayout(list);
    footer().lead(caption(QStringLiteral("33-point .cube files, plus \u201CHow to load.txt\u201D."), 11, this), 1);
    footer().cancel();
    export_ = footer().primary(QStringLiteral("Export\u2026"));
    connect(export_, &QPushButton::clicked, this, &CameraLUTSheet::exportLUTs);
    namespace P = core;
    watchModel(model_, this, {P::settings, looks_calls::looksRow(), P::hasPhoto}, [this] { refresh(); });
}

void CameraLUTSheet::refresh() {
    const auto look = core_calls::look(model_, core_calls::setting::lookID(model_));
    description_->setText(QString::fromStdString(cameraLUTDescription(look ? std::optional(look->name) : std::nullopt)));
    // With no look the file names fall back to this fixed text, while the description is told
    // there is none.
    const std::string name = look ? look->name : std::string("K-58 grade");
    const auto& all = CameraLUTTarget::all();
    for (std::size_t i = 0; i < all.size() && i < fileNames_.size(); ++i)
        fileNames_[i]->setText(QString::fromStdString(CameraLUTs::fileName(name, all[i].code)));
    export_->setEnabled(!chosen_.empty() && core_calls::hasPhoto(model_));
}

void CameraLUTSheet::exportLUTs() {
    // Checked again because this method is public and can be called without the button.
    if (chosen_.empty() || !core_calls::hasPhoto(model_)) return;
    // The only place the choice is stored, so cancelling leaves the remembered set as it was.
    storeCameraLUTTargets(core_calls::defaults(model_), chosen_);
    const auto targets = CameraLUTs::targets({chosen_.begin(), chosen_.end()});
    ModelHandle model(model_);
    accept();
    // Captures copies and a handle, not the sheet, which may be gone when the timer fires; the
    // handle is tested before use.
    QTimer::singleShot(200, [model, targets] {
        if (model) core_calls::packsModel(*model).exportCameraLUTs(targets);
    });
}

}  // namespace k58
