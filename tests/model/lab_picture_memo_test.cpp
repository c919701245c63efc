// The Lab's pictures kept from one load to the next: a kept picture is found again only for
// the same file, size and edit, and for the camera match and lens profile that edit takes
// from the stores; any change to one of them makes the picture anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>

#include "colour/camera_match.h"
#include "colour/colour_sources.h"
#include "colour/lens_profile.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "model/lab_host.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

namespace k58 {
namespace lab_picture_memo_test {

namespace fs = std::filesystem;
using Memo = labhost::LabPictureMemo;

struct Stores {
    std::shared_ptr<std::vector<CameraMatch>> matches = std::make_shared<std::vector<CameraMatch>>();
    Engine engine{ColourSources{[m = matches] { return *m; }, [](const std::string&) { return std::optional<Look>(); }}};
};

CameraMatch matchOf(const std::string& camera, float corner) {
    CameraMatch m;
    m.camera = camera;
    m.reference = "Main";
    m.n = 2;
    std::vector<float> cube(2 * 2 * 2 * 4, 1.0f);
    cube[0] = corner;
    m.cube = std::make_shared<const std::vector<float>>(std::move(cube));
    return m;
}

TEST(LabPictureMemo, AKeptPictureIsFoundOnlyWhileWhatItIsMadeFromStaysTheSame) {
    test::TempDir dir;
    const fs::path photo = dir / "photo.jpg";
    test::writeDatedJPEG(photo, std::nullopt, 40, 30, "Sony", "ILCE-7M3");
    Stores stores;
    EditSettings edit;
    edit.exposure = 0.5;
    edit.cameraMatch = "ILCE-7M3";
    stores.matches->push_back(matchOf("ILCE-7M3", 0.5f));

    const auto base = Memo::keyOf(photo, 1400, edit, stores.engine);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->match);
    Memo memo;
    QImage picture(8, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::darkCyan);
    memo.store(*base, picture);
    const auto again = Memo::keyOf(photo, 1400, edit, stores.engine);
    ASSERT_TRUE(again);
    ASSERT_TRUE(memo.find(*again));
    EXPECT_EQ(*memo.find(*again), picture);

    // Each change on its own, undone before the next.
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    };
    EditSettings changed = edit;
    fs::path asked = photo;
    int size = 1400;
    const std::vector<LensProfile> lenses = LensProfileStore::shared().list();
    const CameraMatch learnt = stores.matches->front();
    const SourceInfo info = SourceInfo::read(labhost::urlOf(photo));
    ASSERT_EQ(info.model, "ILCE-7M3");
    const Case cases[] = {
        {"another size", [&] { size = 480; }, [&] { size = 1400; }},
        {"another photo", [&] { asked = dir / "other.jpg", test::writeDatedJPEG(asked, std::nullopt, 40, 30); },
         [&] { asked = photo; }},
        {"another edit", [&] { changed.exposure = 0.6; }, [&] { changed = edit; }},
        {"the camera match learnt again", [&] { stores.matches->front() = matchOf("ILCE-7M3", 0.25f); },
         [&] { stores.matches->front() = learnt; }},
        {"a lens profile for the photo's camera",
         [&] {
             LensProfile p;
             p.camera = info.model;
             p.lens = info.lens;
             p.k1 = -0.1;
             LensProfileStore::shared().save(p);
         },
         [&] { LensProfileStore::shared().set(lenses); }},
    };
    for (const Case& c : cases) {
        c.change();
        const auto key = Memo::keyOf(asked, size, changed, stores.engine);
        ASSERT_TRUE(key) << c.what;
        EXPECT_FALSE(memo.find(*key)) << c.what;
        c.undo();
        ASSERT_TRUE(memo.find(*Memo::keyOf(photo, 1400, edit, stores.engine))) << c.what << ", undone";
    }

    // The file written again, as another program saves over it.
    test::writeDatedJPEG(photo, std::nullopt, 48, 36, "Sony", "ILCE-7M3");
    const auto rewritten = Memo::keyOf(photo, 1400, edit, stores.engine);
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(memo.find(*rewritten));

    // Look layers are found by id, and a look can be saved over under its id: never kept.
    EditSettings layered = edit;
    layered.colour.layers.push_back({.lookID = "warm"});
    EXPECT_FALSE(Memo::keyOf(photo, 1400, layered, stores.engine));
    // A photo that cannot be read has no key.
    EXPECT_FALSE(Memo::keyOf(dir / "missing.jpg", 1400, edit, stores.engine));
}

TEST(LabPictureMemo, KeepsTheLatestPicturesUpToItsCapacity) {
    test::TempDir dir;
    const fs::path photo = dir / "photo.jpg";
    test::writeDatedJPEG(photo);
    Stores stores;
    Memo memo;
    std::vector<Memo::Key> keys;
    for (int i = 0; i <= int(Memo::capacity); ++i) {
        EditSettings e;
        e.exposure = 0.1 * i;
        keys.push_back(*Memo::keyOf(photo, 480, e, stores.engine));
        memo.store(keys.back(), QImage(4 + i, 4, QImage::Format_RGBA8888));
    }
    EXPECT_FALSE(memo.find(keys.front())) << "the oldest goes";
    for (std::size_t i = 1; i < keys.size(); ++i) {
        ASSERT_TRUE(memo.find(keys[i]));
        EXPECT_EQ(memo.find(keys[i])->width(), 4 + int(i));
    }
}

}  // namespace lab_picture_memo_test
}  // namespace k58
