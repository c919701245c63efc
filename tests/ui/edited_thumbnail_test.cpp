// A photographer edits the open photo and looks at the strip and the grid: the photo's
// thumbnail shows the edit once it is stored, without leaving the photo or restarting.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_current_index.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model_fixture.h"
#include "ui/strip/photo_strip.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>

#include <functional>

namespace k58::test {
namespace edited_thumbnail_test {
namespace {

// Edits the open photo in a model and compares its thumbnail and the drawn strip before and after.
// Each case runs on its own model with freshly written JPEG files, changes the settings, lets the
// commit delay pass and then measures the new thumbnail with the small image helpers here. The
// order matters: the strip must be painted once before the edit, or there is no first thumbnail to
// compare with.
double meanLuma(const QImage& image) {
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) sum += qGray(rgb.pixel(x, y));
    // The divisor is at least 1, so an empty image gives 0 instead of a division by zero.
    return sum / std::max(1, rgb.width() * rgb.height());
}

// The width is made a double first; in whole numbers 480 by 320 would give 1 and pass for a
// square.
double aspect(const QImage& image) { return double(image.width()) / std::max(1, image.height()); }

// Mean red minus mean blue.
double warmth(const QImage& image) {
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) sum += qRed(rgb.pixel(x, y)) - qBlue(rgb.pixel(x, y));
    return sum / std::max(1, rgb.width() * rgb.height());
}

// One moment's pair of pictures, so that a new thumbnail in the model and its drawing in the strip
// are checked separately.
struct Shown {
    QImage thumb;  // the model's thumbnail the strip and the grid draw
    QImage strip;  // the strip as drawn
};

TEST(EditedThumbnail, AnEditShowsInItsStripThumbnailWithoutReopeningThePhoto) {
    ensureApplication();
    struct Case {
        const char* what;
        bool clipping;  // the clipping marks are on: the shown preview is not the thumbnail
        std::function<void(EditSettings&)> edit;
        std::function<bool(const QImage& before, const QImage& after)> shows;
    };
    // In each check a is the thumbnail before the edit and b the one after. The margins of 10 and
    // 5 levels keep small differences from JPEG and scaling from passing as the edit.
    const std::vector<Case> cases{
        {"more exposure brightens it", false, [](EditSettings& s) { s.exposure = 1.5; },
         [](const QImage& a, const QImage& b) { return meanLuma(b) > meanLuma(a) + 10; }},
        {"a square crop makes it square", false,
         [](EditSettings& s) {
             // On the 480 by 320 photo, two thirds of the width is 320 pixels, the full height, so
             // the aspect goes from 1.5 to 1.
             s.crop.ratio = CropRatio::square;
             s.crop.rect = {{0.2, 0}, {2.0 / 3.0, 1}};
         },
         [](const QImage& a, const QImage& b) { return std::abs(aspect(b) - 1) < 0.05 && aspect(a) > 1.3; }},
        {"with the clipping marks on, more exposure still brightens it (from the file)", true,
         [](EditSettings& s) { s.exposure = 1.5; },
         [](const QImage& a, const QImage& b) { return meanLuma(b) > meanLuma(a) + 10; }},
        {"warmer white balance warms it", false, [](EditSettings& s) { s.temp = 60; },
         [](const QImage& a, const QImage& b) { return warmth(b) > warmth(a) + 5; }},
    };
    for (const Case& c : cases) {
        TestModel t;
        ModelState& model = t.model;
        std::vector<PhotoItem> items;
        for (int i = 0; i < 2; ++i) {
            QImage image(480, 320, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, 320);
            // The gradient runs from bluish to slightly warm in middle tones, which leaves room to
            // become brighter and warmer without reaching white.
            g.setColorAt(0, QColor(60, 90, 130));
            g.setColorAt(1, QColor(120, 110, 100));
            p.fillRect(image.rect(), g);
            // Painting has to be finished before the image is saved.
            p.end();
            const auto file = t.dir / ("photo-" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG", 90));
            items.push_back(PhotoItem{QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        }
        const QUrl url = items[0].url;
        core_calls::setPhotos(model, items);
        core_calls::photosModel(model).select(0);
        t.scheduler.settle();
        PhotoStrip strip(model);
        strip.resize(400, 66);
        strip.grab();  // the cells on screen ask for their thumbnails
        t.scheduler.settle();
        ASSERT_TRUE(core_calls::stripThumbs(model).count(url)) << c.what;
        const Shown before{core_calls::stripThumbs(model).at(url), strip.list()->viewport()->grab().toImage()};

        // Switched on before the edit, so the marks are already showing when the edit is stored.
        if (c.clipping) core_calls::renderModel(model).toggleClipping();
        // Starts from a copy of the model's own settings, so only the case's fields change.
        EditSettings s = core_calls::settings(model);
        c.edit(s);
        core_calls::setSettings(model, s);
        // The edit is stored only after the commit delay; settling then lets the work that follows
        // finish before the thumbnail is read.
        t.scheduler.advance(EditModel::commitDelay, true);
        t.scheduler.settle();
        ASSERT_TRUE(core_calls::stripThumbs(model).count(url)) << c.what;
        const Shown after{core_calls::stripThumbs(model).at(url), strip.list()->viewport()->grab().toImage()};
        EXPECT_TRUE(c.shows(before.thumb, after.thumb)) << c.what;
        EXPECT_NE(before.strip, after.strip) << c.what << ": the strip draws the new thumbnail";
        EXPECT_EQ(core_calls::currentIndex(model), 0) << "the photo stays open";
    }
}

}  // namespace
}  // namespace edited_thumbnail_test
}  // namespace k58::test
