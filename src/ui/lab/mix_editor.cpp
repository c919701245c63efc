/*
 * Shows and edits the four-corner mix held by one look layer. For display, refresh() reads the
 * layer's mix, copies it and the corner names into the pad, and the pad paints from that copy
 * alone. Edits run the other way: mouse events on the pad go to movePuck() and menu choices go to
 * setCorner(), and both change the layer through layer_.write(). The corner menus are rebuilt
 * whenever they are about to open, so they list the variants and looks of that moment.
 */
#include "ui/lab/mix_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/looks_calls.h"
#include "ui/controls/fonts.h"
#include "ui/lab/blend_pad_rules.h"

namespace k58 {

namespace {

using lab::BlendPadRules;

class PadView : public QWidget {
public:
    explicit PadView(MixEditor* editor) : QWidget(editor), editor_(editor) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::CrossCursor);
    }
    // The pad asks for a height that follows from its width, capped by maxSide, so the layout can
    // keep it square.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(BlendPadRules::side(w, BlendPadRules::maxSide)); }
    QSize sizeHint() const override { return {300, 300}; }
    LookMix mix;
    std::array<QString, 4> names;

protected:
    void paintEvent(QPaintEvent*) override {
        const double side = editor_->side();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-unit inset puts the 1-wide outline on whole pixels: with a side of 300 it runs
        // from 0.5 to 299.5 and is not cut at the widget's edge.
        const QRectF square(0.5, 0.5, side - 1, side - 1);
        p.setPen(QPen(Theme::line2(), 1));
        p.setBrush(Theme::pill());
        p.drawRoundedRect(square, 10, 10);
        p.setFont(Fonts::p(10.5, FontWeight::semibold));
        p.setPen(Theme::soft());
        for (int i = 0; i < 4; ++i) {
            // Corners run left to right, then down: 0 top left, 1 top right, 2 bottom left, 3
            // bottom right. The same index picks the name, the menu button and the entry in the
            // mix.
            const bool right = i % 2 == 1, bottom = i >= 2;
            // Each name gets 0.46 of the side, centred on a quarter line. With a side of 300 the
            // left box spans 6 to 144 and the right one 156 to 294, so long names are elided
            // before they can meet.
            const double w = 0.46 * side;
            const double cx = (right ? 0.75 : 0.25) * side, cy = bottom ? side - 12 : 12;
            const QRectF box(cx - w / 2, cy - 8, w, 16);
            const QString text = p.fontMetrics().elidedText(names[std::size_t(i)], Qt::ElideRight, int(w));
            p.drawText(box, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), text);
        }
        // A value that is not finite lands in the middle. It needs its own test because std::clamp
        // would hand a NaN straight through.
        auto at = [side](double v) { return (std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5) * side; };
        const QPointF puck(at(mix.x), at(mix.y));
        // The radii are 10.1, 9.4 and 8.7, laid over one another so the shadow is darkest next to
        // the puck, whose outline reaches out to 8.
        for (int blur = 3; blur >= 1; --blur) {  // the soft shadow under the puck
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 28));
            p.drawEllipse(puck, 8 + blur * 0.7, 8 + blur * 0.7);
        }
        p.setBrush(Theme::fg());
        p.setPen(QPen(Theme::bg(), 2));
        p.drawEllipse(puck, 7, 7);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) editor_->movePuck(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move event's button() is no button, so the held buttons are tested instead. Qt keeps
        // sending moves to the pressed widget during a drag, so the position can lie outside the
        // pad.
        if (e->buttons() & Qt::LeftButton) editor_->movePuck(e->position());
    }

private:
    MixEditor* editor_;
};

}  // namespace

MixEditor::MixEditor(ModelState& model, LookBuilder& builder, Uuid id, QWidget* parent)
    : QWidget(parent), model_(model), layer_(builder, id) {
    body_ = labparts::body(this);
    auto* column = labparts::column(body_, 10);
    column->addWidget(labparts::eyebrow("Blend pad", body_));
    pad_ = new PadView(this);
    // The pad keeps its pointer to the editor but becomes a child of body_, so hiding body_ hides
    // the pad too.
    pad_->setParent(body_);
    pad_->setMaximumWidth(int(BlendPadRules::maxSide));
    column->addWidget(pad_);
    weights_ = labparts::text({}, 11, ThemeColour::dim, body_, FontWeight::regular, true);
    weights_->setFont(Fonts::mono(11));  // digits of equal width, so the line keeps still
    column->addWidget(weights_);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(labparts::text(BlendPadRules::cornerTitle(i), 12, ThemeColour::soft, body_, FontWeight::regular, true));
        row->addStretch(1);
        QToolButton* button = labparts::menuButton(body_);
        connect(button->menu(), &QMenu::aboutToShow, this, [this, i] { cornerMenu(i); });
        corners_[std::size_t(i)] = button;
        row->addWidget(button);
        column->addLayout(row);
    }
    // This comes last because refresh() uses pad_, weights_ and the four corner buttons.
    watchLab(this, builder, [this] { refresh(); });
}

// The pointer aims into the layer's own optional, so fetch it anew for each use and do not keep it
// across an edit.
const LookMix* MixEditor::mix() const {
    const LookLayer* l = layer_.layer();
    return l && l->mix ? &*l->mix : nullptr;
}

double MixEditor::side() const { return BlendPadRules::side(pad_->width(), pad_->height()); }

QString MixEditor::cornerName(int corner) const {
    const LookMix* m = mix();
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (!m || corner < 0 || std::size_t(corner) >= m->corners.size()) return "Empty";
    return QString::fromStdString(layer_.builder().cornerName(m->corners[std::size_t(corner)]));
}

void MixEditor::refresh() {
    const LookMix* m = mix();
    body_->setVisible(m != nullptr);
    // With no mix the pad keeps its last copy, which is not seen because body_ is hidden.
    if (!m) return;
    auto* pad = static_cast<PadView*>(pad_);
    pad->mix = *m;
    for (int i = 0; i < 4; ++i) {
        const QString name = cornerName(i);
        pad->names[std::size_t(i)] = name;
        labparts::setTitle(corners_[std::size_t(i)], name);
    }
    const QString w = QString::fromStdString(BlendPadRules::weightsText(*m));
    if (weights_->text() != w) weights_->setText(w);
    pad_->update();
}

void MixEditor::movePuck(QPointF at) {
    const auto [x, y] = BlendPadRules::puck(at.x(), at.y(), side());
    // The init captures make plain copies of x and y, since C++17 lambdas cannot capture
    // structured bindings by name.
    layer_.write("Blend pad", [x = x, y = y](LookLayer& l) {
        if (!l.mix) return;
        l.mix->x = x;
        l.mix->y = y;
    });
}

void MixEditor::setCorner(int corner, const std::optional<LookStack>& stack) {
    layer_.write("Blend pad corner", [&](LookLayer& l) {
        if (l.mix) BlendPadRules::setCorner(*l.mix, corner, stack);
    });
}

QMenu* MixEditor::cornerMenu(int corner) {
    QMenu* menu = corners_[std::size_t(corner)]->menu();
    menu->clear();
    LookBuilder& b = layer_.builder();
    const auto names = b.variantNames();
    // Names and variants are paired by index, so the loop stops at the shorter list.
    for (std::size_t k = 0; k < b.variants().size() && k < names.size(); ++k) {
        QAction* a = menu->addAction(QString::fromStdString("Variant " + names[k]));
        // The variant now being edited is greyed out, so it cannot be chosen as a corner of its
        // own mix.
        a->setEnabled(int(k) != b.variant());
        // The action keeps only the index and looks the variant up when triggered. The bound is
        // tested again because the list may have shrunk since the menu was filled.
        connect(a, &QAction::triggered, this, [this, corner, k] {
            const auto& variants = layer_.builder().variants();
            if (k < variants.size()) setCorner(corner, BlendPadRules::variantCorner(variants[k]));
        });
    }
    menu->addSeparator();
    QMenu* looks = menu->addMenu("Look");
    for (const Look& look : looks_calls::looks(model_)) {
        QAction* a = looks->addAction(QString::fromStdString(look.name));
        // The id and name are copied into the action, which outlives this loop's reference to the
        // look.
        connect(a, &QAction::triggered, this, [this, corner, id = look.id, name = look.name] {
            setCorner(corner, BlendPadRules::lookCorner(id, name));
        });
    }
    menu->addSeparator();
    connect(menu->addAction("Empty (the picture as it comes in)"), &QAction::triggered, this,
            [this, corner] { setCorner(corner, std::nullopt); });
    return menu;
}

}  // namespace k58
