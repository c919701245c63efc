// --panel-sheet: one picture per tab at twice the inspector's width, named after the tab, and
// a failure line (and status 1) when a picture cannot be written; the Masks picture shows the
// radial layer an edit without layers is given.
#include "support/temp_dir.h"
#include "ui/window/panel_sheet.h"
#include "ui/window/lab_sheet.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

namespace k58::test {
namespace {

TEST(PanelSheetRun, WritesEachTabAndSaysWhenItCannot) {
    EXPECT_EQ(PanelSheet::path("/tmp/ui", "Edit"), "/tmp/ui-edit.png");
    EXPECT_EQ(PanelSheet::allSections().size(), 31u);
    TempDir dir;
    const std::string prefix = (dir / "sheet").string();
    auto run = runK58({"--open", (photoFolder() / "photo-1.jpg").string(), "--panel-sheet", prefix, "--quit", "--wait",
                       "0.2"},
                      90);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* tab : {"looks", "edit", "masks", "colour", "film"}) {
        QImage img(QString::fromStdString(prefix + "-" + tab + ".png"));
        EXPECT_EQ(img.width(), 660) << tab;  // a 330-point inspector at scale 2
        EXPECT_GT(img.height(), 400) << tab;
        EXPECT_NE(run.out.find(std::string("-> ") + prefix + "-" + tab + ".png"), std::string::npos);
    }
    EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
    for (const std::string& name : LabSheet::names()) {
        QImage img(QString::fromStdString(prefix + "-lab-" + name + ".png"));
        EXPECT_EQ(img.width(), 768) << name;  // the Lab's 348-point layers column at scale 2, with margins
        EXPECT_GT(img.height(), 300) << name;
    }

    auto blocked = runK58({"--open", (photoFolder() / "photo-1.jpg").string(), "--panel-sheet",
                           (dir / "no such folder" / "sheet").string(), "--quit", "--wait", "0.2"},
                          90);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.out.find("panel sheet: Edit failed"), std::string::npos);
}

}  // namespace
}  // namespace k58::test
