// The professional-tool group, on a copy of the open photo in a throwaway folder so the
// user's own edit, marks and collections stay as they were: Compare without the masks, a
// rating and a pick reaching the catalogue file, the rating filter, a collection from the
// selection, and a virtual copy with its own edit that goes again with its edit file.
#include <cmath>
#include <filesystem>
#include <optional>

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_display.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_tab.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/library_model_calls.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;
using T = SelfTest;

Wait settled(ModelState& m) {
    return T::waitFor(30, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
}

// The mean of the red, green and blue values of a picture; NaN when there is none.
double meanLevelPro(const ImageRef& image) {
    if (!image) return std::nan("");
    const T::Readout r = T::readPixels(*image);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < r.pixels.size(); i += 4, n += 3) sum += r.pixels[i] + r.pixels[i + 1] + r.pixels[i + 2];
    return n ? sum / double(n) : std::nan("");
}

// The photo's marks as the catalogue file holds them, read by a store of its own.
std::optional<PhotoMeta> storedMeta(ModelState& m, const std::string& key) {
    core_calls::catalogueModel(m).catalogue().flush();
    CatalogueStore fromDisk(core_calls::catalogueModel(m).catalogue().file());
    return fromDisk.read([&key](const LibraryData& d) -> std::optional<PhotoMeta> {
        auto it = d.meta.find(key);
        if (it == d.meta.end()) return std::nullopt;
        return it->second;
    });
}

Wait rendered(ModelState& m, int after) {
    return T::waitFor(30, [&m, after] {
        return core_calls::renderCount(m) > after && core_calls::display(m) && !core_calls::renderModel(m).rendering() && core_calls::renderModel(m).displayIsCurrent();
    });
}

Task compareWithoutMasks(ModelState& m) {
    core_calls::editModel(m).commit();
    int count = core_calls::renderCount(m);
    core_calls::renderModel(m).requestRender();
    co_await rendered(m, count);
    const double plain = meanLevelPro(core_calls::display(m));
    T::change(m, [](EditSettings& s) {
        MaskLayer layer;
        layer.name = "Brighter centre";
        MaskPart part(MaskPart::Kind::radial);
        part.rx = part.ry = 0.4;
        layer.parts.push_back(part);
        layer.adjust.exposure = 1.5;
        s.masks.push_back(layer);
    });
    core_calls::editModel(m).commit();
    count = core_calls::renderCount(m);
    co_await rendered(m, count);
    const double masked = meanLevelPro(core_calls::display(m));
    count = core_calls::renderCount(m);
    core_calls::setCompareMode(m, CompareMode::withoutMasks);
    core_calls::setCompare(m, true);
    bool shown = co_await T::waitFor(30, [&m, count] {
        return core_calls::renderCount(m) > count && core_calls::original(m) && !core_calls::renderModel(m).rendering() && core_calls::renderModel(m).displayIsCurrent();
    });
    T::check(shown, "Compare can show the edit without its masks");
    // The layer brightens the centre; the picture without it must not.
    T::check(masked > plain + 0.005, T::format("a mask layer brightens the picture (%.3f, before %.3f)", masked, plain));
    T::check(std::abs(meanLevelPro(core_calls::original(m)) - plain) < 0.005,
             T::format("…and the picture without them is the one before the mask (%.3f, masked %.3f)",
                       meanLevelPro(core_calls::original(m)), masked));
    core_calls::setCompare(m, false);
    core_calls::setCompareMode(m, CompareMode::original);
}

Task libraryChecks(ModelState& m, const QUrl& photo) {
    const std::string key = LibraryStore::key(photo);
    core_calls::setSelection(m, UrlSet{photo});
    core_calls::catalogueModel(m).setRating(4);
    core_calls::catalogueModel(m).setFlag(1);
    {
        PhotoMeta expected;
        expected.rating = 4;
        expected.flag = 1;
        T::check(storedMeta(m, key) == expected, "rating and pick are saved");
    }
    {
        LibraryFilter filter = library_model_calls::libraryFilter(m);
        filter.minRating = 5;
        library_model_calls::setLibraryFilter(m, filter);
        T::check(core_calls::photosModel(m).visibleIndices().empty(), "a 5-star filter hides a 4-star photo");
        library_model_calls::setLibraryFilter(m, LibraryFilter());
    }
    // A collection of that name made before is put back afterwards.
    const auto earlier = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
        auto it = d.collections.find("Selftest");
        if (it == d.collections.end()) return std::nullopt;
        return it->second;
    });
    core_calls::catalogueModel(m).newCollection("Selftest");
    {
        auto members = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
            auto it = d.collections.find("Selftest");
            if (it == d.collections.end()) return std::nullopt;
            return it->second;
        });
        T::check(members == std::vector<std::string>{key}, "a collection is made from the selection");
    }

    const std::size_t count = core_calls::photos(m).size();
    const double exposure = core_calls::settings(m).exposure;
    const QUrl copy = withCopy(photo, 1);
    core_calls::catalogueModel(m).makeVirtualCopy();
    T::check(core_calls::photos(m).size() == count + 1 && core_calls::currentURL(m) && copyNumber(*core_calls::currentURL(m)) == 1,
             "a virtual copy is added after the photo");
    co_await settled(m);
    core_calls::editModel(m).commit();
    T::change(m, [](EditSettings& s) { s.exposure = -1; });
    core_calls::editModel(m).commit();
    core_calls::photosModel(m).saveCurrent();
    {
        auto own = EditStore::load(photo), copied = EditStore::load(copy);
        T::check(own && own->exposure == exposure && copied && copied->exposure == -1,
                 "the copy keeps its own edit; the original is untouched");
    }
    library_model_calls::setGridMode(m, true);
    T::check(library_model_calls::gridMode(m), "grid view");
    library_model_calls::setGridMode(m, false);
    core_calls::catalogueModel(m).removeVirtualCopy();
    std::error_code ec;
    T::check(core_calls::photos(m).size() == count && !fs::exists(EditStore::file(copy), ec),
             "removing the virtual copy removes its edit");
    co_await settled(m);

    core_calls::catalogueModel(m).deleteCollection("Selftest");
    if (earlier) core_calls::catalogueModel(m).catalogue().commit([&earlier](CatalogueEdit& e) { e.setCollection("Selftest", *earlier); });
    core_calls::catalogueModel(m).setRating(0);
    core_calls::catalogueModel(m).setFlag(0);
    core_calls::editModel(m).commit();
    core_calls::setSettings(m, EditSettings());
    core_calls::editModel(m).commit();
    core_calls::setTab(m, PanelTab::looks);
}

}  // namespace

Task SelfTest::proTools(ModelState& m) {
    maskMaths(*core_calls::engine(m));
    lutMaths();
    if (!core_calls::currentURL(m)) {
        check(false, "pro tools: a photo is open");
        co_return;
    }
    const fs::path source = fileOnly(*core_calls::currentURL(m)).toLocalFile().toStdString();
    const fs::path folder = workFolder("pro");
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string name = "photo" + source.extension().string();
    fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing, ec);
    std::vector<QUrl> remembered;
    for (const auto& item : core_calls::photos(m)) remembered.push_back(item.url);
    const std::optional<int> rememberedIndex = core_calls::currentIndex(m);

    core_calls::photosModel(m).open({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    bool opened = co_await waitFor(20, [&m, &name] {
        return core_calls::photos(m).size() == 1 && core_calls::currentURL(m) && core_calls::currentURL(m)->fileName().toStdString() == name &&
               core_calls::hasPhoto(m) && !core_calls::isLoading(m);
    });
    if (!opened || !core_calls::currentURL(m)) {
        check(false, "professional tools: the copy of the photo opens");
    } else {
        const QUrl photo = *core_calls::currentURL(m);
        co_await compareWithoutMasks(m);
        co_await maskSteps(m);
        co_await layerPinSteps(m);
        co_await libraryChecks(m, photo);
    }

    if (remembered.empty()) co_return;
    core_calls::photosModel(m).open(remembered);
    co_await settled(m);
    if (rememberedIndex && *rememberedIndex >= 0 && *rememberedIndex < int(core_calls::photos(m).size())) core_calls::photosModel(m).select(*rememberedIndex);
    co_await settled(m);
}

}  // namespace k58
