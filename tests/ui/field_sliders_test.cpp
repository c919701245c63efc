// Every slider over a recipe field, as the panels, the Quick section and the dials build
// them, against the field table: label, range, default and text come from the field's row,
// every row with a slider is in a panel, and every pinnable slider can be pinned.
#include "edit/field_info.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/edit_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/section_rules.h"
#include "ui/colour/precise_slider.h"
#include "ui/controls/value_slider.h"
#include "ui/window/dial_bank.h"
#include "ui/controls/field_slider.h"
#include "ui/inspector/edit_tab.h"
#include "ui/inspector/film_tab.h"
#include "ui/inspector/looks_tab.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/quick_control.h"
#include "ui/controls/window_frame.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <map>
#include <memory>
#include <set>

namespace k58::test {
namespace field_sliders_test {
namespace {

// Values that reach every branch of the texts: signs, halves, words at the ends.
constexpr double kSamples[] = {-100, -12, -1.3, -0.75, -0.5, -0.04, 0, 0.04, 0.5, 1, 2.6, 14, 15, 50, 81, 86, 100, 360};

// The recipe number a slider writes: the one field that moves when a value is typed into it.
std::optional<std::string> writtenField(ModelState& model, ValueSlider* v) {
    core_calls::setSettings(model, EditSettings());
    const EditSettings before = core_calls::settings(model);
    const double target = v->range().lower + 0.37 * (v->range().upper - v->range().lower);
    v->openField();
    v->field()->setText(QString::number(target));
    v->commitField();
    std::optional<std::string> found;
    for (const FieldSlider& f : fieldSliders())
        if (core_calls::settings(model).*f.field != before.*f.field) found = std::string(f.name);
    core_calls::setSettings(model, EditSettings());
    return found;
}

class FieldSliders : public ::testing::Test {
protected:
    FieldSliders() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        SourceInfo info;
        info.isRAW = true;
        info.asShotKelvin = 5000;
        core_calls::setInfo(model, info);
    }
    void show(QWidget& w) {
        w.resize(330, 6000);
        w.show();
        QCoreApplication::processEvents();
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(FieldSliders, PanelSlidersTakeLabelRangeAndTextFromTheTable) {
    EditTab edit(model, PanelPart::all);
    FilmTab film(model, PanelPart::all, true);
    LooksTab looks(model);
    std::map<std::string, int> shown;
    for (QWidget* tab : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&film), static_cast<QWidget*>(&looks)}) {
        show(*tab);
        for (ValueSlider* v : tab->findChildren<ValueSlider*>()) {
            auto name = writtenField(model, v);
            if (!name) continue;  // a slider over a band, a portrait amount or the negative
            SCOPED_TRACE(*name);
            const FieldSlider& f = *fieldSlider(*name);
            ++shown[*name];
            EXPECT_EQ(v->title().toStdString(), f.label);
            EXPECT_EQ(v->range().lower, f.lower);
            EXPECT_EQ(v->range().upper, f.upper);
            EXPECT_EQ(v->defaultValue(), f.defaultValue);
            const ValueSlider::Format text = panelFormat(model, f.format);
            for (double x : kSamples) {
                v->showValue(x);
                EXPECT_EQ(v->shown(), text(x)) << x;
            }
            // Pinnable exactly when the row has a quick title.
            EXPECT_EQ(v->contextMenuPolicy() == Qt::CustomContextMenu, !f.quickTitle.empty());
        }
        // Hue rows are hue sliders: titled as the table says, over its whole circle.
        for (HueSlider* h : tab->findChildren<HueSlider*>()) {
            core_calls::setSettings(model, EditSettings());
            const EditSettings before = core_calls::settings(model);
            h->write(123);
            std::optional<std::string> name;
            for (const FieldSlider& f : fieldSliders())
                if (core_calls::settings(model).*f.field != before.*f.field) name = std::string(f.name);
            core_calls::setSettings(model, EditSettings());
            if (!name) continue;
            SCOPED_TRACE(*name);
            const FieldSlider& f = *fieldSlider(*name);
            ++shown[*name];
            EXPECT_EQ(h->accessibleName().toStdString(), f.label);
            EXPECT_EQ(f.lower, 0);
            EXPECT_EQ(f.upper, 360);
            EXPECT_TRUE(f.quickTitle.empty()) << "a hue slider cannot be pinned";
        }
    }
    for (const FieldSlider& f : fieldSliders()) EXPECT_EQ(shown[std::string(f.name)], 1) << f.name;
}

TEST_F(FieldSliders, QuickControlsAreTheRowsWithAQuickTitle) {
    std::set<std::string> pinnable;
    for (const FieldSlider& f : fieldSliders())
        if (!f.quickTitle.empty()) {
            pinnable.insert(std::string(f.name));
            const QuickControl* c = QuickControl::find(f.name);
            ASSERT_NE(c, nullptr) << f.name;
            EXPECT_EQ(c->title, f.quickTitle);
            EXPECT_EQ(c->field, f.field);
            EXPECT_EQ(c->lower, f.lower);
            EXPECT_EQ(c->upper, f.upper);
            EXPECT_EQ(c->defaultValue, f.defaultValue);
            EXPECT_EQ(c->style, quickStyle(f.format));
        }
    std::set<std::string> controls;
    for (const auto& [key, c] : QuickControl::all()) controls.insert(key);
    EXPECT_EQ(controls, pinnable);
    EXPECT_EQ(controls.size(), 50u);
    // The styles the plain texts keep: words and typographic minus signs go.
    EXPECT_EQ(QuickControl::find("filmExposure")->style, ValueStyle::stops);
    EXPECT_EQ(QuickControl::find("paperTone")->style, ValueStyle::signed_);
    EXPECT_EQ(QuickControl::find("printerRed")->style, ValueStyle::signed_);
    EXPECT_EQ(QuickControl::find("halationHue")->style, ValueStyle::plain);
    EXPECT_EQ(QuickControl::find("temp")->style, ValueStyle::temperature);
}

// Every slider that offers "Add to Quick" shows in the Quick section once pinned, with the
// control's title, range and text; grain colour and the film's other late controls once
// offered the menu and then showed nothing.
TEST_F(FieldSliders, EveryPinnedSliderShowsInTheQuickSection) {
    {
        EditTab edit(model, PanelPart::all);
        FilmTab film(model, PanelPart::all, true);
        LooksTab looks(model);
        for (QWidget* tab : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&film), static_cast<QWidget*>(&looks)})
            for (ValueSlider* v : tab->findChildren<ValueSlider*>())
                if (v->contextMenuPolicy() == Qt::CustomContextMenu)
                    if (auto name = writtenField(model, v)) core_calls::editModel(model).toggleQuick(*name);  // its menu's key
    }
    ASSERT_EQ(core_calls::quickKeys(model).size(), 50u);
    EditTab edit(model, PanelPart::first);
    show(edit);
    auto* quick = edit.findChild<PanelSection*>("quick");
    ASSERT_NE(quick, nullptr);
    const auto sliders = quick->findChildren<ValueSlider*>();
    ASSERT_EQ(sliders.size(), qsizetype(core_calls::quickKeys(model).size()));
    for (ValueSlider* v : sliders) {
        auto name = writtenField(model, v);
        ASSERT_TRUE(name);
        SCOPED_TRACE(*name);
        const QuickControl& c = *QuickControl::find(*name);
        EXPECT_EQ(v->title().toStdString(), c.title);
        EXPECT_EQ(v->range().lower, c.lower);
        EXPECT_EQ(v->range().upper, c.upper);
        EXPECT_EQ(v->defaultValue(), c.defaultValue);
        if (c.style != ValueStyle::temperature) {
            v->showValue(-0.5);
            EXPECT_EQ(v->shown(), formatValue(c.style, -0.5));
        }
    }
}

TEST_F(FieldSliders, DialsAreTheQuickControlsOfTheirBank) {
    for (const auto& [bank, keys] : DialBankRules::banks()) {
        core_calls::setDialBank(model, bank);
        DialBank dials(model);
        ASSERT_EQ(dials.shownKeys(), keys) << bank;
        for (const std::string& key : keys) {
            auto* v = dials.findChild<ValueSlider*>(QString::fromStdString(key));
            ASSERT_NE(v, nullptr) << key;
            const QuickControl& c = *QuickControl::find(key);
            EXPECT_EQ(v->title().toStdString(), DialBankRules::dialTitle(key));
            EXPECT_EQ(v->range().lower, c.lower);
            EXPECT_EQ(v->range().upper, c.upper);
            EXPECT_EQ(writtenField(model, v).value_or(""), key);
        }
    }
}

// The panels' Resets put back their section's rows of the table.
TEST_F(FieldSliders, SectionResetsAreTheSectionsRows) {
    EditSettings moved;
    for (const FieldSlider& f : fieldSliders()) moved.*f.field = f.lower + 0.25 * (f.upper - f.lower) + 0.5;
    for (const auto& id : core_calls::sectionKeys()) {
        SCOPED_TRACE(id);
        std::set<std::string_view> rows;
        for (const FieldRule& r : fieldRules())
            if (r.section == id && r.role != SectionRole::apart && fieldSlider(r.name)) rows.insert(r.name);
        EditSettings reset = moved;
        if (auto change = editSectionReset(id)) (*change)(reset);
        else reset = resettingFilm(moved, id);
        const bool hasReset = editSectionReset(id) || EditSettings::filmSections().count(id);
        for (const FieldSlider& f : fieldSliders()) {
            const bool back = reset.*f.field == f.defaultValue;
            EXPECT_EQ(back, hasReset && rows.count(f.name) > 0) << f.name;
        }
    }
}

}  // namespace
}  // namespace field_sliders_test
}  // namespace k58::test
