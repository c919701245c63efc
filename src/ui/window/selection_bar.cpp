#include "ui/window/selection_bar.h"

#include "edit/edit_group.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/window/header_tools.h"
#include "ui/window/window_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace k58 {

QString selectedCountText(std::size_t n) { return QStringLiteral("%1 selected").arg(n); }
QString exportSelectedText(std::size_t n) { return QStringLiteral("Export %1").arg(n); }

SelectionBar::SelectionBar(AppModel& model, std::function<MenuContext()> context, QWidget* parent)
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
    merge_->setItems(
        [] {
            // The merges come with their own feature: named here, not yet available.
            std::vector<MenuItem> items;
            for (const char* kind : {"HDR", "Panorama", "Focus Stack"}) {
                MenuItem m;
                m.title = kind;
                m.built = false;
                items.push_back(m);
            }
            return items;
        },
        [this] { return context_().state(); });
    row->addWidget(merge_);

    auto add = [&](const QString& title, const char* symbol, std::function<void()> act, bool built) {
        auto* b = new GlassButton(title, ButtonLook::glass, this);
        b->setCompact(true);
        b->setIcon(symbolIcon(symbol, Theme::soft()));
        b->setEnabled(built);
        if (act) connect(b, &QAbstractButton::clicked, this, std::move(act));
        row->addWidget(b);
        buttons_.push_back(b);
        return b;
    };
    add(QStringLiteral("Sync Edit"), "arrow.triangle.2.circlepath", [this] { model_.sync(everythingButCrop()); }, true);
    auto* ghost = add(QStringLiteral("Ghost Mannequin"), "tshirt", [this] { model_.setShowingGhost(true); }, true);
    add(QStringLiteral("Consistency"), "checkmark.rectangle.stack", {}, false);
    add(QStringLiteral("Cutouts"), "scissors", {}, false);
    export_ = add(exportSelectedText(0), "square.and.arrow.up", [this] { requestExport(model_, true); }, true);
    // A sheet that is not in this build would leave its flag up: its button waits for it.
    auto gate = [this, ghost] {
        MenuContext c = context_();
        ghost->setEnabled(c.sheet(AppModel::Prop::showingGhost));
        export_->setEnabled(c.sheet(AppModel::Prop::exportRequest));
    };
    gate();
    watchModel(model_, this, {AppModel::Prop::selection}, [this, gate] {
        gate();
        refresh();
    });
}

GlassButton* SelectionBar::button(const QString& title) const {
    for (GlassButton* b : buttons_)
        if (b->text() == title) return b;
    return nullptr;
}

void SelectionBar::refresh() {
    std::size_t n = model_.selection().size();
    count_->setText(selectedCountText(n));
    export_->setText(exportSelectedText(n));
    export_->updateGeometry();
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -7), 12);
}

}  // namespace k58
