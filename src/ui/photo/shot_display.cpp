/*
 * Shows a floating card over the photo with the current shot, its progress and buttons to step
 * through the list or open the board. Changes of the shot list or the crop mode lead to refresh,
 * which decides whether the card shows, fills in its texts, sizes it and then calls place. The
 * card is a child of the stage and also filters the stage's events, so that place runs again when
 * the stage is resized or repainted. The step buttons act through bound commands, while the board
 * button calls the model directly.
 */
#include "ui/photo/shot_display.h"

#include "model/core_calls_view_mode.h"
#include "model/core_ids_photo_view.h"
#include "model/sheets_calls.h"
#include "model/projects_model.h"
#include "model/model_row_type.h"
#include "projects/shot_views.h"
#include "ui/commands/commands.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/photo/photo_stage.h"
#include "ui/controls/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

constexpr int kPadShotDisplay = 10;
constexpr int kShadowShotDisplay = 14;  // room left around the card for its shadow

QToolButton* roundButton(const char* symbol, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(symbolIcon(symbol, QColor(255, 255, 255)));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    return b;
}

}  // namespace

ShotDisplay::ShotDisplay(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is larger than the visible card by the shadow room, so the margins add that room
    // to the card's own padding of 8 or 10 points.
    auto* row = rowLayout(
        this, {kShadowShotDisplay + 10, kShadowShotDisplay + 8, kShadowShotDisplay + 8, kShadowShotDisplay + 8}, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon("list.bullet.rectangle", QColor(255, 255, 255)).pixmap(18, 18));
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Fonts::p(12.5, FontWeight::bold));
    progress_ = new QLabel(this);
    progress_->setTextFormat(Qt::PlainText);
    progress_->setFont(Fonts::p(11));
    for (QLabel* l : {title_, progress_}) l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Replaces the sheet set in the loop above, leaving the progress line a fainter white than the
    // title.
    progress_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180); background: transparent;"));
    text->addWidget(title_);
    text->addWidget(progress_);
    row->addLayout(text);
    // Their tooltips are the commands' (with the shortcut), set by the binding.
    previous_ = roundButton("chevron.left", {}, this);
    next_ = roundButton("chevron.right", {}, this);
    board_ = roundButton("square.grid.2x2", QStringLiteral("The shot list board"), this);
    bindButton(previous_, "studio.previousShot", model_, nullptr, ButtonFace::noSymbol);
    bindButton(next_, "studio.nextShot", model_, nullptr, ButtonFace::noSymbol);
    for (QToolButton* b : {previous_, next_}) {
        b->setText({});
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    connect(board_, &QToolButton::clicked, this, [this] { sheets_calls::setShowingShotList(model_, true); });
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(board_);
    stage_->installEventFilter(this);
    ModelBinder::of(model_).watch(this, ProjectsProp::shotList, [this] { refresh(); });
    ModelBinder::of(model_).watch(this, core::cropMode, [this] { refresh(); });
}

void ShotDisplay::refresh() {
    const auto& list = core_calls::projectsModel(model_).shotList();
    // The list is dereferenced below, so the texts may be read only after this check has passed.
    const bool shown = showsShotDisplay(list, core_calls::cropMode(model_));
    setVisible(shown);
    if (!shown) return;
    title_->setText(QString::fromStdString(shotDisplayTitle(*list)));
    progress_->setText(QString::fromStdString(shotDisplayProgress(*list)));
    // The bound buttons keep their own titles off: icons only.
    previous_->setText({});
    next_->setText({});
    // Sized once shown, from its texts as they are now: sized while hidden, the card kept the
    // width of its empty labels and cut its first texts ("No", "0 of").
    if (layout()) layout()->activate();
    // The order matters: the layout has to take in the new texts before sizeHint is read, and the
    // card gets its final size before it is placed and raised.
    resize(sizeHint());
    place();
    raise();
}

void ShotDisplay::place() {
    QRectF photo = stage_->photoRect();
    // With no picture drawn, the card goes to the corner of the stage instead.
    if (photo.isEmpty()) photo = QRectF(stage_->rect());
    // The offset is 10 - 14 = -4: the widget starts 4 points outside the photo's corner, which
    // puts the visible card, 14 points further in, 10 points inside it.
    const QPoint at = (photo.topLeft() + QPointF(kPadShotDisplay - kShadowShotDisplay, kPadShotDisplay - kShadowShotDisplay)).toPoint();
    // When the photo's corner lies beyond the stage's edge, the widget stops at -12, so the card
    // itself stays 2 points inside the stage.
    move(std::max(at.x(), -kShadowShotDisplay + 2), std::max(at.y(), -kShadowShotDisplay + 2));
}

bool ShotDisplay::eventFilter(QObject* watched, QEvent* event) {
    // Paint is followed as well as Resize because the photo can move within a stage of unchanged
    // size. The event is passed on, so the stage still handles it.
    if (watched == stage_ && (event->type() == QEvent::Resize || event->type() == QEvent::Paint) && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void ShotDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadowShotDisplay, kShadowShotDisplay, -kShadowShotDisplay, -kShadowShotDisplay);
    // A soft shadow below the card: rings of falling opacity, 6 points down.
    for (int i = kShadowShotDisplay; i > 0; i -= 2) {
        // Rings are filled from the largest inwards and overlap, so the darkness adds up towards
        // the card: the ring at 14 has opacity 1 of 255, the one at 2 has 6.
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i + 6, i, i + 6), 12 + i, 12 + i);
        p.fillPath(ring, QColor(0, 0, 0, int(6 * (1.0 - double(i) / kShadowShotDisplay)) + 1));
    }
    QPainterPath glass;
    glass.addRoundedRect(card, 12, 12);
    // Partly transparent, so the photo and the rings beneath show through; it has to be filled
    // after them.
    p.fillPath(glass, QColor(28, 28, 30, 200));
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.drawPath(glass);
}

}  // namespace k58
