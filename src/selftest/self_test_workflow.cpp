// The workflow group: the maths it starts with, then the library features around the
// editor: the session kept between launches, the old test chart forgotten, the catalogue's
// camera facts, search, smart collections and the history on disk; a virtual copy with paste,
// sync and presets; the export queue; culling measures, XMP sidecars and a card import.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include <QImage>
#include <QUrl>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "edit/presets.h"
#include "edit/sidecars.h"
#include "export/export_job.h"
#include "export/export_preset.h"
#include "import/import_settings.h"
#include "import/importer.h"
#include "library/culler.h"
#include "library/date.h"
#include "library/library_search.h"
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
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "print/client_proof.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "platform/blur_plan.h"
#include "platform/defaults_store.h"
#include "platform/filters.h"
#include "selftest/self_test.h"
#include "selftest/test_chart.h"

namespace k58 {

namespace {

// Both entries are shared by forgetOldChart, which reads and rewrites them, and by workflow, which
// plants values in them and later looks for what saveSession wrote. The source is kept as bytes
// and the current photo as text, so each has to be read with the matching call.
constexpr const char* sourceKey = "session.source";
constexpr const char* currentKey = "session.current";

// Returns a copy of the entry, so the caller holds nothing that points into the library data once
// the read is over. workflow uses the empty result in two ways: as proof that the old chart was
// forgotten, and as the sign to keep waiting for the open photo to be indexed.
std::optional<KnownPhoto> knownOf(const ModelState& m, const std::string& key) {
    // The return type is spelled out because the two returns, nullopt and the entry itself, have
    // different types and could not be deduced as one.
    return core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& data) -> std::optional<KnownPhoto> {
        auto it = data.known.find(key);
        if (it == data.known.end()) return std::nullopt;
        return it->second;
    });
}

// What the model does at launch with the old chart: forgets it and keeps the session keys
// that do not point at it alone.
void forgetOldChart(ModelState& m) {
    DefaultsStore& d = core_calls::defaults(m);
    SessionKeys stored;
    // With no entry, stored.source stays unset, which is not the same as a session source that is
    // an empty string.
    if (auto data = d.data(sourceKey)) stored.source = std::string(data->begin(), data->end());
    stored.current = d.text(currentKey);
    SessionKeys kept = forgetOldTestChart(core_calls::catalogueModel(m).catalogue(), stored);
    // Both keys are written back or removed, whichever the result asks for. Without the removal,
    // the value read above would stay in the defaults and the workflow check for an empty source
    // key would fail.
    if (kept.source) d.set(sourceKey, DefaultsData(kept.source->begin(), kept.source->end()));
    else d.remove(sourceKey);
    if (kept.current) d.set(currentKey, *kept.current);
    else d.remove(currentKey);
}

// The frame blurred by a Gaussian of `sigma` pixels, edges clamped, as grey.
QImage gaussianBlurred(const QImage& image, double sigma) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const Extent e{grey.width(), grey.height()};
    // The planes hold one float per pixel with no padding between rows, so pixel (x, y) is at y *
    // width + x and the stride handed to the blur is the width itself. In an image 100 wide, pixel
    // (3, 2) is element 203. The cast makes the product a size_t, not an int.
    std::vector<float> src(e.pixelCount()), dst(e.pixelCount());
    for (int y = 0; y < e.height; ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes: 101
        // grey pixels take 104 bytes, so the image's bytes can't be copied over as one block.
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < e.width; ++x) src[std::size_t(y) * e.width + x] = row[x];
    }
    exactGaussianPlane(src.data(), dst.data(), e, std::size_t(e.width), sigma);
    QImage out(e.width, e.height, QImage::Format_Grayscale8);
    for (int y = 0; y < e.height; ++y) {
        uchar* row = out.scanLine(y);
        // Rounded and clamped before it is narrowed to a byte: 254.6 becomes 255, while an
        // unclamped 256 would wrap round to 0 and turn a white pixel black.
        for (int x = 0; x < e.width; ++x)
            row[x] = uchar(std::clamp(std::lround(dst[std::size_t(y) * e.width + x]), 0L, 255L));
    }
    return out;
}

// Checks on the virtual copy read the store because the model's settings are those of the photo
// that is open, and the copy is not open while they run.
std::optional<EditSettings> storedOf(const QUrl& url) { return EditStore::load(url); }

// The sizes are compared first because their difference is unsigned: for "a.png" and "_0001.png",
// 5 - 9 would wrap to a huge position and compare would throw. An empty ending matches every text.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in a folder, not recursive; none when it cannot be listed.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // When the folder can't be opened, the error code form gives an end iterator instead of
    // throwing, so the loop body doesn't run and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorting makes the name shown from the front of the
    // list the same whenever the folder holds the same files.
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the model shows a decoded photo (the given one, when named); the result only
// lets the model settle.
Wait settledWorkflow(ModelState& m, const std::optional<QUrl>& photo = std::nullopt) {
    // The photo is captured by value because the wait goes on after this function has returned,
    // when a temporary passed as the argument, or the default one, may be gone. The model is held
    // by reference and must outlive the wait.
    return SelfTest::waitFor(30, [&m, photo] {
        return core_calls::hasPhoto(m) && !core_calls::isLoading(m) && (!photo || core_calls::currentURL(m) == photo);
    });
}

// A virtual copy beside the open photo: paste, auto-sync, sync and presets between the two.
Task copiesAndPresets(ModelState& model, const QUrl& openPhoto) {
    using T = SelfTest;
    // The open photo arrives here with the exposure of 0.4 and contrast of 15 that workflow gave
    // it; the paste check below depends on that contrast.
    core_calls::catalogueModel(model).makeVirtualCopy();
    co_await settledWorkflow(model);
    const QUrl copy = withCopy(openPhoto, 1);
    // select takes a position, not a URL, so the photo is looked up in the list as it stands after
    // the copy was made. The loop ends right after select, so it doesn't go on through a list that
    // the selection may have changed.
    for (std::size_t i = 0; i < core_calls::photos(model).size(); ++i)
        if (core_calls::photos(model)[i].url == openPhoto) {
            core_calls::photosModel(model).select(int(i));
            break;
        }
    co_await settledWorkflow(model, openPhoto);
    // From here both photos are selected while the original is the open one, so auto-sync, sync
    // and the presets can be checked by what reaches the copy's stored edit.
    core_calls::setSelection(model, UrlSet{openPhoto, copy});
    // Copied while contrast is 15 and before the look is set, and limited to the light group. The
    // paste therefore has to bring contrast 15 to the copy and leave its look alone.
    core_calls::editModel(model).copyEdit({EditGroup::light});
    core_calls::editModel(model).commit();
    T::change(model, [](EditSettings& s) {
        s.lookID = "nocturne-cine";
        s.exposure = -0.7;
    });
    core_calls::editModel(model).commit();
    // The target is named outright, so this paste doesn't depend on the selection.
    core_calls::editModel(model).pasteEdit(std::vector<QUrl>{copy});
    {
        auto first = storedOf(copy);
        auto second = storedOf(copy);
        T::check(first && first->contrast == 15 && (!second || !second->lookID),
                 "paste carries only the parts copied (light, not the look)");
    }
    // Switched on before the change to temp, so that committing the change is what has to carry 25
    // to the copy.
    core_calls::setAutoSync(model, true);
    core_calls::editModel(model).commit();
    T::change(model, [](EditSettings& s) { s.temp = 25; });
    core_calls::editModel(model).commit();
    {
        auto stored = storedOf(copy);
        T::check(stored && stored->temp == 25, "auto-sync sends a change to the other selected photos");
    }
    // Switched off before the next step, so that the explicit sync is what gets tested for the
    // look.
    core_calls::setAutoSync(model, false);
    core_calls::editModel(model).sync({EditGroup::look});
    {
        auto stored = storedOf(copy);
        T::check(stored && stored->lookID == "nocturne-cine", "sync with only Look carries the look");
    }
    // Counted first because the open photo is checked against its earlier number, while the copy
    // must end with exactly two. From no masks, two presets that add one each give 2 in both; a
    // preset that replaced the masks would leave 1.
    const std::size_t masks = core_calls::settings(model).masks.size();
    // Gives back a copy of the first preset with that exact name, so what the caller holds stays
    // valid when saving or deleting changes the model's list.
    auto named = [&model](const std::string& name) -> std::optional<EditPreset> {
        for (const EditPreset& p : core_calls::presets(model))
            if (p.name == name) return p;
        return std::nullopt;
    };
    auto sky = named("Darken the sky");
    auto subject = named("Brighten the subject");
    // When either preset is not in the list, the stacking check is left out and counts as neither
    // passed nor failed.
    if (sky && subject) {
        core_calls::editModel(model).applyPreset(*sky);
        core_calls::editModel(model).applyPreset(*subject);
        auto stored = storedOf(copy);
        T::check(core_calls::settings(model).masks.size() == masks + 2 && stored && stored->masks.size() == 2,
                 "adaptive presets stack, on every selected photo");
    }
    core_calls::editModel(model).savePreset("Selftest preset", {EditGroup::light});
    {
        // The list is put together from the built-in presets and a new load from the store, not
        // taken from the model, so finding the name shows that the preset was written out.
        std::vector<EditPreset> all = EditPreset::builtIns();
        for (EditPreset& p : PresetStore::load()) all.push_back(std::move(p));
        T::check(std::any_of(all.begin(), all.end(), [](const EditPreset& p) { return p.name == "Selftest preset"; }),
                 "a saved preset reloads");
    }
    // Taken away again so that the test preset doesn't stay among the saved ones after the run.
    if (auto mine = named("Selftest preset")) core_calls::editModel(model).deletePreset(*mine);
}

// The export queue: two outputs per photo into their subfolders, named from templates.
Task queueAndProofs(ModelState& model, const QUrl& openPhoto, const std::filesystem::path& folder) {
    using T = SelfTest;
    // This is the copy that copiesAndPresets made and left in place, so that step has to come
    // first.
    const QUrl copy = withCopy(openPhoto, 1);
    ExportOutput web;
    web.options.longEdge = 600;
    web.subfolder = "Web";
    web.naming = "{date}_{seq}_{name}";
    ExportOutput proof;
    proof.options.longEdge = 400;
    proof.subfolder = "Proof";
    proof.naming = "{name}";
    proof.watermark.enabled = true;
    proof.watermark.text = "PROOF";
    // Two photos with two outputs each make four files, two in each subfolder, which is what the
    // counts below expect.
    export_calls::enqueueExport(model, {openPhoto, copy}, {web, proof}, "selftest", folder / "queue");
    // The list is tested for being empty before back() is read, as back() on an empty list is
    // undefined. The last job in the list is taken to be the one queued here.
    bool finished = co_await T::waitFor(120, [&model] {
        return !export_calls::exportJobs(model).empty() && export_calls::exportJobs(model).back().finished;
    });
    T::check(finished, "the export queue finishes in the background");
    // Counting the files also shows that the photo and its copy got different names: had both been
    // given the same one, the folder would hold a single file.
    auto webNames = namesIn(folder / "queue" / "Web");
    auto proofNames = namesIn(folder / "queue" / "Proof");
    // tm_year counts from 1900, so 2025 is held as 125. A name passes when it begins with this
    // year, or when it has the first sequence number between underscores, which lets in a photo
    // taken in an earlier year. One such name is enough.
    const std::string year = std::to_string(Date::now().local().tm_year + 1900);
    bool templated = std::any_of(webNames.begin(), webNames.end(), [&](const std::string& n) {
        return n.rfind(year, 0) == 0 || n.find("_001_") != std::string::npos;
    });
    T::check(webNames.size() == 2 && proofNames.size() == 2 && templated,
             "two outputs per photo, in their subfolders, named from the template (" +
                 (webNames.empty() ? std::string("none") : webNames.front()) + ")");
    // The open photo's settings come from the model and the copy's from the store, with defaults
    // when nothing is stored for it. Only the first item gets a rating, so the proof tests see one
    // rated and one unrated photo.
    std::vector<ProofItem> items(2);
    items[0].url = openPhoto;
    items[0].settings = core_calls::settings(model);
    items[0].rating = 4;
    items[1].url = copy;
    items[1].settings = EditStore::load(copy).value_or(EditSettings());
    co_await T::proofFileTests(model, std::move(items), folder);
}

// Culling measures, XMP sidecars and a card import; then the model is put back.
Task cullingSidecarsAndImport(ModelState& model, const QUrl& openPhoto, const std::filesystem::path& chartFile,
                              const std::filesystem::path& folder) {
    using T = SelfTest;
    namespace fs = std::filesystem;
    const QUrl copy = withCopy(openPhoto, 1);
    {
        QImage chart(QString::fromStdString(chartFile.string()));
        // A null chart is passed through unblurred, and the check tests for it before measuring,
        // so neither the blur nor the measure runs on an empty image. The sharp frame must measure
        // more than three times the blurred one: for 0.9, the blurred one has to be below 0.3.
        QImage blurred = chart.isNull() ? chart : gaussianBlurred(chart, 8);
        T::check(!chart.isNull() && 3 * Culler::laplacianVariance(blurred) < Culler::laplacianVariance(chart),
                 "sharpness tells a sharp frame from a blurry one");
    }
    {
        const Date now = Date::now();
        // The first two frames are 1 apart in time and must share a stack; the third comes 300
        // after the first and must get another. Within the pair, 0.01 beats 0.002, so the first is
        // best, and the second, at a fifth of that, must be flagged blurry.
        std::vector<CullProbe> probes(3);
        probes[0].sharpness = 0.01;
        probes[0].taken = now;
        probes[1].sharpness = 0.002;
        probes[1].taken = Date{now.sinceReference + 1};
        probes[2].sharpness = 0.008;
        probes[2].taken = Date{now.sinceReference + 300};
        auto r = Culler::organise(probes);
        // The size is tested first because the results are read by the position of their probe.
        bool ok = r.size() >= 3 && r[0].stack == r[1].stack && r[2].stack != r[0].stack && r[0].best && !r[1].best &&
                  r[1].blurry;
        T::check(ok, "bursts group together; the sharp one is best, the soft one flagged");
    }
    {
        std::error_code ec;
        // The marks are written for a copy in the check folder, so the sidecar of the photo that
        // is open is left alone.
        const fs::path raw = folder / "sidecar-test.ARW";
        fs::copy_file(fileOnly(openPhoto).toLocalFile().toStdString(), raw, fs::copy_options::overwrite_existing, ec);
        const QUrl rawURL = QUrl::fromLocalFile(QString::fromStdString(raw.string()));
        // The path is asked of Sidecars, so the file planted below is the one that write and read
        // will use.
        const fs::path sidecar = Sidecars::file(rawURL);
        {
            // A setting from another program is in the sidecar before the marks are written, which
            // lets the check tell adding to the file from replacing it. The inner block closes the
            // stream, so the text is on disk before Sidecars::write runs.
            std::ofstream out(sidecar, std::ios::binary | std::ios::trunc);
            out << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                   "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
                   "crs:Exposure2012=\"+0.50\"/></rdf:RDF></x:xmpmeta>";
        }
        PhotoMeta marks;
        marks.rating = 3;
        marks.keywords = {"beach", "portrait"};
        Sidecars::write(rawURL, marks);
        auto back = Sidecars::read(rawURL);
        std::string text;
        {
            // The file is read as plain text because the marks that Sidecars::read returns are not
            // where the foreign setting would show. If it can't be opened the text stays empty and
            // the check fails.
            std::ifstream in(sidecar, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Sorted before comparing, so the check doesn't depend on the order in which the keywords
        // come back.
        std::vector<std::string> keywords;
        if (back) keywords.assign(back->keywords.begin(), back->keywords.end());
        std::sort(keywords.begin(), keywords.end());
        T::check(back && back->rating == 3 && keywords == std::vector<std::string>{"beach", "portrait"} &&
                     text.find("Exposure2012") != std::string::npos,
                 "XMP sidecar: rating and keywords written, Lightroom's settings kept");
        // Written to the same sidecar that already holds a rating of 3, so the reject has to come
        // back from a file with earlier marks in it.
        PhotoMeta reject;
        reject.flag = -1;
        Sidecars::write(rawURL, reject);
        auto rejected = Sidecars::read(rawURL);
        T::check(rejected && rejected->flag == -1, "a reject is written as rating −1");
    }
    {
        std::error_code ec;
        const fs::path card = folder / "card";
        // The folders imitate a camera card, with the picture two levels down, so the scan has to
        // look below the folder it is given.
        fs::create_directories(card / "DCIM" / "100TEST", ec);
        fs::copy_file(chartFile, card / "DCIM" / "100TEST" / "IMG_0001.png", ec);
        ImportSettings settings;
        // The destination and the backup both lie in the check folder, which keeps the test's
        // files out of the user's own photo folders.
        settings.destination = (folder / "Photos").string();
        settings.backup = (folder / "Backup").string();
        settings.naming = ImportNaming::dateSequence;
        // Kept in a variable because the same scan is used twice: for the import, and afterwards
        // to plan a second import of the same card.
        const auto files = Importer::scan(card);
        import_calls::runImport(model, files, settings);
        // Both conditions are needed: having no progress could also mean that the import has not
        // begun, so the library must show the last import as well.
        bool imported = co_await T::waitFor(30, [&model] {
            return !import_calls::importProgress(model) && library_model_calls::librarySource(model) == LibrarySource::lastImport();
        });
        T::check(imported, "import copies the card and opens what came in");
        auto last = core_calls::catalogueModel(model).catalogue().read([](const LibraryData& d) { return d.lastImport; });
        std::string where = "none";
        bool named = false;
        if (!last.empty()) {
            const fs::path file = LibraryStore::url(last.front()).toLocalFile().toStdString();
            const std::string dir = file.parent_path().filename().string();
            where = dir + "/" + file.filename().string();
            // One file is expected, such as 2024-05-17/…_0001.png. The date is tested by length
            // only: four digits, two, two and two dashes make 10 characters.
            named = last.size() == 1 && endsWith(file.filename().string(), "_0001.png") && dir.size() == 10;
        }
        T::check(named, "imported into a dated folder with a new name (" + where + ")");
        int backups = 0;
        // Searched through all subfolders, as the backup need not lie at the top. increment with
        // an error code is used because ++ would throw; a missing Backup folder sets the code at
        // the start and leaves the count at 0, which fails the check.
        for (auto it = fs::recursive_directory_iterator(folder / "Backup", ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (endsWith(it->path().string(), ".png")) ++backups;
        T::check(backups == 1, "a backup copy is made");
        // The library's own record of what was imported is handed to the planner with the same
        // files and settings, so an empty plan shows that the first import was recorded in a form
        // the planner recognises.
        auto known = core_calls::catalogueModel(model).catalogue().read([](const LibraryData& d) { return d.imported; });
        auto again = Importer::plan(files, settings, std::set<std::string>(known.begin(), known.end()));
        T::check(again.empty(), "importing the same card again finds nothing new");
    }
    // The import left the library showing what came in, so the original is opened again before its
    // copy is looked for in the list.
    core_calls::photosModel(model).open({openPhoto});
    co_await settledWorkflow(model, openPhoto);
    for (std::size_t i = 0; i < core_calls::photos(model).size(); ++i)
        if (core_calls::photos(model)[i].url == copy) {
            // removeVirtualCopy takes no URL, so the copy has to be selected and loaded before the
            // call. The loop stops afterwards because the removal changes the list it walks.
            core_calls::photosModel(model).select(int(i));
            co_await T::waitFor(30, [&model] { return !core_calls::isLoading(model); });
            core_calls::catalogueModel(model).removeVirtualCopy();
            break;
        }
    co_await settledWorkflow(model);
    core_calls::editModel(model).commit();
    // Leaves the open photo with default settings, so the edits made by the workflow steps don't
    // carry over into what runs next.
    core_calls::setSettings(model, EditSettings());
    core_calls::editModel(model).commit();
}

}  // namespace

Task SelfTest::workflow(ModelState& model) {
    geometryMaths(*core_calls::engine(model));
    groupMaths();
    auto current = core_calls::currentURL(model);
    // Every step below needs an open photo, so without one the group records a single failure and
    // stops.
    if (!current) {
        check(false, "workflow: a photo is open");
        co_return;
    }
    const QUrl openPhoto = *current;
    const std::filesystem::path folder = workFolder("workflow");
    core_calls::editModel(model).commit();
    // Starts from default settings, so the values expected later, such as contrast 15, come from
    // this run and not from an edit already on the photo.
    core_calls::setSettings(model, EditSettings());
    core_calls::editModel(model).commit();

    auto chart = TestChart::url(folder);
    check(chart.has_value(), "the test fixture chart is made");
    // If the chart could not be made, the open photo's file takes its place so that later steps
    // still have a file to copy; the failure itself has been counted by the check above.
    std::filesystem::path chartFile = chart ? *chart : std::filesystem::path(openPhoto.toLocalFile().toStdString());
    const std::filesystem::path oldChart = LookLibrary::supportDirectory() / oldTestChartName;
    const QUrl oldChartURL = QUrl::fromLocalFile(QString::fromStdString(oldChart.string()));
    const std::string oldKey = LibraryStore::key(oldChartURL);
    {
        std::error_code ec;
        // The old chart is planted in the three places it must vanish from: on disk, among the
        // library's known photos, and in the session. The session source names this one file
        // alone, the case in which forgetOldChart has to drop the source instead of keeping it.
        std::filesystem::copy_file(chartFile, oldChart, ec);
        KnownPhoto fake;
        fake.added = Date::now();
        core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.known()[oldKey] = fake; });
        std::string source = sessionSourceData(LibrarySource::files({oldChart.string()}));
        core_calls::defaults(model).set(sourceKey, DefaultsData(source.begin(), source.end()));
        core_calls::defaults(model).set(currentKey, oldKey);
        forgetOldChart(model);
        std::error_code ec2;
        bool gone = !std::filesystem::exists(oldChart, ec2) && !knownOf(model, oldKey) &&
                    !core_calls::defaults(model).data(sourceKey);
        check(gone, "an old sample chart is removed from the library, the session and the disk");
    }
    {
        auto fallback = core_calls::catalogueModel(model).catalogue().read([](const LibraryData& data) { return fallbackSource(data); });
        check(fallback.has_value(), "with no session, launch opens a recent folder or the library (not a sample)");
    }
    // Nothing creates this folder, so its path is missing on disk and the list of photos must come
    // back empty.
    check(PhotoLibrary::photos(folder / "nothing-here").empty(), "an empty or missing folder isn't reopened");
    // The source key was cleared by forgetting the old chart, so data found under it now was put
    // there by this save.
    core_calls::catalogueModel(model).saveSession();
    check(core_calls::defaults(model).data(sourceKey).has_value(), "the session is remembered for the next launch");

    const std::string key = LibraryStore::key(openPhoto);
    bool indexed = co_await waitFor(10, [&] { return knownOf(model, key).has_value(); });
    // Read again after the wait, which may have run out. The entry can then still be empty, and
    // the message shows a question mark in place of the camera.
    auto known = knownOf(model, key);
    check(indexed, "the library indexes camera, lens and date (" + (known ? known->camera : std::string("?")) + ")");
    // The check folder's photo comes from a Sony ILCE body; another folder's photo may name
    // another camera or none.
    const bool hasCamera = known && LibrarySearch::containsWord(known->camera, "ilce");
    if (hasCamera) {
        // Exactly one photo must remain, so the source open at this point has to hold a single
        // photo from that camera.
        library_model_calls::setSearchText(model, "ILCE");
        check(core_calls::photosModel(model).visibleIndices().size() == 1, "search finds the photo by camera");
    } else {
        print("SKIP  search and smart collections by camera: this photo is not from the check folder's camera");
    }
    library_model_calls::setSearchText(model, "no-such-camera");
    check(core_calls::photosModel(model).visibleIndices().empty(), "…and hides it for something else");
    // The search is cleared because it filters the visible photos and would otherwise still be
    // hiding them in the steps that follow.
    library_model_calls::setSearchText(model, "");
    if (hasCamera) {
        SmartRules rules;
        rules.camera = "ILCE";
        // The rules are committed and then fetched in a separate read, so the ones being matched
        // have been through the catalogue. The test collection is erased afterwards to keep it out
        // of the user's library.
        core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.smart()["Sony"] = rules; });
        auto stored = core_calls::catalogueModel(model).catalogue().read([](const LibraryData& data) -> std::optional<SmartRules> {
            auto it = data.smart.find("Sony");
            if (it == data.smart.end()) return std::nullopt;
            return it->second;
        });
        bool matches = stored && stored->matches(key, known ? &*known : nullptr, PhotoMeta{}, false);
        check(matches, "a smart collection's rules match by camera");
        core_calls::catalogueModel(model).catalogue().commit([](CatalogueEdit& e) { e.smart().erase("Sony"); });
    }
    // Two changes, each with its own commit, should give at least two history steps. saveCurrent
    // comes before the load because the check reads the history from the store, not from the
    // model.
    core_calls::editModel(model).commit();
    SelfTest::change(model, [](EditSettings& s) { s.exposure = 0.4; });
    core_calls::editModel(model).commit();
    core_calls::editModel(model).commit();
    SelfTest::change(model, [](EditSettings& s) { s.contrast = 15; });
    core_calls::editModel(model).commit();
    core_calls::photosModel(model).saveCurrent();
    check(HistoryStore::load(openPhoto).size() >= 2,
          "the photo's history is kept on disk (" + std::to_string(HistoryStore::load(openPhoto).size()) + " steps)");
    // The order matters from here: this step makes the virtual copy, the export step uses it, and
    // the last one removes it and resets the edit.
    co_await copiesAndPresets(model, openPhoto);
    co_await compareChecks(model);
    co_await queueAndProofs(model, openPhoto, folder);
    co_await cullingSidecarsAndImport(model, openPhoto, chartFile, folder);
}

}  // namespace k58
