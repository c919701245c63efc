// The print sheet, the client-proof sheet and the proof bar: their texts, what they enable,
// and keys and clicks through the window's own event handling.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cstdlib>
#include <fstream>

#include "model/print_model.h"
#include "model_fixture.h"
#include "print/print_layout.h"
#include "ui/controls/glass_button.h"
#include "ui/sheets/print_sheet.h"
#include "ui/sheets/proof_sheet.h"
#include "ui/window/proof_bar.h"
#include "ui/window/sheet_presenter.h"
#include "ui/window/sheets.h"
#include "ui_fixture.h"

namespace k58::test {
namespace {

namespace fs = std::filesystem;

fs::path pressProfile() {
    const fs::path p = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    return fs::exists(p) ? p : fs::path();
}

void key(QWidget* target, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

class PrintSheets : public ::testing::Test {
protected:
    PrintSheets() {
        ensureApplication();
        fs::create_directories(t.dir / "data");
        setenv("XDG_DATA_HOME", (t.dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (t.dir / "data").c_str(), 1);
        setenv("HOME", t.dir.path().c_str(), 1);
    }
    void photos(int n) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i)
            items.push_back({QUrl::fromLocalFile(QString::fromStdString((t.dir / ("p" + std::to_string(i) + ".jpg")).string()))});
        model.setPhotos(items);
        if (n > 0) {
            model.setCurrentIndex(0);
            model.setHasPhoto(true);
        }
    }
    TestModel t;
    ModelState& model = t.model;
};

TEST_F(PrintSheets, TextsOfThePrintSheet) {
    EXPECT_EQ(millimetreLabel(12.7), "12 mm");
    EXPECT_EQ(millimetreLabel(std::nan("")), "0 mm");
    EXPECT_EQ(proofColourTitle(std::string("Baryta Gloss")), "Colour from your soft-proof profile (Baryta Gloss)");
    EXPECT_EQ(proofColourTitle(std::nullopt),
              "Colour from your soft-proof profile (choose an RGB paper profile in Soft Proof)");
    struct Case {
        int photos;
        const char* title;
        bool enabled;
    };
    for (const Case& c : {Case{0, "Print 0 photos", false}, Case{1, "Print 1 photo", true}}) {
        photos(c.photos);
        PrintSheet sheet(model);
        EXPECT_EQ(sheet.title()->text().toStdString(), c.title);
        EXPECT_EQ(sheet.printButton()->isEnabled(), c.enabled);
        EXPECT_EQ(sheet.pagePreview()->preview().boxes.size(), 1u) << "one grey box even with nothing to print";
    }
}

TEST_F(PrintSheets, APressProfileCannotColourThePrint) {
    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    photos(1);
    PrintLayout stored;
    stored.useProofProfile = true;
    stored.save(t.defaults);
    ProofSettings s;
    s.profilePath = press.string();
    model.setProof(s);
    PrintSheet sheet(model);
    EXPECT_FALSE(sheet.proofBox()->isEnabled());
    EXPECT_TRUE(sheet.proofBox()->isChecked()) << "a choice already on stays shown";
    EXPECT_EQ(sheet.proofBox()->text().toStdString(),
              "Colour from your soft-proof profile (choose an RGB paper profile in Soft Proof)");
}

// Escape closes the sheet through the presenter, lowers its flag and keeps the stored layout.
TEST_F(PrintSheets, EscapeForgetsTheSheetsChanges) {
    photos(3);
    QWidget window;
    SheetPresenter presenter(model, &window);
    registerSheets(presenter, model);
    model.setShowingPrint(true);
    auto* sheet = qobject_cast<PrintSheet*>(presenter.current());
    ASSERT_NE(sheet, nullptr);
    sheet->marginSlider()->setValue(30);
    sheet->gridPicker()->setCurrentIndex(4);
    EXPECT_EQ(sheet->marginLabel()->text(), "30 mm");
    EXPECT_EQ(sheet->layout().margin, 30);
    key(sheet, Qt::Key_Escape);
    EXPECT_FALSE(model.showingPrint());
    EXPECT_TRUE(PrintLayout::load(t.defaults) == PrintLayout());
}

TEST_F(PrintSheets, TheGallerySheetAsksOnlyForATitleAndAWatermark) {
    photos(0);
    QWidget window;
    SheetPresenter presenter(model, &window);
    registerSheets(presenter, model);
    int asked = 0;
    model.printModel().chooseProofDestination = [&](ProofKind, const std::string&) {
        ++asked;
        return std::optional<fs::path>();
    };
    model.setProofSheet(ProofKind::webGallery);
    auto* sheet = qobject_cast<ProofSheet*>(presenter.current());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Web gallery for a client");
    EXPECT_EQ(sheet->columnsPicker(), nullptr);
    EXPECT_EQ(sheet->namesBox(), nullptr);
    EXPECT_EQ(sheet->watermarkField()->placeholderText(), "None (e.g. PROOF)");
    EXPECT_EQ(sheet->titleField()->text(), "Contact sheet") << "no library source: the default title";
    EXPECT_EQ(sheet->countLine()->text(), "0 photos (everything shown)");
    // Return with nothing to proof does nothing: the sheet stays and nothing is asked.
    key(sheet->titleField(), Qt::Key_Return);
    EXPECT_EQ(presenter.current(), sheet);
    EXPECT_TRUE(model.proofSheet());

    photos(2);
    EXPECT_EQ(sheet->countLine()->text(), "2 photos (everything shown)") << "the sheet follows the model";
    sheet->titleField()->setText("Smith wedding");
    key(sheet->titleField(), Qt::Key_Return);
    EXPECT_FALSE(model.proofSheet()) << "Make closes the sheet first";
    EXPECT_EQ(asked, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1) << "then asks where the gallery goes";
}

TEST_F(PrintSheets, TheContactSheetOffersItsOptions) {
    photos(3);
    model.setSelection({model.photos()[0].url, model.photos()[2].url});
    ProofSheet sheet(model, ProofKind::contactSheet);
    ASSERT_NE(sheet.columnsPicker(), nullptr);
    EXPECT_EQ(sheet.columnsPicker()->count(), 5);
    EXPECT_EQ(sheet.columnsPicker()->currentText(), "4");
    EXPECT_EQ(sheet.paperPicker()->itemText(0), "A4");
    EXPECT_EQ(sheet.paperPicker()->itemText(1), "US Letter");
    EXPECT_EQ(sheet.countLine()->text(), "2 photos (the selection)");
    EXPECT_TRUE(sheet.namesBox()->isChecked());
    EXPECT_FALSE(sheet.ratingsBox()->isChecked());
}

TEST_F(PrintSheets, TheProofBarChoosesAndStores) {
    photos(1);
    ProofBar bar(model);
    bar.show();
    EXPECT_EQ(bar.profileButton()->text(), "Choose a profile");
    auto actions = bar.profileMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Add a Profile\u2026");

    const fs::path press = pressProfile();
    if (!press.empty()) {
        model.printModel().addProofProfile(press);
        actions = bar.profileMenu()->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_TRUE(actions[0]->text().endsWith("  (CMYK)"));
        EXPECT_NE(bar.profileButton()->text(), "Choose a profile");
    }
    bar.gamutBox()->click();
    EXPECT_TRUE(model.proof().gamutWarning);
    EXPECT_TRUE(ProofSettings::load(t.defaults).gamutWarning) << "stored at once";
    model.setProofing(true);
    bar.doneButton()->click();
    EXPECT_FALSE(model.proofing());
    EXPECT_TRUE(model.proof().gamutWarning) << "Done keeps the settings";
}

}  // namespace
}  // namespace k58::test
