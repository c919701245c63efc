/*
 * Shows the open photo's name with its badges and spinner, centred over a line of details.
 * FileInfo and FileDetailsLine each watch the model and work out what they show afresh at a
 * change, so no update depends on the one before it. Both lines of text are drawn by
 * MiddleElidedText, which keeps the whole string and shortens it at painting to the width the
 * layout gave it. A changed text reports new geometry, so the row is laid out again around it.
 */
#include "ui/window/file_info.h"

#include "engine/source_info.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_current_url.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/model_row_type.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/plain_tip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace k58 {

MiddleElidedText::MiddleElidedText(QFont font, ThemeColour colour, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), colour_(colour) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedText::setText(const QString& text) {
    // An unchanged text ends here, without a new layout or repaint.
    if (text == text_) return;
    text_ = text;
    // The whole text on hover, escaped so that a name in angle brackets stays text.
    setToolTip(plainTip(text));
    updateGeometry();
    update();
}

// The font is kept in font_ for measuring and drawing. This hides QWidget::setFont() and does not
// override it, so a call through a QWidget pointer leaves font_ as it was.
void MiddleElidedText::setFont(QFont font) {
    font_ = std::move(font);
    updateGeometry();
    update();
}

QString MiddleElidedText::shown() const { return QFontMetrics(font_).elidedText(text_, Qt::ElideMiddle, width()); }

QSize MiddleElidedText::sizeHint() const {
    QFontMetrics fm(font_);
    // One point more than the text, so that a text 120 wide asks for 121 and is not elided at its
    // own hint.
    return {fm.horizontalAdvance(text_) + 1, fm.height()};
}

// The small minimum lets a layout shrink the text far below its full width, where it is elided.
QSize MiddleElidedText::minimumSizeHint() const { return {24, QFontMetrics(font_).height()}; }

void MiddleElidedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    p.setPen(Theme::of(colour_));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown());
}

Badge::Badge(QString text, bool filled, QWidget* parent) : QWidget(parent), text_(std::move(text)), filled_(filled) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Badge::font() const { return filled_ ? Fonts::p(10, FontWeight::semibold) : Fonts::mono(10, FontWeight::medium); }

QSize Badge::sizeHint() const {
    QFontMetrics fm(font());
    // Five points on each side, one above and one below: a word 40 wide in a font 12 high gives 50
    // by 14.
    return {fm.horizontalAdvance(text_) + 10, fm.height() + 2};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point in on each side, so that the 1-point outline lies inside the widget and is not
    // cut at its edge.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    if (filled_) {
        p.fillPath(shape, QColor(255, 149, 0));
        p.setPen(Qt::black);
    } else {
        p.setPen(QPen(Theme::line2(), 1));
        p.drawPath(shape);
        p.setPen(Theme::soft());
    }
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

FileDetailsLine::FileDetailsLine(ModelState& model, QWidget* parent)
    : MiddleElidedText(Fonts::mono(11), ThemeColour::dim, parent), model_(model) {
    namespace P = core;
    watchModel(model_, this, {P::info, P::settings, P::photos, P::currentIndex, P::original, P::hasPhoto}, [this] {
        setText(QString::fromStdString(fileDetails(model_)));
        // A hidden widget is left out of the layout, so empty details give up their line.
        setVisible(!text().isEmpty());
    });
}

FileInfo::FileInfo(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setMaximumWidth(440);
    auto* column = columnLayout(this, {0, 0, 0, 0}, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    row->setContentsMargins(0, 0, 0, 0);
    name_ = new MiddleElidedText(Fonts::p(13, FontWeight::medium), ThemeColour::fg, this);
    offline_ = new Badge(QStringLiteral("OFFLINE COPY"), true, this);
    offline_->setToolTip(QStringLiteral("The original's drive isn't connected. Edits apply to it when it's back; "
                                        "export and 100% need it."));
    raw_ = new Badge(QStringLiteral("RAW"), false, this);
    spinner_ = new Spinner(Spinner::Size::mini, this);
    row->addStretch(1);
    row->addWidget(name_);
    row->addWidget(offline_);
    row->addWidget(raw_);
    row->addWidget(spinner_);
    row->addStretch(1);
    column->addLayout(row);
    details_ = new FileDetailsLine(model_, this);
    column->addWidget(details_);
    namespace P = core;
    watchModel(model_, this, {P::photos, P::currentIndex, P::isOfflineCopy, P::info, P::isLoading, P::hasPhoto},
               [this] { refresh(); });
}

void FileInfo::refresh() {
    name_->setText(fileTitle(core_calls::currentURL(model_)));
    offline_->setVisible(core_calls::isOfflineCopy(model_));
    // There may be no info, so it is tested before isRAW is read.
    raw_->setVisible(core_calls::info(model_) && core_calls::info(model_)->isRAW);
    spinner_->setVisible(core_calls::isLoading(model_) && core_calls::hasPhoto(model_));
}

}  // namespace k58
