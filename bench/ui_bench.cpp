// The window's own drawing: the preview widget's paint of a 1600-pixel picture, and a slider
// drag of 120 steps through the real widget with a panel of bound sliders, timed with and
// without the panel so the share spent in widget updates shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "library/photo_item.h"
#include "model/model_maker.h"
#include "platform/tasks.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_rendering.h"
#include "model/looks_calls.h"
#include "offscreen_app.h"
#include "platform/defaults_store.h"
#include "ui/controls/binding.h"
#include "ui/controls/value_slider.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/preview_view.h"
#include "ui/photo/photo_area.h"
#include "ui/controls/quick_control.h"
#include "ui/inspector/looks_tab.h"
#include "ui/strip/photo_strip.h"

#include <QListView>
#include <QScrollBar>

namespace fs = std::filesystem;
using namespace k58;

namespace {

QApplication& app() { return bench::offscreenApp(); }

QImage picture1600() {
    // In the format the window's picture has (screenPicture), so no paint converts it.
    QImage img(1600, 1067, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = qRgb(x * 255 / 1600, y * 255 / 1067, 128);
    }
    return img;
}

// The preview drawn into a fitted rectangle as the photo view draws it (smoothed, as in fit).
void BM_PreviewPaint1600(benchmark::State& state) {
    app();
    QImage picture = picture1600();
    QImage screen(1200, 800, QImage::Format_ARGB32_Premultiplied);
    PreviewContent content{&picture};
    for (auto _ : state) {
        QPainter p(&screen);
        paintPreview(p, QRectF(0, 0, 1200, 800), content);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_PreviewPaint1600)->Unit(benchmark::kMillisecond);

// A drag frame's screen picture: a 1612-pixel preview (a step of the display scale above the
// 1600 device pixels it covers) drawn into sRGB bytes and resampled to them. 0: the bytes
// drawn band by band as the resampling reads them (as the window makes it); 1: a picture of
// the whole preview drawn first, then resampled; 2: the preview drawn at its own size (as the
// window draws a preview rendered at the pixels it covers), its opacity found as it is drawn.
// The label digests the bytes.
void BM_ScreenPicture1612(benchmark::State& state) {
    app();
    std::vector<float> px(std::size_t(1612) * 1075 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const std::size_t at = i / 4;
        px[i] = float(at % 1612) / 1612, px[i + 1] = float(at / 1612) / 1075, px[i + 2] = 0.4f, px[i + 3] = 1;
    }
    const Image preview = Image::fromPixels({1612, 1075}, std::move(px));
    const QSize device(1600, 1067);
    QImage out;
    for (auto _ : state) {
        out = state.range(0) == 0   ? screenPicture(preview, device)
              : state.range(0) == 1 ? resampled(screenPicture(preview), device)
                                    : screenPicture(preview);
        benchmark::DoNotOptimize(out.constBits());
    }
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width() * 4; ++x) h = (h ^ out.constScanLine(y)[x]) * 0x100000001B3ull;
    state.SetLabel(std::to_string(h));
}
BENCHMARK(BM_ScreenPicture1612)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture itself at 100 %: one photo pixel per screen pixel, no smoothing.
void BM_PreviewPaint1600Sharp(benchmark::State& state) {
    app();
    QImage picture = picture1600();
    QImage screen(1600, 1067, QImage::Format_ARGB32_Premultiplied);
    PreviewContent content{&picture};
    content.sharp = true;
    for (auto _ : state) {
        QPainter p(&screen);
        paintPreview(p, QRectF(0, 0, 1600, 1067), content);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_PreviewPaint1600Sharp)->Unit(benchmark::kMillisecond);

// 120 steps of a drag on the exposure slider's tape. With `panel`, 120 sliders bound to the
// edit's number fields (as the inspector holds them) are shown and painted each step.
double dragSeconds(bool panel) {
    app();
    fs::path folder = fs::temp_directory_path() / ("k58-ui-bench-" + std::to_string(::getpid()));
    ManualScheduler scheduler;
    DefaultsStore defaults(folder / (panel ? "a.json" : "b.json"));
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* dragged = new ValueSlider("Exposure", ValueRange{-4, 4}, 0, signedText);
    bindEdit(model, dragged, &EditSettings::exposure);
    column->addWidget(dragged);
    if (panel) {
        std::vector<const QuickControl*> controls;
        for (const auto& [key, c] : QuickControl::all()) controls.push_back(&c);
        for (int i = 0; i < 120; ++i) {
            const QuickControl* c = controls[std::size_t(i) % controls.size()];
            auto* s = new ValueSlider(QString::fromStdString(c->title), ValueRange{c->lower, c->upper}, c->defaultValue,
                                      [style = c->style](double v) { return formatValue(style, v); });
            bindEdit(model, s, c->field);
            column->addWidget(s);
        }
    }
    window.resize(330, panel ? 121 * 46 : 60);
    window.show();
    QCoreApplication::processEvents();
    auto send = [dragged](QEvent::Type t, double x, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(x, 34), dragged->mapToGlobal(QPointF(x, 34)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(dragged, &e);
    };
    auto start = std::chrono::steady_clock::now();
    send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
    for (int i = 0; i < 120; ++i) {
        send(QEvent::MouseMove, 101 + 40 * std::sin(i / 5.0), Qt::LeftButton);
        QCoreApplication::processEvents();  // paints what was marked for repainting
        scheduler.runPosted();
    }
    send(QEvent::MouseButtonRelease, 100, Qt::NoButton);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SliderDrag120(benchmark::State& state) {
    double with = 0, without = 0;
    for (auto _ : state) {
        with = dragSeconds(true);
        without = dragSeconds(false);
        state.SetIterationTime(with);
    }
    state.counters["ms_per_step"] = with * 1000 / 120;
    state.counters["widget_share"] = with > 0 ? (with - without) / with : 0;
}
BENCHMARK(BM_SliderDrag120)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);


// The photo strip scrolled a page at a time over 5,000 photos whose pictures are in the
// model's strip cache, each step painted; the aim is one 60 Hz frame (16.7 ms) per step.
void BM_StripScroll5000(benchmark::State& state) {
    app();
    ManualScheduler scheduler;
    fs::path dir = fs::temp_directory_path() / ("k58-strip-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DefaultsStore defaults(dir / "defaults.json");
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
    std::vector<PhotoItem> photos;
    UrlImageMap thumbs;
    QImage thumb(140, 96, QImage::Format_RGB32);
    thumb.fill(QColor(90, 120, 150));
    for (int i = 0; i < 5000; ++i) {
        QUrl url = QUrl::fromLocalFile((dir / ("IMG_" + std::to_string(i) + ".jpg")).c_str());
        photos.push_back({url});
        thumbs[url] = thumb;
    }
    core_calls::setPhotos(model, photos);
    core_calls::setStripThumbs(model, thumbs);
    core_calls::setCurrentIndex(model, 0);
    PhotoStrip strip(model);
    strip.resize(1100, 66);
    strip.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = strip.list()->horizontalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + strip.list()->viewport()->width();
        bar->setValue(next > bar->maximum() ? 0 : next);
        strip.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_StripScroll5000)->Unit(benchmark::kMillisecond);

// The Looks tab with every built-in look and its tile: the pointer moved across the list one
// look per step (each a hover preview request and a repaint of the list).
void BM_LookListHover(benchmark::State& state) {
    app();
    ManualScheduler scheduler;
    fs::path dir = fs::temp_directory_path() / ("k58-looks-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DefaultsStore defaults(dir / "defaults.json");
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
    LookImageMap tiles;
    QImage tile(240, 160, QImage::Format_RGB32);
    tile.fill(QColor(150, 110, 90));
    tiles[""] = tile;
    for (const Look& l : looks_calls::looks(model)) tiles[l.id] = tile;
    core_calls::setLookThumbs(model, tiles);
    LooksTab tab(model, 330.0);
    tab.resize(300, 4000);
    tab.show();
    QCoreApplication::processEvents();
    std::vector<QWidget*> lists;
    for (QWidget* w : tab.findChildren<QWidget*>())
        if (std::string(w->metaObject()->className()) == "QWidget" && w->hasHeightForWidth() && w->height() > 30)
            lists.push_back(w);
    int y = 5;
    std::size_t which = 0;
    for (auto _ : state) {
        if (lists.empty()) break;
        QWidget* list = lists[which % lists.size()];
        QMouseEvent move(QEvent::MouseMove, QPointF(40, y), list->mapToGlobal(QPointF(40, y)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(list, &move);
        list->repaint();
        y += 31;
        if (y > list->height()) y = 5, ++which;
    }
    state.counters["looks"] = double(looks_calls::looks(model).size());
}
BENCHMARK(BM_LookListHover)->Unit(benchmark::kMillisecond);

}  // namespace
