// A studio's set as a photographer meets it in the window: a red and a blue tee on the same
// white paper under one light, and the red one shot again darker and cooler. Opened from a
// folder, checked from the Studio menu, matched from the sheet and undone from the Edit
// menu, every photo rendered by the real engine from its file.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>

#include "edit/edit_store.h"
#include "library/photo_item.h"
#include "menu_host_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/photos_model.h"
#include "model/retail_model.h"
#include "model/snapshots_calls.h"
#include "model/sheets_calls.h"
#include "model_fixture.h"
#include "support/product_scene.h"
#include "tools/history_steps.h"
#include "ui/commands/menu_bar.h"
#include "ui/sheets/consistency_sheet.h"
#include "ui_fixture.h"

namespace k58::test {
namespace consistency_flow_test {
namespace {

namespace fs = std::filesystem;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// The scene under a light `gain` times as strong and warmer by `warm`.
ProductScene lit(ProductScene s, float gain, float warm) {
    for (auto* c : {&s.paperTop, &s.paperBottom, &s.product}) {
        (*c)[0] *= gain * (1 + warm);
        (*c)[1] *= gain;
        (*c)[2] *= gain * (1 - warm);
    }
    return s;
}

class ConsistencyFlow : public ::testing::Test {
protected:
    ConsistencyFlow() { ensureApplication(); }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            t.scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    int indexOf(const fs::path& p) {
        for (std::size_t i = 0; i < core_calls::photos(model).size(); ++i)
            if (core_calls::photos(model)[i].url == urlOf(p)) return int(i);
        return -1;
    }
    const ConsistencyResult* resultOf(const fs::path& p) {
        for (const auto& r : retailModel(model).consistency())
            if (r.url == urlOf(p)) return &r;
        return nullptr;
    }
    TestModel t;
    ModelState& model = t.model;
};

TEST_F(ConsistencyFlow, TeesOnOnePaperAreConsistentAndAMatchIsOneUndo) {
    const fs::path shoot = t.dir / "Tee shoot";
    // The odd shot is darker, not brighter: brighter, its white paper would clip in the file.
    const fs::path blue = shoot / "blue.jpg", red = shoot / "red.jpg", odd = shoot / "red dark.jpg";
    writeProductPhoto(teeScene({0.03f, 0.06f, 0.40f}, 900, 675), blue);
    writeProductPhoto(teeScene({0.45f, 0.035f, 0.03f}, 900, 675), red);
    writeProductPhoto(lit(teeScene({0.45f, 0.035f, 0.03f}, 900, 675), 0.66f, -0.06f), odd);

    QMainWindow window;
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    core_calls::photosModel(model).open({urlOf(shoot)});
    settle();
    ASSERT_EQ(core_calls::photos(model).size(), 3u);
    // Click the blue tee, Ctrl+A, Studio › Check Consistency…
    core_calls::photosModel(model).select(indexOf(blue));
    settle();
    menus.action("Edit \u203a Select All")->trigger();
    ASSERT_EQ(core_calls::selection(model).size(), 3u);
    QAction* check = menus.action("Studio \u203a Check Consistency\u2026");
    ASSERT_NE(check, nullptr);
    check->trigger();
    ASSERT_TRUE(sheets_calls::flag(model, "showingConsistency"));
    ConsistencySheet sheet(model);
    settle();
    ASSERT_EQ(sheet.table()->rowCount(), 3);
    EXPECT_TRUE(sheet.explanationLabel()->text().contains(QStringLiteral("\u201cblue.jpg\u201d")));
    ASSERT_TRUE(resultOf(red) && resultOf(odd));
    EXPECT_FALSE(resultOf(red)->flagged()) << "the red tee is on the same paper in the same light: "
                                           << resultOf(red)->exposure << " EV, cast " << resultOf(red)->background;
    EXPECT_LT(std::abs(resultOf(red)->exposure), 0.1);
    EXPECT_TRUE(resultOf(odd)->flagged());
    EXPECT_NEAR(resultOf(odd)->exposure, std::log2(0.66), 0.15);
    EXPECT_EQ(sheet.countLabel()->text(), "1 of 3 flagged");

    // Another photo opened meanwhile changes nothing of what the set is measured against.
    core_calls::photosModel(model).select(indexOf(red));
    settle();
    EXPECT_TRUE(sheet.explanationLabel()->text().contains(QStringLiteral("\u201cblue.jpg\u201d")));

    ASSERT_TRUE(sheet.matchButton()->isEnabled());
    sheet.matchButton()->click();
    settle();
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("Matched 1 photo to the set"));
    const auto matched = EditStore::load(urlOf(odd));
    ASSERT_TRUE(matched);
    EXPECT_NEAR(matched->exposure, -std::log2(0.66), 0.15) << "oddened by what its paper was darker, no more";
    EXPECT_FALSE(EditStore::load(urlOf(red))) << "the red tee was never flagged";
    ASSERT_TRUE(resultOf(odd));
    EXPECT_FALSE(resultOf(odd)->flagged()) << resultOf(odd)->exposure << " EV, cast " << resultOf(odd)->background;
    EXPECT_EQ(sheet.countLabel()->text(), "0 of 3 flagged");
    EXPECT_TRUE(sheet.explanationLabel()->text().contains(QStringLiteral("\u201cblue.jpg\u201d")));

    // Done, then Ctrl+Z: the match is undone, not something older.
    sheet.accept();
    sheets_calls::setFlag(model, "showingConsistency", false);
    menus.action("Edit \u203a Undo")->trigger();
    settle();
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("Undid match set"));
    EXPECT_FALSE(EditStore::load(urlOf(odd)));
    menus.action("Edit \u203a Redo")->trigger();
    settle();
    ASSERT_TRUE(EditStore::load(urlOf(odd)));

    // Its History names the step.
    core_calls::photosModel(model).select(indexOf(odd));
    settle();
    const auto steps = snapshots_calls::historySteps(model);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().label, "Match to \u201cblue.jpg\u201d");
}

}  // namespace
}  // namespace consistency_flow_test
}  // namespace k58::test
