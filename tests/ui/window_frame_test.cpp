#include "support/hand_animations.h"
#include "ui/controls/quick_control.h"
#include "ui/controls/system_scheme.h"
#include "ui/controls/theme.h"
#include "ui/controls/window_frame.h"
#include "ui/window/dial_bank.h"
#include "ui/window/main_window.h"
#include "ui/window/share.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDBusVariant>

#include <sys/stat.h>

#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_window.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace {

TEST(Theme, SeventeenColoursWithTheirAlphas) {
    ASSERT_EQ(Theme::table().size(), 17u);
    for (const auto& e : Theme::table()) {
        bool translucent = e.colour == ThemeColour::panelLine || e.colour == ThemeColour::shadow;
        if (!translucent) { EXPECT_TRUE(e.darkAlpha == 1 && e.lightAlpha == 1) << e.name; }
    }
    EXPECT_EQ(Theme::resolve(ThemeColour::shadow, true).alpha(), 0);
    EXPECT_NEAR(Theme::resolve(ThemeColour::shadow, false).alphaF(), 0.1, 0.005);
    EXPECT_NEAR(Theme::resolve(ThemeColour::panelLine, true).alphaF(), 0.09, 0.005);
    EXPECT_EQ(Theme::resolve(ThemeColour::panelLine, true).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Theme::resolve(ThemeColour::bg, false), QColor(0xF3, 0xF3, 0xF1));
    EXPECT_EQ(Theme::resolve(ThemeColour::buttonBg, true), Theme::resolve(ThemeColour::fg, true));
    EXPECT_EQ(layoutKey(WindowLayout::compact), '4');
    EXPECT_EQ(layoutKey(WindowLayout::dials), '2');
    EXPECT_EQ(appearanceTitle(Appearance::system), "Match System");
}

TEST(Theme, PortalColourScheme) {
    EXPECT_TRUE(portalPrefersDark(1u));
    EXPECT_FALSE(portalPrefersDark(2u));
    EXPECT_FALSE(portalPrefersDark(0u));
    EXPECT_FALSE(portalPrefersDark(std::nullopt)) << "no portal: light";
    // The portal's Read wraps the value in a variant inside a variant.
    QVariant reply = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    EXPECT_EQ(portalSchemeValue(reply), 1u);
    EXPECT_EQ(portalSchemeValue(QVariant(2u)), 2u);
    EXPECT_EQ(portalSchemeValue(QVariant("dark")), std::nullopt);
}

TEST(WindowFrame, InspectorTabsAndTheirMapping) {
    EXPECT_EQ(inspectorTab(PanelTab::looks), InspectorTab::adjust);
    EXPECT_EQ(inspectorTab(PanelTab::edit), InspectorTab::adjust);
    EXPECT_EQ(inspectorTab(PanelTab::masks), InspectorTab::masks);
    EXPECT_EQ(panelTab(InspectorTab::adjust), PanelTab::edit);
    EXPECT_EQ(panelTab(InspectorTab::film), PanelTab::film);
    EXPECT_EQ(inspectorTabFromRaw("Adjust"), InspectorTab::adjust);
    EXPECT_EQ(inspectorTabFromRaw("adjust"), std::nullopt);
}

TEST(WindowFrame, EdgeDragArithmetic) {
    struct Row {
        double start, t, lo, hi;
        bool left;
        double width;
    };
    const Row rows[] = {
        {300, 500, 240, 400, true, 400},    // look column dragged far right
        {300, -200, 240, 400, true, 240},   // and far left
        {330, -50, 300, 520, false, 380},   // right-hand column widens to the left
        {330, 50, 300, 520, false, 300},    // 280 is below the range
        {660, -100, 600, 1040, false, 760},  // spread: stores 380
        {350, 0, 300, 520, true, 350},      // back where it started
    };
    for (const Row& r : rows) EXPECT_EQ(edgeDragWidth(r.start, r.t, r.lo, r.hi, r.left), r.width) << r.start << " " << r.t;
}

TEST(WindowFrame, StoredWidthsWiderThanTheWindowAreClampedWhenLaidOut) {
    auto w = layOutColumns(1500, 268, true, 330, true);
    EXPECT_EQ(w.look, 268);
    EXPECT_EQ(w.right, 330);
    auto wide = layOutColumns(1180, 10000, true, 330, true);
    EXPECT_LE(wide.look + wide.right, 1180 - 360);
    EXPECT_GT(wide.right, 0);
    auto hidden = layOutColumns(1180, 10000, false, 330, true);
    EXPECT_EQ(hidden.look, 0);
    EXPECT_EQ(hidden.right, 330);
}

TEST(WindowFrame, DialBankRulesAndFormatters) {
    using R = DialBankRules;
    EXPECT_EQ(R::bankNames({}).size(), 7u);
    EXPECT_EQ(R::bankNames({}).front(), "Light");
    EXPECT_EQ(R::bankNames({"exposure", "nope"}).front(), "Quick");
    EXPECT_EQ(R::keys("Quick", {"exposure", "nope"}), std::vector<std::string>{"exposure"});
    EXPECT_EQ(R::keys("light", {}), R::banks().front().second) << "an unknown name shows Light";
    EXPECT_EQ(R::highlighted("light", {}), "Light");
    EXPECT_EQ(R::highlighted("Quick", {}), "Light") << "Quick no longer offered";
    EXPECT_EQ(R::dialTitle("skin"), "Protect skin");
    EXPECT_EQ(QuickControl::find("skin")->title, "Protect skin tones");
    for (const auto& [bank, keys] : R::banks())
        for (const auto& k : keys) EXPECT_TRUE(QuickControl::find(k)) << bank << " " << k;

    EXPECT_EQ(formatValue(ValueStyle::ev, 0), "+0.00 EV");
    EXPECT_EQ(formatValue(ValueStyle::ev, -1), "-1.00 EV");
    EXPECT_EQ(formatValue(ValueStyle::stops, 0.04), "0");
    EXPECT_EQ(formatValue(ValueStyle::stops, 0.5), "+0.5");
    EXPECT_EQ(formatValue(ValueStyle::percent, 100), "100%");
    EXPECT_EQ(formatValue(ValueStyle::signed_, 0.4), "0");
    EXPECT_EQ(formatValue(ValueStyle::signed_, 7), "+7");
    EXPECT_EQ(formatValue(ValueStyle::signed_, -7), "-7");
    EXPECT_EQ(formatValue(ValueStyle::plain, 25.4), "25");
}

TEST(WindowFrame, ShareFileNamesAndAPrivateFolder) {
    EXPECT_EQ(shareFileName("IMG_0042.CR3"), "IMG_0042.jpg");
    EXPECT_EQ(shareFileName("a.b.tif"), "a.b.jpg");
    EXPECT_EQ(shareFileName("plain"), "plain.jpg");
    auto folder = shareFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(folder.string().rfind("/tmp/K-58 share", 0), 0u) << "never the fixed name in the shared /tmp";
}

class FrameWidgets : public ::testing::Test {
protected:
    FrameWidgets() : defaults(dir / "defaults.json") { ensureApplication(); }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
};

TEST_F(FrameWidgets, WindowLaysOutItsColumnsFromTheModel) {
    HandAnimations animations(scheduler);
    defaults.set("lookWidth", 10000.0);
    OwnedModel modelOwner = makeModel(&scheduler, &defaults);
    ModelState& model = *modelOwner;
    EXPECT_EQ(core_calls::lookWidth(model), 10000) << "stored widths are taken as they are";
    MainWindow window(model);
    window.resize(1180, 760);
    core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile("/p/a.jpg")}});
    core_calls::setHasPhoto(model, true);  // the dial bank waits for a photo on screen
    window.show();
    EXPECT_GT(window.leftWidth(), 0);
    EXPECT_LE(window.leftWidth() + window.rightWidth(), 1180 - 360) << "the photo keeps its room";
    core_calls::setLookWidth(model, 268);
    window.resize(1500, 940);
    core_calls::setLayout(model, WindowLayout::spread);
    EXPECT_EQ(window.rightWidth(), 660) << "twice the panel width";
    core_calls::setLayout(model, WindowLayout::dials);
    EXPECT_TRUE(window.dialBank()->isVisible());
    EXPECT_EQ(window.dialBank()->shownKeys(), DialBankRules::banks().front().second);
    core_calls::setDialBank(model, "Grain");
    EXPECT_EQ(window.dialBank()->shownKeys().front(), "grain");
    core_calls::setLayout(model, WindowLayout::compact);
    // The dial bank slides out before it goes.
    EXPECT_TRUE(animations.runUntil([&] { return !window.dialBank()->isVisible(); }));
    EXPECT_EQ(window.rightWidth(), 0) << "one column in the compact layout";
    EXPECT_EQ(window.leftWidth(), 330);
}

}  // namespace
}  // namespace k58::test
