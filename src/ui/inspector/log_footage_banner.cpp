/*
 * Offers a log format for a flat-looking clip and steps aside once one is chosen. A pick in the
 * box writes logProfile into the edit settings; the settings row then makes due() false, which
 * hides the banner. The same row brings the box back in line when the profile changes elsewhere,
 * so the model stays the one source of the value.
 */
#include "ui/inspector/log_footage_banner.h"

#include "engine/source_info.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_photo_info.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/masks_calls.h"
#include "model/model_handle.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

// Photo info may be absent, so it is tested before isVideo is read. A photo never qualifies,
// however flat it looks.
bool LogFootageBanner::due(const ModelState& m) {
    return core_calls::info(m) && core_calls::info(m)->isVideo && masks_calls::looksLog(m) && core_calls::setting::logProfile(m) == LogProfile::none;
}

LogFootageBanner::LogFootageBanner(ModelState& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logFootageBanner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    // The negative banner's ground: orange at 0.14.
    const QColor orange(255, 149, 0);
    QColor ground = orange;
    ground.setAlphaF(0.14f);
    auto* card = new Card(10, ground, this);
    auto* column = columnLayout(card, {10, 10, 10, 10}, 8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setPixmap(symbolIcon("film", orange).pixmap(16, 16));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("This clip looks flat, as log footage does. Choose the camera's log format "
                                           "to decode it into normal colour before a look."),
                            card);
    text->setFont(Fonts::p(12.5));
    text->setWordWrap(true);
    top->addWidget(text, 1);
    column->addLayout(top);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Log format"), card);
    label->setFont(Fonts::p(12));
    row->addWidget(label);
    picker_ = new QComboBox(card);
    picker_->setAccessibleName(QStringLiteral("Log format"));
    // Items go in by allCases order and the item index is later cast to LogProfile, so that order
    // must match the enum's numeric values.
    for (LogProfile p : allCases<LogProfile>()) picker_->addItem(QString::fromUtf8(title(p).data(), int(title(p).size())));
    row->addWidget(picker_, 1);
    column->addLayout(row);
    outer->addWidget(card);

    ModelHandle m(model);
    // activated fires for a user's pick, not for setCurrentIndex. It also fires when the current
    // item is picked again, so the value is compared first and no edit is made for an unchanged
    // format.
    connect(picker_, QOverload<int>::of(&QComboBox::activated), this, [m](int i) {
        if (m && int(core_calls::setting::logProfile(*m)) != i) oneStep(*m, [i](EditSettings& e) { e.logProfile = LogProfile(i); });
    });
    const auto shown = [](const ModelState& a) { return due(a); };
    // due() reads these three rows; leaving one out would let the banner go stale when that row
    // changes.
    for (ModelRow p : ModelRows{core::info, masks_calls::looksLogRow(), core::settings})
        showWhile(model, this, p, shown);
    ModelBinder::of(model).watch(picker_, core::settings, [m, this] {
        if (m && picker_->currentIndex() != int(core_calls::setting::logProfile(*m))) {
            // Signals are held back while the box follows the model, so a listener does not take
            // this for a choice.
            const QSignalBlocker quiet(picker_);
            picker_->setCurrentIndex(int(core_calls::setting::logProfile(*m)));
        }
    });
}

}  // namespace k58
