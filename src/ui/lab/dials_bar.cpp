/*
 * Lays out one slider per dial in a row that scrolls sideways, and keeps the sliders in step with
 * the look stack. A turn goes through the slider's source into LookBuilder::change() under a step
 * name; a stack change signalled by the builder runs refresh(), which reads the values back.
 * Custom sliders are rebuilt only when the list of ids and names differs, and the bar's height is
 * fitted afterwards. Sliders find their values by member pointer or id, never by a pointer into
 * the stack.
 */
#include "ui/lab/dials_bar.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/dials_bar_rules.h"
#include "ui/lab/lab_binding.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr int dialMinWidth = 96, dialMaxWidth = 150;

// A value the dial can stand on: a damaged one shows at the default.
double shownValue(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

DialsBar::DialsBar(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    setObjectName("dialsBar");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 1, 0, 0);  // below the top line
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Viewport and content stay unfilled so that the translucent background painted by the bar
    // shows behind the dials.
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);
    content_->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    frame->addWidget(scroll_);
    auto* outer = rowLayout(content_, {22, 9, 22, 12}, 0);
    row_ = new QHBoxLayout;
    row_->setSpacing(18);
    // Equal stretches on both sides centre the dials when there is room to spare.
    outer->addStretch(1);
    outer->addLayout(row_);
    outer->addStretch(1);

    for (const BuiltInDial& d : builtInDials()) {
        const bool percent = d.percent;
        auto* slider = new ValueSlider(d.title, d.range, d.defaultValue,
                                       [percent](double v) { return dialText(v, percent); }, true, content_);
        slider->setMinimumWidth(dialMinWidth);
        slider->setMaximumWidth(dialMaxWidth);
        slider->setHelp(d.help);
        // Field, default and step name are captured by value because the callbacks outlive this
        // loop.
        const auto field = d.field;
        const double fallback = d.defaultValue;
        const std::string step = dialStep(d.title);
        slider->setSource({[this, field, fallback] { return shownValue(lab_.stack().dials.*field, fallback); },
                           [this, field, step](double v) {
                               lab_.change(step, [field, v](LookStack& s) { s.dials.*field = v; });
                           },
                           holdOf(lab_)});
        row_->addWidget(slider, 0, Qt::AlignBottom);
        builtIn_.push_back(slider);
    }
    separator_ = new QWidget(content_);
    separator_->setFixedSize(1, 44);
    // The separator has no painting of its own: it is filled with the palette colour that
    // refresh() sets.
    separator_->setAutoFillBackground(true);
    row_->addWidget(separator_, 0, Qt::AlignBottom);

    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack) refresh();
    });
    refresh();
}

void DialsBar::refresh() {
    const LookStack& stack = lab_.stack();
    for (std::size_t i = 0; i < builtIn_.size(); ++i) {
        // The built-in sliders were added in table order, so index i is the same dial in both
        // lists.
        const BuiltInDial& d = builtInDials()[i];
        builtIn_[i]->showValue(shownValue(stack.dials.*d.field, d.defaultValue));
    }
    std::vector<std::pair<Uuid, std::string>> now;
    for (const CustomDial& d : stack.customDials) now.emplace_back(d.id, d.name);
    // Values are left out of the comparison on purpose: turning a dial from 40 to 55 keeps its
    // slider alive, while adding, removing, renaming or reordering dials rebuilds the row.
    // Rebuilding at each value change would replace the slider in the middle of a drag.
    if (now != customShown_) {
        customShown_ = std::move(now);
        rebuildCustom();
    }
    // After the check above, custom_ follows the order of the stack's custom dials, so they can be
    // paired by index.
    for (std::size_t i = 0; i < custom_.size() && i < stack.customDials.size(); ++i) {
        const CustomDial& d = stack.customDials[i];
        custom_[i]->showValue(shownValue(customDialValue(stack, d.id), customDialDefault));
        custom_[i]->setHelp(QString::fromStdString(customDialHelp(stack, d)));
    }
    separator_->setVisible(!stack.customDials.empty());
    // The colour is set on each refresh because a palette change also comes through here.
    QPalette pal = separator_->palette();
    pal.setColor(QPalette::Window, Theme::line2());
    separator_->setPalette(pal);
    fitHeight();
}

QSize DialsBar::sizeHint() const { return content_->sizeHint() + QSize(0, 1); }

QSize DialsBar::minimumSizeHint() const { return {0, height()}; }

void DialsBar::fitHeight() {
    const bool scrolls = content_->minimumSizeHint().width() > width();
    // One pixel for the top line, then the content, then the scroll bar if the dials cannot shrink
    // enough to fit. A content height of 80 with a 12-pixel scroll bar gives 93.
    const int h = 1 + content_->sizeHint().height() + (scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0);
    // Setting the height causes another resize event and so another call; the comparison ends that
    // loop, as h does not depend on the current height.
    if (h != height()) setFixedHeight(h);
}

void DialsBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitHeight();
}

void DialsBar::rebuildCustom() {
    for (ValueSlider* s : custom_) {
        // Taken out of the layout and hidden at once, so the old slider holds no space while its
        // deletion is pending.
        row_->removeWidget(s);
        // Later: the dial whose menu removed it may still be on the stack of calls.
        s->hide();
        s->deleteLater();
    }
    custom_.clear();
    for (const auto& [id, name] : customShown_) {
        auto* slider =
            new ValueSlider(QString::fromStdString(name), customDialRange, customDialDefault, dialNumber, true, content_);
        slider->setMinimumWidth(dialMinWidth);
        slider->setMaximumWidth(dialMaxWidth);
        // A copy is needed: id refers into customShown_, which refresh() may replace while this
        // slider's callbacks still exist.
        const Uuid dial = id;
        const std::string step = dialStep(name);
        // The dial is looked up by id at each call. If it has left the stack, reading gives the
        // default of 100 and writing changes nothing.
        slider->setSource({[this, dial] { return shownValue(customDialValue(lab_.stack(), dial), customDialDefault); },
                           [this, dial, step](double v) {
                               lab_.change(step, [dial, v](LookStack& s) { setCustomDialValue(s, dial, v); });
                           },
                           holdOf(lab_)});
        slider->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(slider, &QWidget::customContextMenuRequested, slider, [this, slider, dial](QPoint at) {
            QMenu menu(slider);
            QAction* remove = menu.addAction("Remove Dial");
            // A dismissed menu returns null, which never equals the action, so nothing is removed.
            if (menu.exec(slider->mapToGlobal(at)) == remove) removeDial(dial);
        });
        row_->addWidget(slider, 0, Qt::AlignBottom);
        custom_.push_back(slider);
    }
}

void DialsBar::removeDial(const Uuid& id) {
    // The row is not touched here; it is rebuilt when the builder signals the stack change.
    lab_.change("Remove dial", [id](LookStack& s) { removeCustomDial(s, id); });
}

void DialsBar::changeEvent(QEvent* e) {
    // The separator's colour is stored in its own palette, so it must be set again when the theme
    // changes.
    if (e->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(e);
}

void DialsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor back = Theme::bg();
    back.setAlphaF(0.92);
    p.fillRect(rect(), back);
    // Drawn in the pixel row that the layout's top margin keeps free of the scroll area.
    p.fillRect(QRect(0, 0, width(), 1), Theme::line());
}

}  // namespace k58
