/*
 * Draws a collapsible section's header by hand, tests presses against the same rectangles it
 * paints, and keeps the header in step with the model. A press only emits a signal; the handlers
 * connected in bindToModel then write the model or run a callback. Changes to the watched sets
 * come back through the refresh lambda, which builds a new SectionHeaderState and hands it to
 * setState when it differs. setState shows or hides the body, sets its opacity and asks for a
 * repaint.
 */
#include "ui/controls/panel_section.h"

#include "edit/field_info.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_window.h"
#include "model/model_handle.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/section_rules.h"
#include "ui/controls/theme.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

QString sectionHeading(std::string_view id) {
    // The view need not end in a null character, so its length is passed along.
    const std::string_view title = sectionTitle(id);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

namespace {
constexpr int headerHeight = 36;
}

PanelSection::PanelSection(const QString& title, std::string anchor, QWidget* parent)
    : QWidget(parent), title_(title), anchor_(std::move(anchor)) {
    // The top margin keeps the body clear of the painted header, which is no widget of its own,
    // and the last pixel is left for the bottom rule.
    auto* outer = columnLayout(this, {0, headerHeight, 0, 1}, 0);
    body_ = new QWidget(this);
    contentLayout_ = columnLayout(body_, {17, 0, 0, 10}, 8);
    outer->addWidget(body_);
    // Matches the default state_, which is closed. A refresh that finds the section closed and
    // otherwise at its defaults skips setState, so nothing else would hide the body.
    body_->setVisible(false);
    setAccessibleName(title);
    // Every section repaints when the highlight moves, since the one losing its glow has to clear
    // it.
    connect(&PanelFind::shared(), &PanelFind::highlightChanged, this, [this] { update(); });
}

void PanelSection::setFade(double opacity) {
    // The effect is on the content only while it is see-through: content under an effect is
    // left unpainted where a scroll brings it into view, so a section opened below the fold
    // showed blank until something repainted it whole.
    if (opacity >= 1) {
        if (fade_) body_->setGraphicsEffect(nullptr);  // deletes it
        // The effect has just been deleted by the widget, so the pointer must be cleared or the
        // next fade would use a dead object.
        fade_ = nullptr;
        return;
    }
    if (!fade_) {
        fade_ = new QGraphicsOpacityEffect(body_);
        body_->setGraphicsEffect(fade_);
    }
    fade_->setOpacity(opacity);
}

void PanelSection::setState(const SectionHeaderState& s) {
    // Read before state_ is overwritten, as it compares the new state with the old one.
    const bool opening = s.open && !state_.open;
    state_ = s;
    body_->setVisible(s.open);
    const double target = s.bypassed && *s.bypassed ? 0.5 : 1;
    // The animation is kept as a child object and not in a member. Looking at direct children only
    // avoids picking up the animation of a section nested in the body.
    auto* fadeIn = findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    // A fade still running would overwrite the opacity set below on its next tick, for instance
    // when the section is bypassed halfway through opening.
    if (fadeIn) fadeIn->stop();
    // A section opened while hidden skips the fade and takes its final opacity at once.
    if (opening && isVisible()) {
        // The content fades in as the section opens (0.2 s, ease in and out).
        if (!fadeIn) {
            fadeIn = new QVariantAnimation(this);
            fadeIn->setDuration(200);
            fadeIn->setEasingCurve(QEasingCurve::InOutQuad);
            connect(fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFade(v.toDouble()); });
        }
        fadeIn->setStartValue(0.0);
        // The fade ends at 0.5 for a bypassed section. When it ends at 1, the last tick makes
        // setFade remove the effect again.
        fadeIn->setEndValue(target);
        fadeIn->start();
    } else {
        setFade(target);
    }
    update();
}

bool PanelSection::glowing() const { return PanelFind::shared().highlighted() == anchor_; }

// Call this once for each section: every call adds watches and connections, so after two calls one
// press on Reset would run the callback twice.
void PanelSection::bindToModel(ModelState& model, bool bypassable, std::function<void()> onReset,
                               std::function<void()> onAuto) {
    onReset_ = std::move(onReset);
    onAuto_ = std::move(onAuto);
    // The lambdas hold a handle and test it before each use, so a late call does nothing once the
    // handle is empty.
    ModelHandle m(model);
    auto refresh = [this, m, bypassable] {
        if (!m) return;
        SectionHeaderState s;
        s.open = core_calls::editSections(*m).count(anchor_) > 0;
        s.changed = changedShown_ && core_calls::changedSections(*m).count(anchor_) > 0;
        if (bypassable) s.bypassed = isBypassed(*m, anchor_);
        s.hasAuto = bool(onAuto_);
        s.hasReset = bool(onReset_) && (!resetOffered_ || resetOffered_());
        // The open set is shared, so opening one section refreshes the others too. Skipping an
        // equal state spares them a repaint and keeps setState from cutting short a fade that is
        // running.
        if (!(s == state_)) setState(s);
    };
    // Kept for refreshHeader(), because the answer of resetOffered_ can change without any of the
    // watched sets changing.
    refresh_ = refresh;
    auto& binder = ModelBinder::of(model);
    binder.watch(this, core::editSections, refresh);
    binder.watch(this, core::changedSections, refresh);
    binder.watch(this, core::bypassed, refresh);
    connect(this, &PanelSection::openToggled, this, [m, this](bool open) {
        if (!m) return;
        // Edits a copy of the whole set, so the other sections keep their entries. The header is
        // not touched here; it follows through the watch on editSections.
        SectionSet set = core_calls::editSections(*m);
        if (open) set.insert(anchor_);
        else set.erase(anchor_);
        core_calls::setEditSections(*m, std::move(set));
    });
    connect(this, &PanelSection::bypassToggled, this, [m, this](bool off) {
        if (m) setBypassed(*m, anchor_, off);
    });
    connect(this, &PanelSection::resetClicked, this, [this] {
        if (onReset_) onReset_();
    });
    connect(this, &PanelSection::autoClicked, this, [this] {
        if (onAuto_) onAuto_();
    });
}

QRectF PanelSection::resetRect() const { return {width() - 44.0, 0, 44, double(headerHeight)}; }
// Auto keeps this place whether or not Reset is shown. In a section 300 wide it spans 216 to 254
// and Reset 256 to 300.
QRectF PanelSection::autoRect() const { return {width() - 84.0, 0, 38, double(headerHeight)}; }
QRectF PanelSection::eyeRect() const {
    // The eye moves right as the pieces beside it vanish: at a width of 300 it starts at 190
    // beside Auto, at 230 beside Reset alone, and at 274 with neither.
    double right = state_.showsAuto() ? autoRect().left() : state_.showsReset() ? resetRect().left() : width();
    return {right - 26, 5, 24, 26};
}

bool sectionDrawsIn(const QRegion& dirty, QSize size, bool glowing) {
    // The glow covers the whole section, so any repainted part needs it drawn again.
    if (glowing) return true;
    // The header, and the two rows the antialiased bottom rule may touch.
    return dirty.intersects(QRect(0, 0, size.width(), headerHeight)) ||
           dirty.intersects(QRect(0, size.height() - 2, size.width(), 2));
}

void PanelSection::paintEvent(QPaintEvent* e) {
    // A row of the body repainted alone (a slider being dragged) needs nothing of the
    // section's own drawing: its header's text and shapes were laid out for each such paint.
    if (!sectionDrawsIn(e->region(), size(), glowing())) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (glowing()) {
        QPainterPath glow;
        glow.addRoundedRect(QRectF(rect()).adjusted(-8, 0, 8, 0), 10, 10);
        p.fillPath(glow, Theme::pill());
    }
    const bool off = state_.bypassed && *state_.bypassed;
    // Chevron: down when open, right when closed.
    p.save();
    // Moving the origin to the chevron's centre makes the turn below pivot there; restore() then
    // undoes both for the title.
    p.translate(6, headerHeight / 2.0);
    if (!state_.open) p.rotate(-90);
    p.setPen(QPen(Theme::dim(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(-3.5, -1.8), QPointF(0, 1.8), QPointF(3.5, -1.8)}));
    p.restore();
    QFont f = Fonts::p(13, FontWeight::medium);
    f.setStrikeOut(off);
    p.setFont(f);
    p.setPen(off ? Theme::dim() : Theme::fg());
    QFontMetricsF fm(f);
    QRectF titleRect(17, 0, fm.horizontalAdvance(title_), headerHeight);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, title_);
    if (state_.changed) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::fg());
        p.drawEllipse(QPointF(titleRect.right() + 8, headerHeight / 2.0), 2, 2);
    }
    p.setFont(Fonts::p(11));
    p.setPen(Theme::dim());
    if (state_.showsEye()) {
        // Shrinks the 24 by 26 click area to a 14 by 10 outline, so the eye is easier to hit than
        // it looks.
        QRectF e = eyeRect().adjusted(5, 8, -5, -8);
        p.setPen(QPen(Theme::dim(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(e);
        p.drawEllipse(e.center(), 2, 2);
        if (off) p.drawLine(e.bottomLeft(), e.topRight());
    }
    p.setPen(Theme::dim());
    if (state_.showsAuto()) p.drawText(autoRect(), Qt::AlignCenter, QStringLiteral("Auto"));
    if (state_.showsReset()) p.drawText(resetRect(), Qt::AlignCenter, QStringLiteral("Reset"));
    p.setPen(QPen(Theme::line(), 1));
    // Half a pixel up, the one-pixel line fills the bottom row exactly and does not smear over
    // two.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void PanelSection::mousePressEvent(QMouseEvent* e) {
    QPointF at = e->position();
    if (at.y() > headerHeight) return;
    // Each piece is tested only while it shows, so a press where a hidden Reset would be opens or
    // closes the section. showsEye() also ensures that `bypassed` holds a value before it is
    // dereferenced.
    if (state_.showsReset() && resetRect().contains(at)) Q_EMIT resetClicked();
    else if (state_.showsAuto() && autoRect().contains(at)) Q_EMIT autoClicked();
    else if (state_.showsEye() && eyeRect().contains(at)) Q_EMIT bypassToggled(!*state_.bypassed);
    else Q_EMIT openToggled(!state_.open);
}

}  // namespace k58
