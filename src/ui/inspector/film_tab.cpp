/*
 * Builds the film side of the inspector as trees of Qt widgets whose values live in the model.
 * User input is written through model calls, and watches on model rows bring the new state back to
 * the widgets, so a control also follows changes made elsewhere. Handlers hold a ModelHandle and
 * test it before they touch the model. Where a watch sets a check box, switch or combo box, it
 * blocks that widget's signals first, so showing a value isn't taken for a user's edit. Visibility
 * follows the model too, through showWhile predicates that are given the row to watch.
 */
#include "ui/inspector/film_tab.h"
#include "ui/inspector/log_footage_banner.h"

#include "ui/colour/precise_slider.h"

#include "colour/film_stock_profile.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/masks_calls.h"
#include "model/model_handle.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/section_rules.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace k58 {

namespace {

// A small busy mark: an indeterminate bar at the smallest size.
QProgressBar* busyMark(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // Minimum and maximum both 0 put QProgressBar into its busy animation, which needs no progress
    // value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    return bar;
}


// The stock picker's rows: "Off", then the colour and black-and-white stocks under headings.
struct StockRow {
    QString title;
    std::optional<FilmStock> stock;  // none: a heading
};
// The index in this list is also the row in the combo box, so headings take up a number too: 0 is
// "Off", 1 the "Colour" heading, 2 the first colour stock, and after n colour stocks the "Black
// and white" heading is at 2 + n. Titles are looked up by the stock's enum value, so
// filmStockTitles() must be in enum order and reach the highest stock listed here.
std::vector<StockRow> stockRows() {
    std::vector<StockRow> rows{{"Off", FilmStock::none}, {"Colour", std::nullopt}};
    for (FilmStock s : filmStockColour) rows.push_back({filmStockTitles()[std::size_t(s)], s});
    rows.push_back({"Black and white", std::nullopt});
    for (FilmStock s : filmStockMono) rows.push_back({filmStockTitles()[std::size_t(s)], s});
    return rows;
}

}  // namespace

FilmSwitch::FilmSwitch(ModelState& model, QWidget* parent) : QWidget(parent) {
    setObjectName("filmSwitch");
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 10);
    row->setContentsMargins(0, 6, 0, 12);
    setLayout(row);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = new QLabel("Film", this);
    title->setFont(Fonts::p(14, FontWeight::semibold));
    lines->addWidget(title);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setFont(Fonts::p(11.5));
    themeText(status_, ThemeColour::dim);
    lines->addWidget(status_);
    // The stretch of 1 gives the text column the spare width, so the wrapped status line can use
    // it and the switch stays at the right.
    row->addLayout(lines, 1);
    row->addSpacing(8);
    toggle_ = new SwitchToggle(this);
    toggle_->setAccessibleName("Film");
    toggle_->setToolTip("Film on or off for this photo: grain, glow, film colour, lab, print, dust and scratches");
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    ModelHandle m(model);
    // The write is skipped when the model already has the wanted state, so a toggle that merely
    // matches the model makes no edit.
    connect(toggle_, &QAbstractButton::toggled, this, [m](bool on) {
        if (m && core_calls::filmIsOn(*m) != on) setFilmOn(*m, on);
    });
    // The model decides what the switch shows. Switch and status text are set in the same
    // callback, so they can't disagree, and the blocker stops setChecked from calling the toggled
    // handler above.
    ModelBinder::of(model).watch(this, core::filmIsOn, [m, this] {
        if (!m) return;
        QSignalBlocker quiet(toggle_);
        toggle_->setChecked(core_calls::filmIsOn(*m));
        status_->setText(filmStatus(core_calls::filmIsOn(*m)));
    });
}

// The section for scans of negatives. Its header has rules of its own, computed in refresh, and
// the controls under the check box are shown only while conversion is enabled. Returned to the
// caller for placing in a layout; the parent owns it.
PanelSection* negativeSection(ModelState& model, QWidget* parent) {
    ModelHandle m(model);
    auto* s = new PanelSection(sectionHeading("negative"), "negative", parent);
    s->setObjectName("negative");
    // The header's reset turns conversion off and leaves the other negative settings alone here.
    // When conversion is already off it does nothing, so no empty edit is made.
    s->bindToModel(model, false, [m] {
        if (m && core_calls::settings(*m).negative.enabled) core_calls::editModel(*m).setNegative(false);
    });
    // The open state also holds while conversion is on; the header's Reset only then.
    auto refresh = [m, s] {
        // Starts from the present header state so that fields not named here keep their values,
        // then overrides three of them. The comparison before setState avoids setting an identical
        // state when a watched row changed for some unrelated reason.
        if (!m) return;
        SectionHeaderState st = s->state();
        // Either condition opens the section. If conversion is on and "negative" is taken out of
        // the set, the section still stays open; once conversion is off, the set alone decides.
        st.open = core_calls::editSections(*m).count("negative") > 0 || core_calls::settings(*m).negative.enabled;
        // This header never reports itself as changed from here, even while conversion is enabled.
        st.changed = false;
        st.hasReset = core_calls::settings(*m).negative.enabled;
        if (!(st == s->state())) s->setState(st);
    };
    // The open state depends on the section set and on the settings, so both rows need a watch.
    // changedSections is watched as well, so that the three header fields are worked out again
    // when that row changes.
    ModelBinder::of(model).watch(s, core::editSections, refresh);
    ModelBinder::of(model).watch(s, core::settings, refresh);
    ModelBinder::of(model).watch(s, core::changedSections, refresh);

    auto* on = new QCheckBox("This is a scan of a negative", s);
    on->setFont(Fonts::p(12.5));
    styleCheck(on);
    QObject::connect(on, &QCheckBox::toggled, s, [m](bool v) {
        if (m && core_calls::settings(*m).negative.enabled != v) core_calls::editModel(*m).setNegative(v);
    });
    // Conversion can also be switched by the header's reset or the banner's Convert button, so the
    // check box follows the settings and not just its own clicks.
    ModelBinder::of(model).watch(on, core::settings, [m, on] {
        if (!m) return;
        QSignalBlocker quiet(on);
        on->setChecked(core_calls::settings(*m).negative.enabled);
    });
    s->content()->addWidget(on);

    auto* details = tabColumn(s);
    // The cast isn't checked at run time: tabColumn must give its widget a QVBoxLayout. The same
    // holds for the other casts of this kind below.
    auto* rows = static_cast<QVBoxLayout*>(details->layout());
    rows->setSpacing(8);
    // The choice's index stands for a bool: 0 is colour, 1 is black and white. The reader and the
    // writer must keep the same mapping, and the order of the labels must match it.
    auto* mono = choiceRow(
        model, {"Colour", "Black & white"}, [](const EditSettings& e) { return e.negative.mono ? 1 : 0; },
        [](EditSettings& e, int i) { e.negative.mono = i == 1; }, false, details);
    mono->setFixedWidth(220);
    rows->addWidget(mono, 0, Qt::AlignHCenter);
    // 6.5 is the middle of the range, (3 + 10) / 2, and the same number is what the source below
    // reads when the model handle is empty. Change the two together.
    auto* contrast = new ValueSlider("Contrast", ValueRange{3, 10}, 6.5,
                                     [](double v) {
                                         char buf[32];
                                         // One decimal is shown, so 6.54 reads "6.5"; the stored
                                         // value keeps its full precision.
                                         std::snprintf(buf, sizeof buf, "%.1f", v);
                                         return std::string(buf);
                                     },
                                     false, details);
    // The slider reads and writes through these functions and keeps the model as the source of the
    // value. A write equal to the stored contrast is dropped, so a drag that doesn't move the
    // value adds no edit.
    contrast->setSource({[m] { return m ? core_calls::settings(*m).negative.contrast : 6.5; },
                         [m](double v) {
                             if (m && core_calls::settings(*m).negative.contrast != v)
                                 oneStep(*m, [v](EditSettings& e) { e.negative.contrast = v; });
                         },
                         holdOf(model)});
    ModelBinder::of(model).watch(contrast, core::settings, [m, contrast] {
        if (m) contrast->showValue(core_calls::settings(*m).negative.contrast);
    });
    rows->addWidget(contrast);
    auto* buttons = new QWidget(details);
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 8);
    buttons->setLayout(row);
    auto* pick = new GlassButton("Pick film base", ButtonLook::glass, buttons);
    pick->setCompact(true);
    pick->setIcon(symbolIcon("eyedropper", Theme::soft()));
    pick->setToolTip("Click on clear film (the rebate between frames or along the edge): its orange is taken out");
    // A click flips the picking mode, so a second click on the same button leaves it without
    // picking anything.
    QObject::connect(pick, &QAbstractButton::clicked, pick, [m] {
        if (m) masks_calls::setPickingFilmBase(*m, !masks_calls::pickingFilmBase(*m));
    });
    // The button's look follows the model's picking state, not the click, so it also returns to
    // "Pick film base" when picking ends by some other route.
    ModelBinder::of(model).watch(pick, masks_calls::pickingFilmBaseRow(), [m, pick] {
        if (!m) return;
        pick->setText(masks_calls::pickingFilmBase(*m) ? "Click the film's edge\u2026" : "Pick film base");
        pick->setActive(masks_calls::pickingFilmBase(*m));
        // The two texts differ in length, so the layout is told to ask for the button's size
        // again.
        pick->updateGeometry();
    });
    row->addWidget(pick);
    auto* again = new GlassButton("Auto", ButtonLook::glass, buttons);
    again->setCompact(true);
    again->setIcon(symbolIcon("wand.and.stars", Theme::soft()));
    // The base goes back to {1, 1, 1} first and setNegative(true) comes after it, so that call
    // runs with the old film base already cleared. The button is visible only while conversion is
    // enabled, so here the call is made with the setting already on.
    QObject::connect(again, &QAbstractButton::clicked, again, [m] {
        if (!m) return;
        oneStep(*m, [](EditSettings& e) { e.negative.base = {1, 1, 1}; });
        core_calls::editModel(*m).setNegative(true);
    });
    row->addWidget(again);
    row->addStretch(1);
    rows->addWidget(buttons);
    rows->addWidget(rowNote("Then set white balance and exposure as usual; looks go on top.", details));
    // Hides the whole column, not its single rows, so a control added to details follows the
    // conversion switch with no further code.
    showWhile(model, details, core::settings, [](const ModelState& a) { return core_calls::settings(a).negative.enabled; });
    s->content()->addWidget(details);
    return s;
}

// The two halves are tested separately, so a part for which both tests hold gets the whole tab in
// one column. The scan area and the film switch are added to the outer column and not to film,
// which keeps them out of the dimming: they have to stay readable while film is off.
FilmTab::FilmTab(ModelState& model, PanelPart part, bool showsSwitch, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    column->setAlignment(Qt::AlignTop);
    if (drawsFirst(part)) {
        column->addWidget(scanArea());
        if (showsSwitch) column->addWidget(new FilmSwitch(model_, this));
    }
    // The sections are created with this tab as parent, and adding them to film's layout makes
    // them children of film. That is what puts them under the veil made for film below.
    auto* film = tabColumn(this);
    if (drawsFirst(part)) {
        film->layout()->addWidget(formatSection());
        film->layout()->addWidget(grainSection());
        film->layout()->addWidget(lightSection());
    }
    if (drawsSecond(part)) {
        film->layout()->addWidget(colourSection());
        film->layout()->addWidget(labSection());
        film->layout()->addWidget(printSection());
        film->layout()->addWidget(dustSection());
    }
    // A veil rather than an opacity effect: the sections carry effects of their own.
    dim_ = new DimVeil(film);
    ModelHandle m(model_);
    // Full opacity while film is on, 0.45 while it is off. Only the look changes here; the
    // sections aren't disabled.
    ModelBinder::of(model_).watch(film, core::filmIsOn, [m, this] {
        if (m) dim_->setOpacity(core_calls::filmIsOn(*m) ? 1.0 : 0.45);
    });
    column->addWidget(film);
    if (drawsSecond(part)) {
        column->addSpacing(18);
        auto* reset = new GlassButton("Reset film", ButtonLook::ghost, this);
        reset->setObjectName("resetFilm");
        reset->setToolTip("Film's settings back to their starting point. The switch stays as it is");
        connect(reset, &QAbstractButton::clicked, this, [m] {
            if (m) resetFilm(*m);
        });
        column->addWidget(reset);
    }
}

// Reports 1, fully opaque, when there is no veil.
double FilmTab::filmOpacity() const { return dim_ ? dim_->opacity() : 1; }

// The part of the tab that concerns the source and not the film look: footage controls for video,
// the banner and section for negatives on stills. All of them are built at once and shown or
// hidden as the photo changes, so moving from a still to a video needs no rebuild.
QWidget* FilmTab::scanArea() {
    auto* area = tabColumn(this);
    ModelHandle m(model_);
    // Info may be null, so it is tested before use. A null counts as "not video": the footage
    // section is then hidden and the negative section shown.
    auto isVideo = [](const ModelState& a) { return core_calls::info(a) && core_calls::info(a)->isVideo; };

    area->layout()->addWidget(new LogFootageBanner(model_, area));
    // Footage: the log format and the projector's unsteadiness; film stays as it is.
    auto* footage = tabSection(model_, sectionHeading("footage"), "footage", false, {}, {}, area);
    auto* logRow = new QWidget(footage);
    auto* logLine = rowLayout(logRow, {0, 0, 0, 0}, 8);
    auto* logLabel = new QLabel(QStringLiteral("Log format"), logRow);
    logLabel->setFont(Fonts::p(12.5));
    logLine->addWidget(logLabel);
    auto* log = new QComboBox(logRow);
    log->setAccessibleName(QStringLiteral("Log format"));
    logLine->addWidget(log, 1);
    // The combo box's index is used as the enum's value in both directions, so allCases must list
    // the profiles in order of value, starting at 0 with no gaps. A gap would make the box show
    // one format and store another.
    for (LogProfile p : allCases<LogProfile>()) log->addItem(QString::fromUtf8(title(p).data(), int(title(p).size())));
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex. It also
    // comes when the current row is chosen again, which the comparison filters out.
    connect(log, QOverload<int>::of(&QComboBox::activated), log, [m](int i) {
        if (m && int(core_calls::settings(*m).logProfile) != i)
            oneStep(*m, [i](EditSettings& e) { e.logProfile = LogProfile(i); });
    });
    ModelBinder::of(model_).watch(log, core::settings, [m, log] {
        if (m && log->currentIndex() != int(core_calls::settings(*m).logProfile)) {
            QSignalBlocker quiet(log);
            log->setCurrentIndex(int(core_calls::settings(*m).logProfile));
        }
    });
    footage->content()->addWidget(logRow);
    footage->content()->addWidget(rowTip(
        model_,
        "For log footage, pick the camera's log format so its flat picture is decoded into normal colour, ready for a "
        "look.",
        footage));
    footage->content()->addWidget(editSlider(model_, "gateWeave", footage));
    footage->content()->addWidget(editSlider(model_, "flicker", footage));
    footage->content()->addWidget(rowTip(model_,
                                         "Grain moves every frame. Gate weave and flicker add the gentle unsteadiness "
                                         "of a film camera and projector; press Space to see them play.",
                                         footage));
    // Watches the info row, since whether the source is a video depends on it and not on the edit
    // settings.
    showWhile(model_, footage, core::info, isVideo);
    area->layout()->addWidget(footage);

    // The negative banner and section, for stills.
    // The banner's ground: orange at 0.14.
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.14f);
    auto* banner = new Card(10, orange, area);
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 8);
    row->setContentsMargins(10, 10, 10, 10);
    banner->setLayout(row);
    auto* icon = new QLabel(banner);
    icon->setPixmap(symbolIcon("film", QColor(255, 149, 0)).pixmap(16, 16));
    row->addWidget(icon);
    auto* text = new QLabel("This looks like a scan of a negative.", banner);
    text->setFont(Fonts::p(12.5));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* convert = new GlassButton("Convert", ButtonLook::glass, banner);
    convert->setCompact(true);
    // Turns conversion on and also records the section as open. Conversion alone would show it
    // open, but the entry in the set keeps it open if conversion is switched off later. The set is
    // changed as a copy and handed back whole.
    connect(convert, &QAbstractButton::clicked, this, [m] {
        if (!m) return;
        core_calls::editModel(*m).setNegative(true);
        SectionSet open = core_calls::editSections(*m);
        open.insert("negative");
        core_calls::setEditSections(*m, std::move(open));
    });
    row->addWidget(convert);
    // The banner's outer margins sit in a wrapper, and the wrapper is what gets hidden, so no 12
    // pixel gap stays behind when the banner goes.
    auto* bannerSpace = tabColumn(area);
    bannerSpace->layout()->setContentsMargins(0, 6, 0, 6);
    bannerSpace->layout()->addWidget(banner);
    // The predicate reads three parts of the model, so it is registered below with the row for
    // each; leaving one out would let the banner go stale. For a still that looks like a negative
    // it returns true until Convert sets enabled, and the settings watch then hides the banner.
    auto bannerShown = [isVideo](const ModelState& a) {
        return !isVideo(a) && masks_calls::looksNegative(a) && !core_calls::settings(a).negative.enabled;
    };
    showWhile(model_, bannerSpace, core::settings, bannerShown);
    showWhile(model_, bannerSpace, masks_calls::looksNegativeRow(), bannerShown);
    showWhile(model_, bannerSpace, core::info, bannerShown);
    area->layout()->addWidget(bannerSpace);
    auto* negative = negativeSection(model_, area);
    showWhile(model_, negative, core::info, [isVideo](const ModelState& a) { return !isVideo(a); });
    area->layout()->addWidget(negative);
    return area;
}

// The shared start of the film sections. One id gives the heading, the section's identity and the
// key for its reset, so it must be known to sectionHeading and to resetFilmSection. The reset
// keeps its own std::string copy and doesn't depend on how long the caller's pointer lives.
PanelSection* FilmTab::section(const char* id) {
    ModelHandle m(model_);
    std::string key = id;
    return tabSection(
        model_, sectionHeading(id), id, true,
        [m, key] {
            if (m) resetFilmSection(*m, key);
        },
        {}, this);
}

PanelSection* FilmTab::formatSection() {
    auto* s = section("fexposure");
    auto* format = enumChoice(model_, &EditSettings::format, true, s);
    const char* formatHelp = "Larger formats give finer grain, a smaller halo and sharper detail at the same print size";
    format->setToolTip(formatHelp);
    s->content()->addWidget(format);
    s->content()->addWidget(rowTip(model_, QString(formatHelp) + ".", s));
    s->content()->addWidget(editSlider(model_, "filmExposure", s));
    // The empty text goes with a function of the settings: this tip's wording depends on the
    // current edit and isn't fixed at build time.
    s->content()->addWidget(rowTip(model_, {}, s, exposureTip));
    return s;
}

PanelSection* FilmTab::grainSection() {
    auto* s = section("grain");
    using E = EditSettings;
    // Captures by reference, which is fine because the lambda is used only inside this function.
    // Handlers that outlive the function capture copies instead.
    auto add = [&](SliderName field) { s->content()->addWidget(editSlider(model_, field, s)); };
    s->content()->addWidget(enumChoice(model_, &E::grainType, true, s, 11.5));
    add("grain");
    add("grainSize");
    add("grainColor");
    add("grainTone");
    s->content()->addWidget(rowTip(model_,
                                   "How much the grain follows film: strongest in this photo's shadows and low "
                                   "midtones, fading in its blacks and whites.",
                                   s));
    add("grainSoftness");
    add("grainFocus");
    s->content()->addWidget(rowTip(model_, "Finer grain where the photo is sharp, softer where it's out of focus.", s));
    add("dissolve");
    s->content()->addWidget(rowTip(
        model_, "Lets fine detail break up into the grain, so the picture is made of grain rather than having it on top.",
        s));
    add("grainDensity");
    s->content()->addWidget(rowTip(model_, {}, s, densityTip));
    s->content()->addWidget(editCheck(model_, "Three colour layers", &E::grainLayers,
                                      "Each dye layer has its own grain, the blue-sensitive layer coarsest, as in "
                                      "colour film",
                                      true, s));
    return s;
}

PanelSection* FilmTab::lightSection() {
    auto* s = section("glow");
    using E = EditSettings;
    auto add = [&](SliderName field) { s->content()->addWidget(editSlider(model_, field, s)); };
    add("halation");
    add("halationSize");
    add("halationHue");
    add("halationRange");
    add("halationFalloff");
    s->content()->addWidget(rowTip(model_,
                                   "The glow follows how bright the light really was, so lamps and the sun glow far "
                                   "more than a white wall. Range: only the brightest lights (low) or bright "
                                   "highlights too (high). Falloff: a tight halo or a long, gradual one.",
                                   s));
    s->content()->addWidget(editCheck(model_, "No anti-halation backing", &E::halationNoBacking,
                                      "Film without its black backing, like motion-picture film shot as stills: a "
                                      "stronger, wider red glow that spills into the shadows",
                                      true, s));
    auto* subject = new QWidget(s);
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 8);
    subject->setLayout(row);
    row->addWidget(editCheck(model_, "Keep glow off the subject", &E::halationProtect,
                             "The subject's own highlights don't glow (so faces stay clean); light from behind can "
                             "still spill over",
                             true, subject));
    auto* busy = busyMark(subject);
    // The bar shows while a mask is loading, whichever control asked for it, as the test looks
    // only at the model's loading state.
    showWhile(model_, busy, masks_calls::maskLoadingRow(), [](const ModelState& a) { return masks_calls::maskLoading(a); });
    row->addWidget(busy);
    row->addStretch(1);
    s->content()->addWidget(subject);
    add("bloom");
    add("vignette");
    return s;
}

PanelSection* FilmTab::colourSection() {
    auto* s = section("filmcolour");
    using E = EditSettings;
    // Adds to the widget's own layout, while the tips go straight to s->content(). For the rows to
    // come out in the order written, content() must be the top-level layout of its parent widget,
    // so that both routes reach the same object.
    auto add = [&](SliderName field, QWidget* into) { into->layout()->addWidget(editSlider(model_, field, into)); };
    add("colorUnity", s->content()->parentWidget());
    s->content()->addWidget(rowTip(model_,
                                   "Pulls each colour family (skin, foliage, sky\u2026) toward the one shade it "
                                   "averages to in this photo, the way film keeps a palette coherent.",
                                   s));
    add("density", s->content()->parentWidget());
    s->content()->addWidget(rowTip(model_, "Saturated colours print deeper, like dyes.", s));
    s->content()->addWidget(rowCaption("Dye response", s));
    s->content()->addWidget(enumChoice(model_, &E::dye, true, s));
    add("colorSeparation", s->content()->parentWidget());
    s->content()->addWidget(rowTip(model_,
                                   "As film develops, each colour layer holds back its neighbours, which keeps colours "
                                   "apart: purer colours, most in the midtones, while greys stay grey.",
                                   s));
    s->content()->addWidget(rowCaption("Stock", s));
    // The stock picker: headings are rows that cannot be chosen.
    auto* stock = new QComboBox(s);
    auto* items = new QStandardItemModel(stock);
    // Both handlers below keep a copy of this list, since it is local and they run long after the
    // section is built. It mustn't be sorted or filtered separately from the items, because row i
    // of the box is read as rows[i].
    const auto rows = stockRows();
    for (const StockRow& r : rows) {
        auto* item = new QStandardItem(r.title);
        if (!r.stock) {
            // With no flags the row can be neither selected nor enabled, so it serves as a heading
            // only.
            item->setFlags(Qt::NoItemFlags);
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        items->appendRow(item);
    }
    stock->setModel(items);
    ModelHandle m(model_);
    // Bad indexes and headings are ignored. The early return needs both the same stock and film
    // on: choosing the stock that is already set while film is off still goes on to filmChoice.
    connect(stock, QOverload<int>::of(&QComboBox::activated), stock, [m, rows](int i) {
        if (!m || i < 0 || std::size_t(i) >= rows.size() || !rows[std::size_t(i)].stock) return;
        FilmStock chosen = *rows[std::size_t(i)].stock;
        if (core_calls::settings(*m).stock == chosen && core_calls::settings(*m).filmOn) return;
        filmChoice(*m, [chosen](EditSettings& e) { e.stock = chosen; });
    });
    ModelBinder::of(model_).watch(stock, core::settings, [m, stock, rows] {
        if (!m) return;
        // A heading holds no stock, and an empty optional never equals a value, so headings can't
        // match. With FilmStock::none the match is row 0, "Off". If no row matches, the box keeps
        // the row it had.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].stock == core_calls::settings(*m).stock && stock->currentIndex() != int(i)) {
                QSignalBlocker quiet(stock);
                stock->setCurrentIndex(int(i));
            }
    });
    s->content()->addWidget(stock);
    auto* shift = tabColumn(s);
    static_cast<QVBoxLayout*>(shift->layout())->setSpacing(8);
    add("stockAmount", shift);
    shift->layout()->addWidget(rowTip(model_, {}, shift, [](const EditSettings& e) { return stockTip(e.stock); }));
    // A strength means nothing without a stock, so the slider and its tip disappear together when
    // "Off" is chosen.
    showWhile(model_, shift, core::settings, [](const ModelState& a) { return core_calls::settings(a).stock != FilmStock::none; });
    s->content()->addWidget(shift);
    return s;
}

PanelSection* FilmTab::labSection() {
    auto* s = section("lab");
    using E = EditSettings;
    // Serves as the target for add, whose rows go in through the widget's layout; push and the
    // rows added directly use s->content().
    QWidget* body = s->content()->parentWidget();
    auto add = [&](SliderName field, QWidget* into) { into->layout()->addWidget(editSlider(model_, field, into)); };
    s->content()->addWidget(editSlider(model_, "push", s));
    s->content()->addWidget(rowTip(model_,
                                   "Development sets the slope of the film's curves: pushed film is contrastier and "
                                   "grainier with deep shadows; pulled film is soft and gentle.",
                                   s));
    add("edgeEffect", body);
    s->content()->addWidget(rowTip(model_,
                                   "Film's own sharpness: the finest detail a little soft, and edges crisp, because "
                                   "developer runs out next to dense areas. Crisp without looking sharpened.",
                                   s));
    s->content()->addWidget(rowCaption("Cross-processing", s));
    s->content()->addWidget(enumChoice(model_, &E::crossProcess, true, s));
    auto* amount = editSlider(model_, "crossAmount", s);
    // The amount is hidden when there is no cross-processing to scale. Its value isn't touched, so
    // it is still there when a process is chosen again.
    showWhile(model_, amount, core::settings,
              [](const ModelState& a) { return core_calls::settings(a).crossProcess != CrossProcess::none; });
    s->content()->addWidget(amount);
    s->content()->addWidget(rowTip(model_,
                                   "E-6 in C-41: slide film in negative chemistry, contrasty with yellow-green "
                                   "highlights. C-41 in E-6: washed out and warm.",
                                   s));
    add("expired", body);
    s->content()->addWidget(
        rowTip(model_, "Film past its date: fogged shadows, faded contrast, drifting colour and more grain.", s));
    s->content()->addWidget(rowCaption("Scan", s));
    s->content()->addWidget(enumChoice(model_, &E::scanner, true, s));
    s->content()->addWidget(rowTip(model_,
                                   "Punchy: the classic minilab scan, cyan shadows and warm highlights. Clean: neutral "
                                   "and soft. Flat: a low-contrast scan.",
                                   s));
    return s;
}

PanelSection* FilmTab::printSection() {
    auto* s = section("print");
    using E = EditSettings;
    s->content()->addWidget(rowCaption("Paper", s));
    s->content()->addWidget(enumChoice(model_, &E::paper, true, s));
    const SliderName paper[] = {"rolloff", "paperTone", "shadowGrade", "highlightGrade"};
    for (SliderName f : paper) s->content()->addWidget(editSlider(model_, f, s));
    s->content()->addWidget(rowTip(model_,
                                   "Split-grade: paper contrast set separately for the shadows and the highlights, "
                                   "like printing with two filters. A hard grade deepens and separates, a soft one "
                                   "lifts and gentles. Grade 2 is normal.",
                                   s));
    s->content()->addWidget(rowCaption("Printer lights", s));
    const SliderName printer[] = {"printerRed", "printerGreen", "printerBlue"};
    for (SliderName f : printer) s->content()->addWidget(editSlider(model_, f, s));
    s->content()->addWidget(rowTip(model_,
                                   "How labs balanced colour: the light through the negative, in points of 1/12 stop. "
                                   "It's exposure on the paper, so it moves the midtones and leaves paper white and "
                                   "the deepest black almost alone.",
                                   s));
    s->content()->addWidget(rowCaption("Toning", s));
    s->content()->addWidget(enumChoice(model_, &E::toning, true, s, 11.5));
    // Toning's dependent rows are nested: details is shown for any toning but none, and hues
    // inside it only for split. Choosing none therefore hides the hues by both rules, and a toning
    // other than split shows the amount and tip alone.
    auto* details = tabColumn(s);
    static_cast<QVBoxLayout*>(details->layout())->setSpacing(8);
    details->layout()->addWidget(editSlider(model_, "toningAmount", details));
    auto* hues = tabColumn(details);
    static_cast<QVBoxLayout*>(hues->layout())->setSpacing(8);
    ModelHandle m(model_);
    // The split hues are no film keys: a write turns film on itself.
    const std::pair<const char*, double E::*> splitHues[] = {{"Shadows", &E::toneShadowHue},
                                                             {"Highlights", &E::toneHighlightHue}};
    for (const auto& [title, f] : splitHues) {
        auto* hue = new HueSlider(title, hues);
        // The capture f = f copies the member pointer out of the structured binding, which C++17
        // doesn't let a lambda capture by name alone. Each slider thus stays tied to its own field
        // after the loop has ended.
        hue->setSource({[m, f = f] { return m ? core_calls::settings(*m).*f : 0.0; },
                        [m, f = f](double v) {
                            if (!m) return;
                            // The hue is written first and film is turned on after it, so the new
                            // hue is already in the settings by then.
                            writeEdit(*m, f, v);
                            looks_calls::turnFilmOn(*m);
                        },
                        holdOf(model_)});
        // refresh takes no value because the slider reads it again through the source set above.
        ModelBinder::of(model_).watch(hue, core::settings, [hue] { hue->refresh(); });
        hues->layout()->addWidget(hue);
    }
    showWhile(model_, hues, core::settings, [](const ModelState& a) { return core_calls::settings(a).toning == Toning::split; });
    details->layout()->addWidget(hues);
    details->layout()->addWidget(rowTip(model_, {}, details, [](const EditSettings& e) { return toningTip(e.toning); }));
    showWhile(model_, details, core::settings, [](const ModelState& a) { return core_calls::settings(a).toning != Toning::none; });
    s->content()->addWidget(details);
    return s;
}

PanelSection* FilmTab::dustSection() {
    auto* s = section("dust");
    s->content()->addWidget(editSlider(model_, "dust", s));
    s->content()->addWidget(editSlider(model_, "scratches", s));
    // Here index 0 means true: the first label is light dust, so the mapping is reversed compared
    // with the usual 0 for false, and both lambdas have to agree on it.
    auto* light = choiceRow(
        model_, {"Light (negative scan)", "Dark (slide or print)"},
        [](const EditSettings& e) { return e.dustLight ? 0 : 1; }, [](EditSettings& e, int i) { e.dustLight = i == 0; },
        true, s);
    // One of the two amounts is enough: with dust at 0 and scratches at 5 the choice is shown, and
    // it goes only when both are 0.
    showWhile(model_, light, core::settings,
              [](const ModelState& a) { return core_calls::settings(a).dust > 0 || core_calls::settings(a).scratches > 0; });
    s->content()->addWidget(light);
    s->content()->addWidget(
        rowTip(model_, "The same dust every time for a photo; on video it changes from frame to frame.", s));
    return s;
}

}  // namespace k58
