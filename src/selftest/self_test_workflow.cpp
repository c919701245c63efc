// The workflow group: the maths it starts with, then the library features around the
// editor: the session kept between launches, the old test chart forgotten, the catalogue's
// camera facts, search, smart collections and the history on disk.
#include <QUrl>

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_meta.h"
#include "library/catalogue_store.h"
#include "library/history_store.h"
#include "library/library_data.h"
#include "library/library_session.h"
#include "library/library_source.h"
#include "library/photo_library.h"
#include "library/smart_rules.h"
#include "looks/look_library.h"
#include "model/app_model.h"
#include "platform/defaults_store.h"
#include "selftest/self_test.h"
#include "selftest/test_chart.h"

namespace k58 {

namespace {

constexpr const char* sourceKey = "session.source";
constexpr const char* currentKey = "session.current";

std::optional<KnownPhoto> knownOf(const AppModel& m, const std::string& key) {
    return m.catalogue().read([&](const LibraryData& data) -> std::optional<KnownPhoto> {
        auto it = data.known.find(key);
        if (it == data.known.end()) return std::nullopt;
        return it->second;
    });
}

// What the model does at launch with the old chart: forgets it and keeps the session keys
// that do not point at it alone.
void forgetOldChart(AppModel& m) {
    DefaultsStore& d = m.defaults();
    SessionKeys stored;
    if (auto data = d.data(sourceKey)) stored.source = std::string(data->begin(), data->end());
    stored.current = d.text(currentKey);
    SessionKeys kept = forgetOldTestChart(m.catalogue(), stored);
    if (kept.source) d.set(sourceKey, DefaultsData(kept.source->begin(), kept.source->end()));
    else d.remove(sourceKey);
    if (kept.current) d.set(currentKey, *kept.current);
    else d.remove(currentKey);
}

}  // namespace

Task SelfTest::workflow(AppModel& model) {
    geometryMaths(*model.engine());
    groupMaths();
    auto current = model.currentURL();
    if (!current) {
        check(false, "workflow: a photo is open");
        co_return;
    }
    const QUrl openPhoto = *current;
    const std::filesystem::path folder = workFolder("workflow");
    model.commit();
    model.setSettings(EditSettings());
    model.commit();

    auto chart = TestChart::url(folder);
    check(chart.has_value(), "the test fixture chart is made");
    std::filesystem::path chartFile = chart ? *chart : std::filesystem::path(openPhoto.toLocalFile().toStdString());
    const std::filesystem::path oldChart = LookLibrary::supportDirectory() / oldTestChartName;
    const QUrl oldChartURL = QUrl::fromLocalFile(QString::fromStdString(oldChart.string()));
    const std::string oldKey = LibraryStore::key(oldChartURL);
    {
        std::error_code ec;
        std::filesystem::copy_file(chartFile, oldChart, ec);
        KnownPhoto fake;
        fake.added = Date::now();
        model.catalogue().commit([&](CatalogueEdit& e) { e.known()[oldKey] = fake; });
        std::string source = sessionSourceData(LibrarySource::files({oldChart.string()}));
        model.defaults().set(sourceKey, DefaultsData(source.begin(), source.end()));
        model.defaults().set(currentKey, oldKey);
        forgetOldChart(model);
        std::error_code ec2;
        bool gone = !std::filesystem::exists(oldChart, ec2) && !knownOf(model, oldKey) &&
                    !model.defaults().data(sourceKey);
        check(gone, "an old sample chart is removed from the library, the session and the disk");
    }
    {
        auto fallback = model.catalogue().read([](const LibraryData& data) { return fallbackSource(data); });
        check(fallback.has_value(), "with no session, launch opens a recent folder or the library (not a sample)");
    }
    check(PhotoLibrary::photos(folder / "nothing-here").empty(), "an empty or missing folder isn't reopened");
    model.saveSession();
    check(model.defaults().data(sourceKey).has_value(), "the session is remembered for the next launch");

    const std::string key = LibraryStore::key(openPhoto);
    bool indexed = co_await waitFor(10, [&] { return knownOf(model, key).has_value(); });
    auto known = knownOf(model, key);
    check(indexed, "the library indexes camera, lens and date (" + (known ? known->camera : std::string("?")) + ")");
    model.setSearchText("ILCE");
    check(model.visibleIndices().size() == 1, "search finds the photo by camera");
    model.setSearchText("no-such-camera");
    check(model.visibleIndices().empty(), "…and hides it for something else");
    model.setSearchText("");
    {
        SmartRules rules;
        rules.camera = "ILCE";
        model.catalogue().commit([&](CatalogueEdit& e) { e.smart()["Sony"] = rules; });
        auto stored = model.catalogue().read([](const LibraryData& data) -> std::optional<SmartRules> {
            auto it = data.smart.find("Sony");
            if (it == data.smart.end()) return std::nullopt;
            return it->second;
        });
        bool matches = stored && stored->matches(key, known ? &*known : nullptr, PhotoMeta{}, false);
        check(matches, "a smart collection's rules match by camera");
        model.catalogue().commit([](CatalogueEdit& e) { e.smart().erase("Sony"); });
    }
    model.commit();
    SelfTest::change(model, [](EditSettings& s) { s.exposure = 0.4; });
    model.commit();
    model.commit();
    SelfTest::change(model, [](EditSettings& s) { s.contrast = 15; });
    model.commit();
    model.saveCurrent();
    check(HistoryStore::load(openPhoto).size() >= 2,
          "the photo's history is kept on disk (" + std::to_string(HistoryStore::load(openPhoto).size()) + " steps)");
    co_await compareChecks(model);
    print("SKIP  workflow: virtual copies, paste, sync, presets, export queue, contact sheets, web "
          "galleries, culling, XMP sidecars and card import: not built yet");
}

}  // namespace k58
