#include "ui/window/panel_sheet.h"

#include "edit/field_info.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/colour_model.h"
#include "model/masks_calls.h"
#include "platform/files.h"
#include "ui/colour/colour_tab.h"
#include "ui/inspector/edit_tab.h"
#include "ui/inspector/film_tab.h"
#include "ui/inspector/looks_tab.h"
#include "ui/window/lab_sheet.h"
#include "ui/masks/masks_tab.h"
#include "ui/controls/theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace k58 {

const std::set<std::string>& PanelSheet::allSections() {
    static const std::set<std::string> ids = [] {
        std::set<std::string> out;
        for (const InspectorSection& s : inspectorSections()) out.emplace(s.id);
        return out;
    }();
    return ids;
}

std::string PanelSheet::path(const std::string& prefix, const std::string& tab) {
    std::string lower;
    for (char c : tab) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return prefix + "-" + lower + ".png";
}

namespace {

// How long a tab may take to show what it reads in the background.
constexpr qint64 kSettleMs = 8000;

// Runs the events until `ready` holds or the wait is over.
void settle(const std::function<bool()>& ready) {
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < kSettleMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace

QImage PanelSheet::render(QWidget* tab, double width, const std::function<bool()>& ready) {
    std::unique_ptr<QWidget> frame(new QWidget);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(tab);
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Theme::resolve(ThemeColour::panel, true));
    frame->setPalette(pal);
    const int w = int(width);
    frame->setFixedWidth(w);
    frame->show();
    QCoreApplication::processEvents();
    if (ready) {
        settle(ready);
        QCoreApplication::processEvents();
    }
    int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : frame->sizeHint().height();
    h = std::max(h, frame->sizeHint().height());
    frame->setFixedHeight(std::max(1, h));
    QCoreApplication::processEvents();
    // Drawing into a picture places the content of a widget with an opacity effect wrongly;
    // the effects are left out of the picture.
    for (QWidget* child : frame->findChildren<QWidget*>())
        if (QGraphicsEffect* effect = child->graphicsEffect()) effect->setEnabled(false);
    QImage image(QSize(w, frame->height()) * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(2);
    image.fill(Theme::resolve(ThemeColour::panel, true));
    QPainter p(&image);
    frame->render(&p);
    p.end();
    return image;
}

bool PanelSheet::writePicture(const QImage& image, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    try {
        OutputFile file(path);
        file.write(std::string_view(png.constData(), std::size_t(png.size())));
        file.commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int PanelSheet::write(ModelState& model, const std::string& prefix) {
    // The pictures are dark whatever the window's appearance; the appearance is put back after.
    const bool wasDark = Theme::dark();
    const Appearance appearance = core_calls::appearance(model);
    applyAppearance(Appearance::dark, true);
    const double width = std::max(100.0, core_calls::panelWidth(model) - 36) + 36;
    struct Tab {
        std::string name;
        std::function<QWidget*()> make;
        std::function<bool()> ready;  // what the picture waits for
    };
    // The Masks picture shows a layer: an edit without one gets a radial layer (one undo step).
    if (core_calls::setting::masks(model).empty()) masks_calls::addMask(model, MaskPart::Kind::radial);
    const PanelTab shownTab = core_calls::tab(model);
    const std::vector<Tab> tabs{
        {"Looks", [&] { return new LooksTab(model); }, {}},
        {"Edit", [&] { return new EditTab(model, PanelPart::all); }, {}},
        {"Masks", [&] { return new MasksTab(model); }, {}},
        // The colour space shows the photo's colours once they are read, which the model does
        // for the Colour tab alone.
        {"Colour",
         [&] {
             core_calls::setTab(model, PanelTab::colour);
             core_calls::colourModel(model).refreshCloud();
             return new ColourTab(model, true);
         },
         [&] { return core_calls::colourModel(model).cloud().has_value() && !core_calls::colourModel(model).volumeImage().isNull() && !core_calls::colourModel(model).volumeWorking(); }},
        {"Film", [&] { return new FilmTab(model, PanelPart::all, true); }, {}},
    };
    int failed = 0;
    for (const auto& [name, make, ready] : tabs) {
        QWidget* tab = make();
        QImage image = tab ? render(tab, width, ready) : QImage();
        const std::string file = path(prefix, name);
        if (image.isNull() || !writePicture(image, file)) {
            std::printf("panel sheet: %s failed\n", name.c_str());
            if (tab) ++failed;  // a tab this build does not have yet is reported, not counted
        } else {
            std::printf("panel sheet %dx%d -> %s\n", image.width(), image.height(), file.c_str());
        }
        std::fflush(stdout);
    }
    core_calls::setTab(model, shownTab);
    failed += LabSheet::write(model, prefix);
    applyAppearance(appearance, wasDark);
    return failed;
}

}  // namespace k58
