/*
 * Lays out the instructions for a finished hand-off as numbered steps, with a note and buttons
 * that lead to the files. The sheet takes over the LightroomHandoff it is given, and the title,
 * steps, note and buttons are built from that copy in the constructor. The texts come from shared
 * rule functions, and clicks on the file and folder buttons go to the Lightroom model. Nothing is
 * rebuilt later, so the sheet shows the state at the moment it opened.
 */
#include "ui/sheets/lightroom_handoff_sheet.h"

#include "looks/lightroom_install.h"
#include "model/lightroom_model.h"
#include "model/packs_model.h"
#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// Makes one row, a round number badge beside wrapping text, and appends the text label to out.
// Rows made in order therefore give steps() the same order. The parent owns the row, and out only
// points into it.
QWidget* step(int number, const QString& text, QWidget* parent, std::vector<QLabel*>& out) {
    auto* row = new QWidget(parent);
    auto* r = rowLayout(row, {0, 0, 0, 0}, 9);
    auto* badge = new QLabel(QString::number(number), row);
    badge->setFont(Fonts::p(11, FontWeight::bold));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(18, 18);
    const QColor accent = row->palette().color(QPalette::Highlight);
    // A radius of 9 on an 18 by 18 label makes a circle. The alpha of 64 out of 255 tints it with
    // about a quarter of the palette's highlight colour.
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,64); border-radius: 9px;")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    auto* label = new QLabel(text, row);
    // Plain text keeps a name containing "<" or "&" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::p(12.5));
    // Keeps the number beside the first line when the text wraps.
    r->addWidget(badge, 0, Qt::AlignTop);
    r->addWidget(label, 1);
    out.push_back(label);
    return row;
}

}  // namespace

LightroomHandoffSheet::LightroomHandoffSheet(ModelState& model, LightroomHandoff handoff, QWidget* parent)
    : Sheet(parent), model_(model), handoff_(std::move(handoff)) {
    setObjectName("lightroomHandoffSheet");
    // Reads handoff_, as the handoff parameter has already been moved from.
    const QString heading = QString::fromStdString(handoffTitle(handoff_));
    auto* col = column(heading, 560);
    // title_ has no default value in the class, so title() depends on this assignment.
    title_ = titleLabel();
    col->addWidget(caption(QStringLiteral("Lightroom only takes profiles and presets that you import (it doesn't look in the "
                                          "folder Lightroom Classic and Photoshop use). Once imported, they sync to "
                                          "Lightroom on your phone and the web too."),
                           12, this));
    auto* box = new QFrame(this);
    // The style sheet selects this name, so the fill and the rounded corners apply to the box and
    // not to the rows in it.
    box->setObjectName("handoffSteps");
    QColor fill = Theme::fg();
    box->setStyleSheet(QStringLiteral("#handoffSteps { background: rgba(%1,%2,%3,20); border-radius: 10px; }")
                           .arg(fill.red())
                           .arg(fill.green())
                           .arg(fill.blue()));
    auto* steps = columnLayout(box, {12, 12, 12, 12}, 9);
    const auto texts = handoffSteps(handoff_);
    for (std::size_t i = 0; i < texts.size(); ++i) steps->addWidget(step(int(i) + 1, QString::fromStdString(texts[i]), box, steps_));
    col->addWidget(box);
    // Neither runs here to be restarted: say where their copy is.
    classicNote_ = caption(QString::fromStdString(handoffClassicNote(handoff_, Lightroom::cameraRawSettings())), 11.5, this);
    classicNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path, to copy
    col->addWidget(classicNote_);
    show_ = footer().leadButton(QStringLiteral("Show in File Manager"));
    show_->setToolTip(QStringLiteral("The file to import into Lightroom"));
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Return would then
    // press one of them. This is switched off on the sheet's own buttons below as well.
    show_->setAutoDefault(false);
    connect(show_, &QPushButton::clicked, this, [this] { core_calls::lightroomModel(model_).showHandoffZip(handoff_.zip); });
    openFolder_ = footer().leadButton(QStringLiteral("Open Folder"));
    openFolder_->setToolTip(QStringLiteral("The folder for Lightroom Classic and Photoshop"));
    openFolder_->setAutoDefault(false);
    connect(openFolder_, &QPushButton::clicked, this, [this] { core_calls::lightroomModel(model_).openCameraRawFolder(); });
    const std::size_t mine = core_calls::packsModel(model_).ownLooks().size();
    // Offered when a single look was handed off and there are more to send: one look out of five
    // gives "All My Looks (5)". After a hand-off of several looks, or with just one look owned,
    // all_ stays null, so users of allButton() must check it.
    if (handoff_.count == 1 && mine >= 2) {
        all_ = footer().leadButton(QString::fromStdString("All My Looks (" + std::to_string(mine) + ")"));
        all_->setToolTip(QStringLiteral("One file with every look of yours, to import in one go"));
        all_->setAutoDefault(false);
        // Its own title with the count; the command's rule says when it can run.
        bindButton(all_, "look.addAllToLightroom", model_, nullptr, ButtonFace::tile);
    }
    // Lightroom itself does not run here, so there is no "Open Lightroom" and no default button.
    footer().done({}, false)->setAutoDefault(false);
}

}  // namespace k58
