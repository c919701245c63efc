/*
 * Builds the row of actions for a multiple selection and keeps its texts and enabled states in
 * step with the model. The constructor lays out the count, the merge menu and the buttons, then
 * watches the selection; a change re-runs the gate over the command buttons and then refresh() for
 * the two counts. What a command may do is asked of a fresh MenuContext at the moment it is
 * needed, so no answer is kept between a selection change and a click.
 */
#include "ui/window/selection_bar.h"
#include "model/core_ids_photos.h"
#include "model/edit_model.h"

#include "edit/edit_group.h"
#include "model/core_calls_selection.h"
#include "model/model_row_type.h"
#include "ui/commands/commands.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"
#include "ui/window/header_tools.h"
#include "ui/controls/window_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace k58 {

QString selectedCountText(std::size_t n) { return QStringLiteral("%1 selected").arg(n); }
QString exportSelectedText(std::size_t n) { return QStringLiteral("Export %1").arg(n); }

SelectionBar::SelectionBar(ModelState& model, std::function<MenuContext()> context, QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 10);  // the glass's shadow below
    row->setSpacing(6);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(Fonts::p(12, FontWeight::semibold));
    count_->setContentsMargins(6, 0, 6, 0);
    row->addWidget(count_);

    merge_ = new MenuPill(QStringLiteral("Merge"), "");
    merge_->setFixedHeight(26);
    // Both callbacks call context_() when they run, so the menu reflects the window at that time
    // and not at construction.
    merge_->setItems(
        [this] {
            const MenuContext c = context_();
            return std::vector<MenuItem>{c.use("merge.hdr", "HDR"), c.use("merge.panorama", "Panorama"),
                                         c.use("studio.focusStack", "Focus Stack")};
        },
        [this] { return context_().state(); });
    row->addWidget(merge_);

    auto add = [&](const QString& title, const char* symbol, std::function<void()> act) {
        auto* b = new GlassButton(title, ButtonLook::glass, this);
        b->setCompact(true);
        b->setIcon(symbolIcon(symbol, Theme::soft()));
        if (act) connect(b, &QAbstractButton::clicked, this, std::move(act));
        row->addWidget(b);
        buttons_.push_back(b);
        return b;
    };
    // A registry command's button: offered while the window has what it needs (a flag
    // raised with no sheet to answer it would stay up).
    std::vector<std::pair<GlassButton*, const Command*>> commanded;
    // The click asks offers() again, since the window can have changed after the gate last ran; an
    // enabled button alone does not prove the command still applies.
    auto addCommand = [&](const QString& title, const char* symbol, const char* id) {
        const Command* c = &command(id);
        GlassButton* b = add(title, symbol, [this, c] {
            const MenuContext here = context_();
            if (here.offers(*c) && c->action) c->action(here.state());
        });
        commanded.emplace_back(b, c);
        return b;
    };
    add(QStringLiteral("Sync Edit"), "arrow.triangle.2.circlepath", [this] { core_calls::editModel(model_).sync(everythingButCrop()); });
    addCommand(QStringLiteral("Ghost Mannequin"), "tshirt", "studio.ghost");
    addCommand(QStringLiteral("Consistency"), "checkmark.rectangle.stack", "studio.consistency");
    addCommand(QStringLiteral("Cutouts"), "scissors", "file.cutouts");
    export_ = addCommand(exportSelectedText(0), "square.and.arrow.up", "file.exportSelected");
    // Copies the list of command buttons, so it has to come after the last addCommand(); a button
    // added below it would not be gated. Sync Edit is not in the list and stays enabled.
    auto gate = [this, commanded] {
        const MenuContext here = context_();
        for (const auto& [b, c] : commanded) b->setEnabled(here.offers(*c) && c->action);
    };
    gate();
    watchModel(model_, this, {core::selection}, [this, gate] {
        gate();
        refresh();
    });
}

// Matches the text shown now, so the export button is found as "Export 3" only while three photos
// are counted. The merge pill is not among the buttons searched.
GlassButton* SelectionBar::button(const QString& title) const {
    for (GlassButton* b : buttons_)
        if (b->text() == title) return b;
    return nullptr;
}

void SelectionBar::refresh() {
    std::size_t n = core_calls::selection(model_).size();
    count_->setText(selectedCountText(n));
    export_->setText(exportSelectedText(n));
    // The bar has a fixed size policy and follows its layout's hint, which must be measured again
    // when "Export 9" becomes "Export 10".
    export_->updateGeometry();
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With margins of 4 and 10, the insets of 1 and 7 leave 3 pixels between glass and contents at
    // top and bottom.
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -7), 12);
}

}  // namespace k58
