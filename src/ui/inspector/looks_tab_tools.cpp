// The looks tab's tools: the create tile, the tool tiles of commands and the camera match switch.
#include "colour/camera_match.h"
#include "ui/controls/hairline.h"
#include "ui/inspector/looks_tab.h"
#include "ui/inspector/looks_tab_internal.h"
#include "ui/inspector/log_footage_banner.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_flags.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
#include "model/model_handle.h"
#include "model/snapshots_calls.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace k58 {

using looks_tab_parts::eyebrow;
using looks_tab_parts::textLooksTab;

namespace {

// A wide create tile or a small tile of the look tools.
class ToolTile : public QAbstractButton {
public:
    // The symbol is turned into an icon here and the pointer is not kept, so a caller may pass a
    // c_str(). The title is held by the button itself: paintEvent reads it back through text(),
    // and a later setText changes what is drawn.
    ToolTile(const char* symbol, const QString& title, const QString& subtitle, bool wide, QWidget* parent)
        : QAbstractButton(parent), icon_(symbolIcon(symbol, Theme::soft())), subtitle_(subtitle), wide_(wide) {
        setText(title);
        // Asks Qt for a repaint when the mouse enters or leaves. Without it the fill that
        // paintEvent picks by underMouse() could stay as it was.
        setAttribute(Qt::WA_Hover);
        // The tile paints its own texts, so both are joined for a screen reader, as in "Title:
        // subtitle". A small tile has no subtitle and gives its title alone.
        setAccessibleName(subtitle.isEmpty() ? title : title + ": " + subtitle);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // A busy tile is disabled too, so a second click cannot start the work again while it runs.
    // setEnabled repaints only when the enabled state changes; update() covers a tile that was
    // already disabled and still has to show or drop its arc.
    void setBusy(bool busy) {
        busy_ = busy;
        setEnabled(!busy);
        update();
    }
    QSize sizeHint() const override { return {wide_ ? 220 : 90, wide_ ? 52 : 52}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Busy tiles are disabled as well but keep full strength, so the arc stays easy to see.
        // Other disabled tiles fade to 0.4.
        if (!isEnabled() && !busy_) p.setOpacity(0.4);
        // Half a pixel in on each side puts the 1 pixel outline on pixel centres and keeps it from
        // being cut at the widget's edge. A 220 by 52 tile gets a 219 by 51 frame.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Theme::fg();
        fill.setAlphaF(underMouse() ? 0.12f : 0.07f);
        p.setPen(QPen(Theme::line2(), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, wide_ ? 12 : 11, wide_ ? 12 : 11);
        if (wide_) {
            // The circle has radius 14 and starts 12 from the frame's left edge, so with the frame
            // at 0.5 its centre is at 26.5.
            QPointF c(r.left() + 12 + 14, r.center().y());
            QColor circle = Theme::fg();
            circle.setAlphaF(0.1f);
            p.setPen(Qt::NoPen);
            p.setBrush(circle);
            p.drawEllipse(c, 14, 14);
            if (busy_) {
                p.setPen(QPen(Theme::soft(), 2));
                // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
                // o'clock. This one starts at the top and runs 270 degrees by the left and the
                // bottom to the right, leaving the upper right quarter open. It takes the icon's
                // place and does not turn.
                p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), 90 * 16, 270 * 16);
            } else if (!icon_.isNull()) {
                icon_.paint(&p, QRect(int(c.x()) - 8, int(c.y()) - 8, 16, 16));
            }
            QFont t = Fonts::p(12.5, FontWeight::semibold), s = Fonts::p(10.5);
            // The text starts 10 after the circle and stops 8 before the frame's right edge. In a
            // 220 wide tile x is 50.5 and w is 161; both lines are shortened to that width with an
            // ellipsis.
            double x = c.x() + 14 + 10, w = r.right() - 8 - x;
            p.setPen(Theme::fg());
            p.setFont(t);
            p.drawText(QRectF(x, r.top() + 8, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(t).elidedText(text(), Qt::ElideRight, w));
            p.setPen(Theme::dim());
            p.setFont(s);
            p.drawText(QRectF(x, r.top() + 26, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(s).elidedText(subtitle_, Qt::ElideRight, w));
        } else {
            // A small tile draws neither a subtitle nor a busy arc: setBusy on one would only
            // disable it, without fading it.
            if (!icon_.isNull()) icon_.paint(&p, QRect(int(r.center().x()) - 9, int(r.top()) + 8, 18, 18));
            QFont t = Fonts::p(11, FontWeight::medium);
            p.setFont(t);
            p.setPen(Theme::fg());
            p.drawText(QRectF(r.left() + 4, r.bottom() - 22, r.width() - 8, 18), Qt::AlignCenter,
                       QFontMetricsF(t).elidedText(text(), Qt::ElideRight, r.width() - 8));
        }
    }

private:
    QIcon icon_;
    QString subtitle_;
    bool wide_;
    bool busy_ = false;
};

// A collapsible look-tools section whose open state is a user default.
PanelSection* toolSection(DefaultsStore& defaults, const QString& title, const char* key, bool fallback,
                          QWidget* parent) {
    auto* s = new PanelSection(title, std::string(), parent);
    SectionHeaderState st;
    // The fallback counts until a value has been stored under the key, which happens at the first
    // toggle. Of the sections built below, only the shaping one starts open.
    st.open = defaults.boolean(key).value_or(fallback);
    s->setState(st);
    // The handler keeps the key as a bare pointer and the defaults by reference, so both must live
    // as long as the section; the callers pass string literals as keys. With the section as
    // context, the connection ends when it is destroyed.
    QObject::connect(s, &PanelSection::openToggled, s, [s, key, &defaults](bool open) {
        defaults.set(key, open);
        // Starts from the section's present state and changes only the open flag, so a changed
        // mark set by the watch in lookTools survives a toggle.
        SectionHeaderState now = s->state();
        now.open = open;
        s->setState(now);
    });
    return s;
}

}  // namespace

// Builds the whole column once and returns it for the caller to place. Afterwards the watches and
// bindings set up here keep its parts current, so nothing has to be rebuilt when the look or the
// photo changes.
QWidget* LooksTab::lookTools() {
    auto* tools = tabColumn(this);
    auto* col = static_cast<QVBoxLayout*>(tools->layout());
    auto* caption = eyebrow("Look tools", tools);
    caption->setContentsMargins(0, 0, 0, 2);
    col->addWidget(caption);
    col->addWidget(new Hairline(tools));
    // Copied into the callbacks below, which test it before use: one that fires without a model
    // does nothing.
    ModelHandle m(model_);

    auto* shape = toolSection(core_calls::defaults(model_), "Shape this look", "lookSection.shape", true, tools);
    shape->setObjectName("shapeLook");
    const SliderName shaping[] = {"warmth", "fade", "skin"};
    for (SliderName f : shaping) shape->content()->addWidget(editSlider(model_, f, shape));
    auto* variations = new GlassButton(QString(), ButtonLook::glass, shape);
    variations->setCompact(true);
    bindButton(variations, "look.variations", model_, nullptr, ButtonFace::noSymbol);
    shape->content()->addWidget(variations, 0, Qt::AlignLeft);
    // The section is shown only while a look is picked, since the sliders shape that look. Its
    // changed mark follows the pick's shaped flag.
    ModelBinder::of(model_).watch(shape, core::lookPick, [m, shape] {
        if (!m) return;
        shape->setVisible(core_calls::lookPick(*m).id.has_value());
        SectionHeaderState st = shape->state();
        st.changed = core_calls::lookPick(*m).shaped;
        // The watch can fire when the mark is the same as before; comparing first spares the
        // header a needless update.
        if (!(st == shape->state())) shape->setState(st);
    });
    col->addWidget(shape);

    auto* create = toolSection(core_calls::defaults(model_), "Create a look", "lookSection.create", false, tools);
    const Command& lab = command("look.lab");
    auto* labTile = new ToolTile(lab.symbol.c_str(), menuText(lab.title), "Stack and blend layers into a look", true, create);
    labTile->setToolTip(commandTip(lab.id, QStringLiteral("Build a look from layers: looks, adjustments, colour fills and "
                                                          "gradients, with blend modes, tone and colour ranges, dials and variations")));
    bindButton(labTile, "look.lab", model_, nullptr, ButtonFace::own);
    create->content()->addWidget(labTile);
    auto* grid = new QWidget(create);
    auto* g = new RowOrWrapLayout(8, 2, true, grid);
    // A tile shows its command's compact title.
    struct CreateSpec {
        const char* symbol;
        const char* subtitle;
        const char* command;
        // The looks model property that says this tile's work is running. LooksProp::count stands
        // for a tile that is never shown as busy, as with the .cube import.
        LooksProp busy;
        const char* help;
    };
    const CreateSpec specs[] = {
        {"eyedropper.halffull", "From any image", "look.matchPhoto", LooksProp::matching,
         "Pick any photo (a film still, a print, a photographer you love) and get a look that moves this photo's "
         "colour toward it"},
        {"square.stack.3d.up", "From several photos", "look.learnStyle",
         LooksProp::learningStyle, "Pick several photos in one style; K-58 learns what they share and fits it to this shoot"},
        {"film", "From film + digital", "look.calibrate", LooksProp::calibrating,
         "Shoot the same scene on film and digital, pick the scan: the look is built from the real film"},
        {"square.and.arrow.down", "From a .cube file", "look.importCubes", LooksProp::count,
         "Bring in any .cube LUT as a look you can shape and export (or drop .cube files on the window)"},
    };
    for (const CreateSpec& s : specs) {
        // The visible title comes from the command table and only the subtitle from the spec, so a
        // renamed command renames its tile.
        auto* tile = new ToolTile(s.symbol, QString::fromStdString(command(s.command).compactTitle), s.subtitle, true, grid);
        tile->setToolTip(s.help);
        bindButton(tile, s.command, model_, nullptr, ButtonFace::own);
        if (s.busy != LooksProp::count) {
            // Copied out because the watch outlives this function, while s refers to an entry of a
            // local array.
            LooksProp prop = s.busy;
            ModelBinder::of(model_).watch(tile, prop, [m, tile, prop] {
                if (!m) return;
                // Any property other than the first two is taken for calibrating. A new spec with
                // a busy property of its own needs a branch here, or its tile would follow the
                // calibration.
                bool busy = prop == LooksProp::matching        ? core_calls::looksModel(*m).matching()
                            : prop == LooksProp::learningStyle ? core_calls::looksModel(*m).learningStyle()
                                                                    : core_calls::looksModel(*m).calibrating();
                tile->setBusy(busy);
            });
        }
        g->addWidget(tile);
    }
    create->content()->addWidget(grid);
    col->addWidget(create);

    // A row of small tiles, each its command's: the command's compact title and shortcut, the
    // tile's own help, and while the command is off, why.
    struct SmallTile {
        const char* symbol;
        const char* command;
        const char* help;
        // The reason handed to bindButton for the time the command is off. It is a QString and not
        // a literal because one of the reasons is put together at run time.
        QString whyOff;
    };
    // Captures by reference, which holds because it is called only while lookTools runs. Nothing
    // keeps the lambda itself; the tiles take what they need from the list.
    auto smallRow = [&](PanelSection* section, const std::vector<SmallTile>& list) {
        auto* row = new QWidget(section);
        auto* r = new RowOrWrapLayout(8, 2, true, row);
        for (const SmallTile& t : list) {
            auto* tile = new ToolTile(t.symbol, QString::fromStdString(command(t.command).compactTitle), {}, false, row);
            tile->setToolTip(commandTip(t.command, QString::fromUtf8(t.help)));
            bindButton(tile, t.command, model_, nullptr, ButtonFace::tile, t.whyOff);
            r->addWidget(tile);
        }
        section->content()->addWidget(row);
    };
    // Shared by the two tiles that send out a look. The tiles that need just an open photo give
    // the shorter reason below.
    const QString noLook = QStringLiteral("Choose a look, or shape this photo, first: there is nothing to send yet");
    const QString noPhoto = QStringLiteral("Open a photo first");
    auto* elsewhere = toolSection(core_calls::defaults(model_), "Use it elsewhere", "lookSection.elsewhere", false, tools);
    smallRow(elsewhere,
             {{"camera.aperture", "look.addToLightroom", "Install this look (with your changes) as a Lightroom profile and preset", noLook},
              {"square.and.arrow.up", "look.export", ".cube for Photoshop and Resolve, plus a Lightroom profile and preset", noLook},
              {"film.stack", "look.videoLUTs", "This grade as LUTs for Resolve, Final Cut and Premiere, for Rec.709 or log footage",
               noPhoto},
              {"camera.viewfinder", "studio.cameraLUTs",
               "The look as a preview LUT for your camera or monitor, so you see it while shooting", noPhoto}});
    col->addWidget(elsewhere);
    auto* sell = toolSection(core_calls::defaults(model_), "Sell your looks", "lookSection.sell", false, tools);
    // The command's own title is put in for %1, so the hint still names the right menu entry after
    // a rename.
    const QString saveFirst = QStringLiteral("A pack is made of your own looks: save one first (Look \u203A %1, or the Lab)")
                                  .arg(QString::fromStdString(command("look.save").title));
    smallRow(sell, {{"shippingbox", "look.pack", "Every format, previews, a readme and a licence, ready to sell", saveFirst},
                    {"checklist", "look.stressTest", "Try this look on many different photos and see where it breaks", noPhoto},
                    {"photo.on.rectangle.angled", "look.promo", "Instagram slides, before/after images and a slider video", noPhoto}});
    col->addWidget(sell);
    // Added without a condition: the row hides itself when the photo has no camera match.
    col->addWidget(cameraMatchSwitch(tools));
    return tools;
}

// Three parts work together here: refreshMatch finds the match and shows or hides the row, the
// settings watch moves the switch to what the edit says, and the toggled handler writes the user's
// choice into the edit.
QWidget* LooksTab::cameraMatchSwitch(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("cameraMatchSwitch");
    auto* r = new QHBoxLayout(row);
    r->setSpacing(8);
    r->setContentsMargins(0, 10, 0, 0);
    auto* label = new QLabel(row);
    label->setFont(Fonts::p(12));
    label->setWordWrap(true);
    r->addWidget(label, 1);
    auto* toggle = new SwitchToggle(row);
    toggle->setToolTip("Corrects this camera's colour to your main camera's before the look");
    r->addWidget(toggle, 0, Qt::AlignVCenter);
    ModelHandle m(model_);
    // The match is looked up when the photo or the store changes, not on every edit: the
    // lookup reads the photo's camera from its file.
    auto match = std::make_shared<std::optional<CameraMatch>>();
    // The match sits behind a shared pointer because this lambda is copied into two watches and
    // the toggled handler reads the result too. Held by value, each copy would have a match of its
    // own and the handler would never see a new one.
    auto refreshMatch = [m, row, label, toggle, match] {
        if (!m) return;
        *match = core_calls::matchModel(*m).currentCameraMatch();
        row->setVisible(match->has_value());
        // Without a match the old text stays in the label, unseen because the row is hidden.
        if (*match) {
            label->setText(QString::fromStdString("Match " + (*match)->camera + " to " + (*match)->reference));
            toggle->setAccessibleName(label->text());
        }
    };
    // Both the photo's info and the list of camera matches can change the answer, so either one
    // repeats the lookup.
    ModelBinder::of(model_).watch(row, core::info, refreshMatch);
    ModelBinder::of(model_).watch(row, snapshots_calls::cameraMatchListRow(), refreshMatch);
    ModelBinder::of(model_).watch(toggle, core::settings, [m, toggle] {
        if (!m) return;
        // Keeps setChecked from emitting toggled, which would send a change that came from the
        // model back to it as if the user had clicked.
        QSignalBlocker quiet(toggle);
        toggle->setChecked(core_calls::setting::cameraMatch(*m).has_value());
    });
    connect(toggle, &QAbstractButton::toggled, this, [m, match](bool on) {
        // Writes nothing when no match is known or when the edit already agrees with the switch.
        // If a match is set and on is true, for example, the handler stops here and leaves no
        // empty undo step.
        if (!m || !*match || core_calls::setting::cameraMatch(*m).has_value() == on) return;
        // Its own undo step, apart from an edit still waiting for its commit.
        core_calls::editModel(*m).commit();
        // On stores the name of the photo's own camera, not the reference it is matched to; off
        // clears the setting.
        core_calls::setting::setCameraMatch(*m, on ? std::optional<std::string>((*match)->camera) : std::nullopt);
        // Closes the step at once, so the user's next edit does not join it.
        core_calls::editModel(*m).commit();
    });
    return row;
}

}  // namespace k58
