/*
 * Builds the rows of the edit panels and ties them to the model in both directions. A user's
 * choice is compared with the current settings and then goes through filmChoice or oneStep, while
 * ModelBinder watchers carry the model's value back into the control. The callbacks hold a
 * ModelHandle and test it before use. Widgets whose colours follow the theme register through
 * followTheme, which applies them once and again at each palette change of the application.
 */
#include "ui/controls/panel_rows.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_ids_edit.h"
#include "model/model_handle.h"

#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

GlassSegmented* choiceRow(ModelState& model, std::vector<QString> titles, std::function<int(const EditSettings&)> read,
                          std::function<void(EditSettings&, int)> write, bool film, QWidget* parent, double fontSize) {
    auto* row = new GlassSegmented(std::move(titles), 28, fontSize, parent);
    ModelHandle m(model);
    row->setWrite([m, read, write, film](int i) {
        if (!m) return;
        // Choosing what is already chosen adds no undo step.
        if (read(core_calls::settings(*m)) == i && (!film || core_calls::settings(*m).filmOn)) return;
        // A film row lets the same index through while filmOn is off, so choosing the entry
        // already shown still reaches filmChoice. The lambda refers to i and write by reference
        // and is valid only during this call.
        auto change = [&](EditSettings& s) { write(s, i); };
        if (film) filmChoice(*m, change);
        else oneStep(*m, change);
    });
    ModelBinder::of(model).watch(row, core::settings, [m, row, read] {
        if (m) row->setSelected(read(core_calls::settings(*m)));
    });
    return row;
}

QCheckBox* editCheck(ModelState& model, const QString& title, bool EditSettings::*field, const QString& help, bool film,
                     QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setFont(Fonts::p(12.5, FontWeight::medium));
    styleCheck(box);
    if (!help.isEmpty()) box->setToolTip(help);
    ModelHandle m(model);
    QObject::connect(box, &QCheckBox::toggled, box, [m, field, film](bool on) {
        // When the model already holds the value, neither filmChoice nor oneStep is called.
        if (!m || core_calls::settings(*m).*field == on) return;
        auto change = [&](EditSettings& s) { s.*field = on; };
        if (film) filmChoice(*m, change);
        else oneStep(*m, change);
    });
    ModelBinder::of(model).watch(box, core::settings, [m, box, field] {
        if (m && box->isChecked() != core_calls::settings(*m).*field) {
            // setChecked emits toggled; blocking it keeps a change that came from the model from
            // reaching listeners as if the user had ticked the box.
            QSignalBlocker quiet(box);
            box->setChecked(core_calls::settings(*m).*field);
        }
    });
    return box;
}

QLabel* rowCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::p(12.5, FontWeight::medium));
    return label;
}

QLabel* rowTip(ModelState& model, const QString& fixed, QWidget* parent,
               std::function<std::string(const EditSettings&)> text) {
    QLabel* tip = panelText(PanelText::tip, fixed, parent);
    if (text) {
        ModelHandle m(model);
        ModelBinder::of(model).watch(tip, core::settings, [m, tip, text] {
            if (!m) return;
            QString now = QString::fromStdString(text(core_calls::settings(*m)));
            if (tip->text() != now) tip->setText(now);
        });
    }
    return tip;
}

QLabel* rowNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::p(11));
    themeText(label, ThemeColour::dim);
    return label;
}

void showWhile(ModelState& model, QWidget* widget, ModelRow prop, std::function<bool(const ModelState&)> when) {
    ModelHandle m(model);
    ModelBinder::of(model).watch(widget, prop, [m, widget, when] {
        if (!m) return;
        bool show = when(*m);
        QWidget* parent = widget->parentWidget();
        // isVisibleTo gives the widget's own state apart from hidden ancestors. isVisible would be
        // false throughout a closed panel, so a row due to be hidden would be skipped here and
        // appear when the panel opens.
        bool shown = parent ? widget->isVisibleTo(parent) : !widget->isHidden();
        if (shown != show) widget->setVisible(show);
    });
}

PanelSection* tabSection(ModelState& model, const QString& title, const std::string& id, bool bypassable,
                         std::function<void()> reset, std::function<void()> onAuto, QWidget* parent) {
    auto* section = new PanelSection(title, id, parent);
    section->setObjectName(QString::fromStdString(id));
    section->bindToModel(model, bypassable, std::move(reset), std::move(onAuto));
    return section;
}

QWidget* tabColumn(QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = columnLayout(column, {0, 0, 0, 0}, 0);
    // Top alignment leaves spare height below the sections instead of spreading it among them.
    layout->setAlignment(Qt::AlignTop);
    return column;
}

}  // namespace k58

namespace k58 {

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The knob's centre lies one track radius from the end and its own radius is 2 less: a track
    // 20 high gives a knob of radius 8 with a gap of 2 around it.
    double r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(52, 199, 89) : Theme::line2());
    p.drawRoundedRect(track, r, r);
    double x = isChecked() ? track.right() - r : track.left() + r;
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(x, track.center().y()), r - 2, r - 2);
}

// The veil is a child of the widget it dims, lets the mouse through to what lies beneath, and
// stays hidden until setOpacity asks for less than 1.
DimVeil::DimVeil(QWidget* over) : QWidget(over) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    over->installEventFilter(this);
    setGeometry(over->rect());
    setVisible(false);
}

void DimVeil::setOpacity(double opacity) {
    opacity_ = opacity;
    setVisible(opacity < 1);
    raise();
    update();
}

bool DimVeil::eventFilter(QObject* watched, QEvent* event) {
    // A child added later is stacked above its older siblings, so the veil has to raise itself
    // again or the newcomer would stay undimmed.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void DimVeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor ground = palette().color(QPalette::Window);
    // The veil's alpha is what the content loses: an opacity of 0.4 paints the window colour at
    // 0.6.
    ground.setAlphaF(float(1 - opacity_));
    p.fillRect(rect(), ground);
}

void styleCheck(QCheckBox* box) {
    // A style sheet holds its colours as fixed text, so it has to be built anew when the theme
    // changes.
    followTheme(box, [box] {
        QColor edge = Theme::dim(), fill = Theme::fg();
        box->setStyleSheet(QString("QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid %1; "
                                   "border-radius: 3px; background: transparent; } "
                                   "QCheckBox::indicator:checked { background: %2; border-color: %2; }")
                               .arg(edge.name(), fill.name()));
    });
}

namespace {
// One watcher of the application's palette for every widget whose colours follow the theme.
class ThemeFollowers : public QObject {
public:
    static ThemeFollowers& shared() {
        static auto* followers = new ThemeFollowers;
        return *followers;
    }
    void add(QWidget* w, std::function<void()> apply) {
        if (!installed_ && qApp) {
            qApp->installEventFilter(this);
            installed_ = true;
        }
        list_.push_back({w, std::move(apply)});
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            list_.erase(std::remove_if(list_.begin(), list_.end(), [](const auto& f) { return !f.first; }), list_.end());
            // The loop runs over a copy because an apply may call followTheme and grow list_,
            // which could invalidate its iterators. Each pointer is tested again since an earlier
            // apply may have deleted the widget.
            const auto now = list_;
            for (const auto& [w, apply] : now)
                if (w) apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> list_;
    bool installed_ = false;
};
}  // namespace

void followTheme(QWidget* widget, std::function<void()> apply) {
    // Runs before the function is moved into the list, so the widget has its colours at once and
    // the call does not use a moved-from object.
    apply();
    ThemeFollowers::shared().add(widget, std::move(apply));
}

void themeText(QLabel* label, ThemeColour colour) {
    followTheme(label, [label, colour] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Theme::of(colour));
        label->setPalette(pal);
    });
}

}  // namespace k58
