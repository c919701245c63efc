// The window's columns fit inside it at the sizes it opens at and can be made: nothing runs
// past the right edge, whatever the layout, the inspector's tab or the workspace.
#include "open_photo_model.h"
#include "model/library_model_calls.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "ui/inspector/inspector.h"
#include "ui/window/main_window.h"
#include "ui/window/header.h"

#include <QCoreApplication>

#include <algorithm>

namespace k58::test {
namespace {

class WindowFit : public OpenPhotoModel {
protected:
    void settle() {
        for (int i = 0; i < 4; ++i) {
            scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(WindowFit, TheColumnsStayInsideTheWindow) {
    struct Case {
        int width, height;
        WindowLayout layout;
        PanelTab tab;
        bool grid;
    };
    const Case cases[] = {
        {1500, 900, WindowLayout::spread, PanelTab::edit, false},
        {1500, 900, WindowLayout::spread, PanelTab::film, false},
        {1500, 900, WindowLayout::spread, PanelTab::colour, false},
        {1500, 900, WindowLayout::spread, PanelTab::masks, false},
        {1500, 900, WindowLayout::spread, PanelTab::edit, true},
        {1920, 1200, WindowLayout::spread, PanelTab::edit, false},
        {1920, 1200, WindowLayout::spread, PanelTab::edit, true},
        {1500, 900, WindowLayout::standard, PanelTab::edit, false},
        {1500, 900, WindowLayout::standard, PanelTab::edit, true},
        {1180, 760, WindowLayout::standard, PanelTab::colour, false},
        {1180, 760, WindowLayout::spread, PanelTab::edit, false},
        {1180, 760, WindowLayout::compact, PanelTab::edit, false},
    };
    core_calls::setPhotos(model, {PhotoItem{QUrl::fromLocalFile("/photos/a.jpg")}, PhotoItem{QUrl::fromLocalFile("/photos/b.jpg")}});
    core_calls::setCurrentIndex(model, 0);
    MainWindow window(model);
    window.show();
    for (const Case& c : cases) {
        core_calls::setLayout(model, c.layout);
        core_calls::setTab(model, c.tab);
        library_model_calls::setGridMode(model, c.grid);
        window.resize(c.width, c.height);
        settle();
        const std::string name = std::to_string(c.width) + " × " + std::to_string(c.height) + " " +
                                 std::string(rawValue(c.layout)) + " " + std::string(rawValue(c.tab)) +
                                 (c.grid ? " grid" : "");
        EXPECT_EQ(window.width(), c.width) << name << ": the window keeps the size it was given";
        EXPECT_LE(window.centralWidget()->minimumSizeHint().width(), std::max(c.width, window.header()->minimumSizeHint().width()))
            << name << ": the columns ask for more than the window's width";
        for (const QObject* child : window.header()->children())
            if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isVisible()) {
                EXPECT_LE(w->mapTo(&window, QPoint(w->width(), 0)).x(), c.width)
                    << name << ": " << w->metaObject()->className() << " in the header runs past the window's edge";
            }
        const QWidget* inspector = window.inspector();
        if (inspector->isVisible()) {
            const int right = inspector->mapTo(&window, QPoint(inspector->width(), 0)).x();
            EXPECT_LE(right, c.width) << name << ": the inspector runs past the window's edge";
        }
    }
}

}  // namespace
}  // namespace k58::test
