/*
 * Builds the two rows of crop controls and keeps them in step with the model. The widgets are not
 * the record of the crop: a click or an edit goes through a captured ModelHandle to core_calls,
 * and the ModelBinder watches bring the result back. Changes to the settings, guide, level mode
 * and info lead to refresh(), which updates the shared parts from the model, while the sliders and
 * the letterbox box have their own watches on the settings. The constructor must create the
 * widgets before it registers refresh(), which uses the member pointers unchecked.
 */
#include "ui/crop/crop_bar.h"
#include "ui/commands/commands.h"

#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/edit_model.h"
#include "model/model_handle.h"
#include "model/render_model.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/slider_maths.h"
#include "ui/controls/value_slider.h"
#include "ui/crop/crop_maths.h"
#include "ui/crop/levelling.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace k58 {

namespace {

QString titleOf(CropRatio r) {
    auto t = title(r);
    return QString::fromUtf8(t.data(), int(t.size()));
}

// Splits the ratios in two: those in cropRatioCommon are segments of the picker, the others go
// into the More menu. Moving a ratio in or out of that array therefore moves it between the two.
bool isCommon(CropRatio r) {
    return std::find(cropRatioCommon.begin(), cropRatioCommon.end(), r) != cropRatioCommon.end();
}

GlassButton* iconButton(const char* symbol, const char* glyph, const QString& help, QWidget* parent) {
    auto* b = new GlassButton(QString(), ButtonLook::icon, parent);
    QIcon icon = symbolIcon(symbol, Theme::soft());
    b->setIcon(icon);
    if (icon.isNull()) b->setText(QString::fromUtf8(glyph));
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

QToolButton* menuButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFont(Fonts::p(12, FontWeight::semibold));
    followTheme(b, [b] {
        b->setStyleSheet(QString("QToolButton { color: %1; } QToolButton::menu-indicator { image: none; width: 0; }")
                             .arg(Theme::fg().name()));
    });
    // QToolButton does not take ownership of a menu it is given; having the button as parent is
    // what gets the menu deleted.
    b->setMenu(new QMenu(b));
    return b;
}

}  // namespace

CropBar::CropBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("cropBar");
    auto* rows = columnLayout(this, {16, 10, 16, 10}, 10);
    auto* one = new QHBoxLayout;
    one->setSpacing(12);
    auto* two = new QHBoxLayout;
    two->setSpacing(14);
    rows->addLayout(one);
    rows->addLayout(two);
    // The click and edit handlers below copy this handle and test it before they touch the model,
    // rather than keep a reference to the constructor's argument.
    ModelHandle m(model);

    std::vector<QString> common;
    for (CropRatio r : cropRatioCommon) common.push_back(titleOf(r));
    ratios_ = new GlassSegmented(common, 28, 12, this);
    ratios_->setMinimumWidth(440);
    ratios_->setMaximumWidth(480);
    ratios_->setWrite([m](int i) {
        if (m) core_calls::editModel(*m).setCropRatio(cropRatioCommon[std::size_t(i)]);
    });
    one->addWidget(ratios_, 1);

    more_ = menuButton(this);
    one->addWidget(more_);

    custom_ = new QWidget(this);
    auto* customRow = rowLayout(custom_, {0, 0, 0, 0}, 4);
    // Makes one side of the custom ratio; the member pointer says which, so W and H share the
    // code. The handler copies m, f and side because it runs after this constructor has returned.
    auto field = [&](const char* name, double CropSettings::*side) {
        auto* f = new QLineEdit(custom_);
        f->setFixedWidth(40);
        f->setFont(Fonts::p(12));
        f->setAccessibleName(name);
        f->setPlaceholderText(name);
        // editingFinished comes on Return or when focus leaves, so half-typed numbers are not
        // stored. setText() does not raise it, so putting the old value back cannot start this
        // handler again.
        connect(f, &QLineEdit::editingFinished, f, [m, f, side] {
            if (!m) return;
            auto v = parseNumber(f->text().toStdString());
            if (!v || !std::isfinite(*v)) {
                // A value that does not read leaves the side as it was.
                f->setText(QLocale().toString(core_calls::setting::crop(*m).*side, 'g', 4));
                return;
            }
            // Zero and negative sides are raised to 0.1, which keeps the ratio positive: typing 0
            // for W with H at 2 gives 0.1 to 2.
            double stored = std::max(*v, 0.1);
            CropSettings crop = core_calls::setting::crop(*m);
            crop.*side = stored;
            core_calls::setting::setCrop(*m, std::move(crop));
            core_calls::editModel(*m).setCropRatio(CropRatio::custom);
        });
        return f;
    };
    customW_ = field("W", &CropSettings::customW);
    customH_ = field("H", &CropSettings::customH);
    customRow->addWidget(customW_);
    customRow->addWidget(new QLabel(":", custom_));
    customRow->addWidget(customH_);
    one->addWidget(custom_);

    auto* turns = new QHBoxLayout;
    turns->setSpacing(6);
    auto* left = iconButton("rotate.left", "\u21B6", commandTip("photo.rotateLeft", QStringLiteral("Rotate left")), this);
    auto* right = iconButton("rotate.right", "\u21B7", commandTip("photo.rotateRight", QStringLiteral("Rotate right")), this);
    auto* flip = iconButton("arrow.left.and.right.righttriangle.left.righttriangle.right", "\u21C6",
                            "Flip horizontally", this);
    swap_ = iconButton("arrow.triangle.2.circlepath", "\u21BB", commandTip("photo.reject", QStringLiteral("Swap the ratio between portrait and landscape")), this);
    connect(left, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).rotate(-1);
    });
    connect(right, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).rotate(1);
    });
    connect(flip, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).flip();
    });
    connect(swap_, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).swapCropOrientation();
    });
    for (auto* b : {left, right, flip, swap_}) turns->addWidget(b);
    one->addLayout(turns);

    guide_ = menuButton(this);
    guide_->setToolTip("Composition guide (O cycles them)");
    guide_->setIcon(symbolIcon("squareshape.split.3x3", Theme::soft()));
    guide_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Menu position equals the CropGuide value, and refresh() compares the two to set the check
    // marks. The 6 has to match the number of titles in cropGuideTitle() and the modulus in
    // nextCropGuide().
    for (int i = 0; i < 6; ++i) {
        QAction* a = guide_->menu()->addAction(cropGuideTitle(CropGuide(i)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [m, i] {
            if (m) core_calls::setCropGuide(*m, CropGuide(i));
        });
    }
    one->addWidget(guide_);
    one->addStretch(1);
    size_ = new QLabel(this);
    size_->setFont(Fonts::mono(11.5));
    themeText(size_, ThemeColour::dim);
    one->addWidget(size_);

    // Row two: straightening, levelling, keystone, letterbox, Reset and Done.
    auto degrees = [](double v) {
        char buf[32];
        // Negative zero compares equal to 0 and is swapped for plain 0.0, so the sign flag prints
        // +0.0 for it and not -0.0.
        std::snprintf(buf, sizeof buf, "%+.1f\u00B0", v == 0 ? 0.0 : v);
        return std::string(buf);
    };
    // Makes a slider bound to one CropSettings field. Three paths meet here: the source's reader
    // fetches the value, its writer stores a changed one, and the settings watch shows values that
    // come from elsewhere, such as an angle set by Auto.
    auto cropSlider = [&](const char* title, double CropSettings::*field, double lower, double upper,
                          ValueSlider::Format format, int width, const QString& help) {
        auto* s = new ValueSlider(title, ValueRange{lower, upper}, 0, std::move(format), false, this);
        s->setFixedWidth(width);
        if (!help.isEmpty()) s->setHelp(help);
        s->setSource({[m, field] { return m ? core_calls::setting::crop(*m).*field : 0.0; },
                      [m, field](double v) {
                          // An unchanged value is dropped here, so the slider reporting what is
                          // already stored does not cause another write.
                          if (!m || core_calls::setting::crop(*m).*field == v) return;
                          CropSettings crop = core_calls::setting::crop(*m);
                          crop.*field = v;
                          core_calls::setting::setCrop(*m, std::move(crop));
                      },
                      holdOf(*m)});
        ModelBinder::of(*m).watch(s, core::settings, [m, s, field] {
            if (m) s->showValue(core_calls::setting::crop(*m).*field);
        });
        return s;
    };
    // The range matches the clamp to -45..45 in autoLevel(), levelLine() and CropMaths::rotated(),
    // so an angle from any of them fits the slider.
    two->addWidget(cropSlider("Straighten", &CropSettings::angle, -45, 45, degrees, 190, {}));
    auto* autoLevelButton = new GlassButton("Auto", ButtonLook::glass, this);
    autoLevelButton->setCompact(true);
    autoLevelButton->setIcon(symbolIcon("level", Theme::soft()));
    autoLevelButton->setToolTip("Level the horizon automatically");
    connect(autoLevelButton, &QAbstractButton::clicked, this, [m] {
        if (m) autoLevel(*m);
    });
    two->addWidget(autoLevelButton, 0, Qt::AlignBottom);
    level_ = new GlassButton("Level line", ButtonLook::glass, this);
    level_->setCompact(true);
    level_->setIcon(symbolIcon("line.diagonal", Theme::soft()));
    level_->setToolTip("Draw along something that should be level (or upright)");
    connect(level_, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::setLevelMode(*m, !core_calls::levelMode(*m));
    });
    two->addWidget(level_, 0, Qt::AlignBottom);
    two->addWidget(cropSlider("Vertical", &CropSettings::vertical, -100, 100, signedText, 170,
                              "Perspective: straighten verticals that lean in or out"));
    two->addWidget(cropSlider("Horizontal", &CropSettings::horizontal, -100, 100, signedText, 180,
                              "Perspective: correct a wall shot at an angle"));
    auto* letterbox = new QCheckBox("Letterbox", this);
    letterbox->setFont(Fonts::p(12.5, FontWeight::medium));
    letterbox->setToolTip("Keep the photo's own shape and fill the rest with black bars");
    styleCheck(letterbox);
    connect(letterbox, &QCheckBox::toggled, this, [m](bool on) {
        // A toggle that already agrees with the model makes no edit. A real change touches just
        // the one field inside apply(), leaving the other crop values as they are at that moment.
        if (m && core_calls::setting::crop(*m).letterbox != on)
            core_calls::editModel(*m).apply([on](EditSettings& s) { s.crop.letterbox = on; });
    });
    ModelBinder::of(model).watch(letterbox, core::settings, [m, letterbox] {
        if (!m) return;
        // setChecked() would emit toggled and run the handler above; the blocker keeps a change
        // that came from the model from going back as an edit.
        QSignalBlocker quiet(letterbox);
        letterbox->setChecked(core_calls::setting::crop(*m).letterbox);
    });
    two->addWidget(letterbox, 0, Qt::AlignBottom);
    two->addStretch(1);
    auto* reset = new GlassButton("Reset", ButtonLook::glass, this);
    reset->setCompact(true);
    connect(reset, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).resetCrop();
    });
    two->addWidget(reset, 0, Qt::AlignBottom);
    auto* done = new GlassButton("Done", ButtonLook::glass, this);
    done->setCompact(true);
    done->setProminent(true);
    connect(done, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::renderModel(*m).toggleCrop();
    });
    two->addWidget(done, 0, Qt::AlignBottom);

    // These come last because refresh() dereferences ratios_, more_, the custom fields, swap_,
    // guide_, level_ and size_, which have no initial values in the class.
    auto& binder = ModelBinder::of(model);
    binder.watch(this, core::settings, [this] { refresh(); });
    binder.watch(this, core::cropGuide, [this] { refresh(); });
    binder.watch(this, core::levelMode, [this] { refresh(); });
    binder.watch(this, core::info, [this] { refresh(); });
    showWhile(model, this, core::cropMode, [](const ModelState& a) { return core_calls::cropMode(a); });
}

void CropBar::refresh() {
    const CropSettings& crop = core_calls::setting::crop(model_);
    bool common = isCommon(crop.ratio);
    int shown = 1;  // "Free" stands for every ratio the picker does not list
    // A listed ratio moves the selection to its own index; an unlisted one leaves it at 1 and puts
    // its title on the More button instead.
    for (std::size_t i = 0; i < cropRatioCommon.size(); ++i)
        if (cropRatioCommon[i] == crop.ratio) shown = int(i);
    ratios_->setSelected(shown);
    more_->setText(common ? QString("More") : titleOf(crop.ratio));
    // refresh() answers settings changes of all kinds, slider moves among them, so the menu is
    // rebuilt only when the ratio differs from the one it was built for. menuRatio_ starts at -1,
    // which makes the first call fill the menu. clear() deletes the old actions, so no pointer to
    // them may be kept.
    if (menuRatio_ != int(crop.ratio)) {
        menuRatio_ = int(crop.ratio);
        QMenu* menu = more_->menu();
        menu->clear();
        ModelHandle m(model_);
        for (CropRatio r : allCases<CropRatio>()) {
            if (isCommon(r)) continue;
            QAction* a = menu->addAction(titleOf(r));
            a->setCheckable(true);
            a->setChecked(r == crop.ratio);
            connect(a, &QAction::triggered, this, [m, r] {
                if (m) core_calls::editModel(*m).setCropRatio(r);
            });
        }
    }
    custom_->setVisible(crop.ratio == CropRatio::custom);
    // A field with the cursor in it is left alone; otherwise a settings or guide change would wipe
    // out a half-typed number. It catches up on the next refresh() after focus has gone.
    if (!customW_->hasFocus()) customW_->setText(QLocale().toString(crop.customW, 'g', 4));
    if (!customH_->hasFocus()) customH_->setText(QLocale().toString(crop.customH, 'g', 4));
    // Swapping needs a ratio with two different sides: a square looks the same either way round
    // and a free box holds no ratio. The button is off for the original ratio too.
    swap_->setEnabled(crop.ratio != CropRatio::original && crop.ratio != CropRatio::square &&
                      crop.ratio != CropRatio::free);
    guide_->setText(cropGuideTitle(core_calls::cropGuide(model_)));
    const auto actions = guide_->menu()->actions();
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == int(core_calls::cropGuide(model_)));
    level_->setActive(core_calls::levelMode(model_));
    // What the export will make, pixel for pixel (the render keeps whole pixels at every edge).
    size_->setText(QString::fromStdString(CropMaths::sizeText(core_calls::croppedPixelSize(model_))));
}

}  // namespace k58
