/*
 * Turns each control of the bar into a change of the model's proof settings and shows those
 * settings back. A control copies the current settings, changes its one field and hands the copy
 * to changeProof(), so the other fields keep their values. When the proof row or the list of
 * profiles changes, refresh() sets the label, the menu, the intent and the boxes from the model
 * again. The full profile name is kept apart from the button's text, which is cut anew whenever
 * the button's width or the name changes.
 */
#include "ui/window/proof_bar.h"

#include "model/model_handle.h"
#include "model/print_model.h"
#include "model/studio_calls.h"
#include "print/printer_profiles.h"
#include "ui/commands/commands.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/segmented.h"
#include "ui/controls/theme.h"
#include "ui/controls/wrap_layouts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace k58 {

ProofBar::ProofBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("proofBar");
    // One row while it fits; on a narrower window its groups go onto a second row, never cut.
    auto* bar = new BarLayout(12, 1, this);
    bar->setContentsMargins(14, 9, 14, 9);
    // The handlers below capture this handle and test it before use, which a plain reference would
    // not allow.
    ModelHandle m(model);
    const QFont font = Fonts::p(12);
    // Each group is a single item of the bar, so its controls move to another row together.
    auto group = [this, bar] {
        auto* w = new QWidget(this);
        auto* row = rowLayout(w, {0, 0, 0, 0}, 12);
        bar->addWidget(w);
        return std::pair{w, row};
    };

    auto [profileGroup, profileRow] = group();
    auto* printer = new QLabel(profileGroup);
    printer->setPixmap(symbolIcon("printer", Theme::fg()).pixmap(18, 18));
    profileRow->addWidget(printer);

    profile_ = new QToolButton(profileGroup);
    profile_->setPopupMode(QToolButton::InstantPopup);
    profile_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    profile_->setAutoRaise(true);
    profile_->setMinimumWidth(90);
    profile_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The width the layout gives the button is known only at its resize, so the text is cut to fit
    // from eventFilter().
    profile_->installEventFilter(this);
    profile_->setFont(font);
    profile_->setToolTip(QStringLiteral("The paper and printer (or press) you're printing on"));
    menu_ = new QMenu(profile_);
    profile_->setMenu(menu_);
    profileRow->addWidget(profile_);

    auto [intentGroup, intentRow] = group();
    intent_ = new Segmented(intentGroup);
    std::vector<std::string> titles;
    // A segment's index is its index in ProofSettings::intents. The handler below and refresh()
    // both rely on this order.
    for (ProofSettings::Intent i : ProofSettings::intents) titles.emplace_back(ProofSettings::title(i));
    intent_->setItems(titles);
    intent_->setMetrics(24, 12);
    intent_->setFixedWidth(170);
    intent_->setToolTip(
        QStringLiteral("Perceptual squeezes every colour in; Relative keeps the colours that fit exactly and clips the rest"));
    connect(intent_, &Segmented::chosen, this, [m](int i) {
        if (!m || i < 0 || i >= int(std::size(ProofSettings::intents))) return;
        ProofSettings s = studio_calls::proof(*m);
        s.intent = ProofSettings::intents[i];
        core_calls::printModel(*m).changeProof(s);
    });
    intentRow->addWidget(intent_);

    auto [boxGroup, boxRow] = group();
    // The pointer to a member names the field a box stands for, so one handler serves both boxes.
    auto toggle = [&](const QString& text, const QString& help, bool ProofSettings::*field) {
        auto* box = new QCheckBox(text, boxGroup);
        box->setFont(font);
        box->setToolTip(help);
        connect(box, &QCheckBox::toggled, this, [m, field](bool on) {
            // A value the settings already hold is not handed on again.
            if (!m || studio_calls::proof(*m).*field == on) return;
            ProofSettings s = studio_calls::proof(*m);
            s.*field = on;
            core_calls::printModel(*m).changeProof(s);
        });
        boxRow->addWidget(box);
        return box;
    };
    paper_ = toggle(QStringLiteral("Paper and ink"), QStringLiteral("Shows the paper's white and the ink's black, as the print really looks"),
                    &ProofSettings::simulatePaper);
    gamut_ = toggle(QStringLiteral("Gamut warning"), QStringLiteral("Colours the print can't reach turn grey-blue"),
                    &ProofSettings::gamutWarning);

    auto [endGroup, endRow] = group();
    endRow->setSpacing(8);
    export_ = new GlassButton(QString(), ButtonLook::glass, endGroup);
    export_->setCompact(true);
    bindButton(export_, "file.exportForPrint", model);
    // Measured after bindButton(), as the button is created with an empty title.
    export_->setMinimumWidth(export_->sizeHint().width());
    endRow->addWidget(export_);
    done_ = new GlassButton(QStringLiteral("Done"), ButtonLook::glass, endGroup);
    done_->setCompact(true);
    done_->setProminent(true);
    done_->setMinimumWidth(done_->sizeHint().width());
    connect(done_, &QAbstractButton::clicked, this, [m] {
        if (m) studio_calls::setProofing(*m, false);
    });
    endRow->addWidget(done_);

    ModelBinder::of(model).watch(this, studio_calls::proofRow(), [this] { refresh(); });
    connect(&core_calls::printModel(model), &PrintModel::profilesChanged, this, [this] { refresh(); });
    // Comes last, because refresh() writes to the profile button, its menu, the intent and both
    // boxes, which must exist by then.
    refresh();
}

void ProofBar::showEvent(QShowEvent* event) {
    // The list is asked for before the bar is filled; a list that changes later arrives through
    // profilesChanged.
    core_calls::printModel(model_).refreshProfiles();
    refresh();
    QWidget::showEvent(event);
}

void ProofBar::fillMenu() {
    // clear() deletes the actions the menu owns, and their connections with them, so refilling at
    // each refresh() does not pile up handlers.
    menu_->clear();
    ModelHandle m(model_);
    for (const SoftProof::Profile& p : core_calls::printModel(model_).profiles()) {
        QAction* a = menu_->addAction(QString::fromStdString(SoftProof::menuTitle(p)));
        a->setCheckable(true);
        // The settings' profilePath holds a profile's id(): the check mark compares it and the
        // action stores it.
        a->setChecked(studio_calls::proof(model_).profilePath == p.id());
        connect(a, &QAction::triggered, this, [m, path = p.id()] {
            if (!m) return;
            ProofSettings s = studio_calls::proof(*m);
            s.profilePath = path;
            core_calls::printModel(*m).changeProof(s);
        });
    }
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Add a Profile\u2026")), &QAction::triggered, this, [m] {
        if (m) core_calls::printModel(*m).addProofProfile();
    });
}

void ProofBar::refresh() {
    const ProofSettings& s = studio_calls::proof(model_);
    const QString label = QString::fromStdString(SoftProof::menuLabel(core_calls::printModel(model_).profiles(), s.profilePath));
    label_ = label;
    const QFontMetrics metrics(profile_->font());
    // As wide as its label and the menu's arrow: the bar gives it a row of its own sooner
    // than cut it; only a name wider than the bar is shortened.
    profile_->setMaximumWidth(metrics.horizontalAdvance(label) + 34);
    // A label 200 wide fixes the button at 234. One 500 wide may take 534 but can be squeezed to
    // 420, and then the text is shortened.
    profile_->setMinimumWidth(std::min(metrics.horizontalAdvance(label) + 34, 420));
    // Called here too, because a new label of the same width brings no resize event.
    elideProfile();
    fillMenu();
    for (std::size_t i = 0; i < std::size(ProofSettings::intents); ++i)
        if (ProofSettings::intents[i] == s.intent) intent_->setSelected(int(i));
    for (auto [box, on] : {std::pair{paper_, s.simulatePaper}, std::pair{gamut_, s.gamutWarning}}) {
        // Without the blocker, setChecked() would emit toggled and run the handler that writes to
        // the model.
        QSignalBlocker block(box);
        box->setChecked(on);
    }
}

void ProofBar::elideProfile() {
    const QFontMetrics metrics(profile_->font());
    // Cuts from label_, not from the text shown, so a button that widens gets its full name back.
    // At 234 wide there is room for 204, enough for a label of 200; the floor of 40 covers a
    // button with hardly any width.
    profile_->setText(metrics.elidedText(label_, Qt::ElideRight, std::max(40, profile_->width() - 30)));
}

bool ProofBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == profile_ && event->type() == QEvent::Resize) elideProfile();
    return QWidget::eventFilter(watched, event);
}

void ProofBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
}

}  // namespace k58
