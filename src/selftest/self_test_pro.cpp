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
#include "model/model_state.h"
#include "model/catalogue_model.h"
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
    return T::waitFor(30, [&m] { return m.hasPhoto() && !m.isLoading(); });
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
    m.catalogueModel().catalogue().flush();
    CatalogueStore fromDisk(m.catalogueModel().catalogue().file());
    return fromDisk.read([&key](const LibraryData& d) -> std::optional<PhotoMeta> {
        auto it = d.meta.find(key);
        if (it == d.meta.end()) return std::nullopt;
        return it->second;
    });
}

Wait rendered(ModelState& m, int after) {
    return T::waitFor(30, [&m, after] {
        return m.renderCount() > after && m.display() && !m.renderModel().rendering() && m.renderModel().displayIsCurrent();
    });
}

Task compareWithoutMasks(ModelState& m) {
    m.editModel().commit();
    int count = m.renderCount();
    m.renderModel().requestRender();
    co_await rendered(m, count);
    const double plain = meanLevelPro(m.display());
    T::change(m, [](EditSettings& s) {
        MaskLayer layer;
        layer.name = "Brighter centre";
        MaskPart part(MaskPart::Kind::radial);
        part.rx = part.ry = 0.4;
        layer.parts.push_back(part);
        layer.adjust.exposure = 1.5;
        s.masks.push_back(layer);
    });
    m.editModel().commit();
    count = m.renderCount();
    co_await rendered(m, count);
    const double masked = meanLevelPro(m.display());
    count = m.renderCount();
    m.setCompareMode(CompareMode::withoutMasks);
    m.setCompare(true);
    bool shown = co_await T::waitFor(30, [&m, count] {
        return m.renderCount() > count && m.original() && !m.renderModel().rendering() && m.renderModel().displayIsCurrent();
    });
    T::check(shown, "Compare can show the edit without its masks");
    // The layer brightens the centre; the picture without it must not.
    T::check(masked > plain + 0.005, T::format("a mask layer brightens the picture (%.3f, before %.3f)", masked, plain));
    T::check(std::abs(meanLevelPro(m.original()) - plain) < 0.005,
             T::format("…and the picture without them is the one before the mask (%.3f, masked %.3f)",
                       meanLevelPro(m.original()), masked));
    m.setCompare(false);
    m.setCompareMode(CompareMode::original);
}

Task libraryChecks(ModelState& m, const QUrl& photo) {
    const std::string key = LibraryStore::key(photo);
    m.setSelection(UrlSet{photo});
    m.catalogueModel().setRating(4);
    m.catalogueModel().setFlag(1);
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
        T::check(m.photosModel().visibleIndices().empty(), "a 5-star filter hides a 4-star photo");
        library_model_calls::setLibraryFilter(m, LibraryFilter());
    }
    // A collection of that name made before is put back afterwards.
    const auto earlier = m.catalogueModel().catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
        auto it = d.collections.find("Selftest");
        if (it == d.collections.end()) return std::nullopt;
        return it->second;
    });
    m.catalogueModel().newCollection("Selftest");
    {
        auto members = m.catalogueModel().catalogue().read([](const LibraryData& d) -> std::optional<std::vector<std::string>> {
            auto it = d.collections.find("Selftest");
            if (it == d.collections.end()) return std::nullopt;
            return it->second;
        });
        T::check(members == std::vector<std::string>{key}, "a collection is made from the selection");
    }

    const std::size_t count = m.photos().size();
    const double exposure = m.settings().exposure;
    const QUrl copy = withCopy(photo, 1);
    m.catalogueModel().makeVirtualCopy();
    T::check(m.photos().size() == count + 1 && m.currentURL() && copyNumber(*m.currentURL()) == 1,
             "a virtual copy is added after the photo");
    co_await settled(m);
    m.editModel().commit();
    T::change(m, [](EditSettings& s) { s.exposure = -1; });
    m.editModel().commit();
    m.photosModel().saveCurrent();
    {
        auto own = EditStore::load(photo), copied = EditStore::load(copy);
        T::check(own && own->exposure == exposure && copied && copied->exposure == -1,
                 "the copy keeps its own edit; the original is untouched");
    }
    library_model_calls::setGridMode(m, true);
    T::check(library_model_calls::gridMode(m), "grid view");
    library_model_calls::setGridMode(m, false);
    m.catalogueModel().removeVirtualCopy();
    std::error_code ec;
    T::check(m.photos().size() == count && !fs::exists(EditStore::file(copy), ec),
             "removing the virtual copy removes its edit");
    co_await settled(m);

    m.catalogueModel().deleteCollection("Selftest");
    if (earlier) m.catalogueModel().catalogue().commit([&earlier](CatalogueEdit& e) { e.setCollection("Selftest", *earlier); });
    m.catalogueModel().setRating(0);
    m.catalogueModel().setFlag(0);
    m.editModel().commit();
    m.setSettings(EditSettings());
    m.editModel().commit();
    m.setTab(PanelTab::looks);
}

}  // namespace

Task SelfTest::proTools(ModelState& m) {
    maskMaths(*m.engine());
    lutMaths();
    if (!m.currentURL()) {
        check(false, "pro tools: a photo is open");
        co_return;
    }
    const fs::path source = fileOnly(*m.currentURL()).toLocalFile().toStdString();
    const fs::path folder = workFolder("pro");
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string name = "photo" + source.extension().string();
    fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing, ec);
    std::vector<QUrl> remembered;
    for (const auto& item : m.photos()) remembered.push_back(item.url);
    const std::optional<int> rememberedIndex = m.currentIndex();

    m.photosModel().open({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    bool opened = co_await waitFor(20, [&m, &name] {
        return m.photos().size() == 1 && m.currentURL() && m.currentURL()->fileName().toStdString() == name &&
               m.hasPhoto() && !m.isLoading();
    });
    if (!opened || !m.currentURL()) {
        check(false, "professional tools: the copy of the photo opens");
    } else {
        const QUrl photo = *m.currentURL();
        co_await compareWithoutMasks(m);
        co_await maskSteps(m);
        co_await layerPinSteps(m);
        co_await libraryChecks(m, photo);
    }

    if (remembered.empty()) co_return;
    m.photosModel().open(remembered);
    co_await settled(m);
    if (rememberedIndex && *rememberedIndex >= 0 && *rememberedIndex < int(m.photos().size())) m.photosModel().select(*rememberedIndex);
    co_await settled(m);
}

}  // namespace k58
