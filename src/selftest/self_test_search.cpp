// The search group: colours named, the words of a search kept, a word scored against an entry,
// and with --reference a real photo read for search, found by likeness and by name, and its
// faces grouped and named. What it adds to the index and the catalogue it takes out again.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "colour/color_space.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/search_analysis.h"
#include "library/search_words.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_index.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"
#include "platform/files.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// Checks colour naming, word splitting and matching on values made up in the code, then, given a
// reference photo, works on the app's own index, catalogue and photo list. Three pictures are
// written, entered under their library keys and queried through the search model, with the file
// names on show as the evidence. Later steps lean on earlier ones: the face groups need the stored
// entries, and the search by person needs the named group. The added keys and the person are taken
// out before the earlier photos are opened again.
QUrl urlOf(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

std::string joined(const std::vector<std::string>& words) {
    // The separator depends on what is already in the text: {"red", "navy"} gives "red, navy", and
    // an empty list gives an empty string.
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// The picture brightened by a quarter of a stop in linear light.
bool writeBrighter(const fs::path& from, const fs::path& to) {
    QImage img(QString::fromStdString(from.string()));
    if (img.isNull()) return false;
    // The loop below reads rows as QRgb, which is right only for a format with 32 bits a pixel.
    img = img.convertToFormat(QImage::Format_RGB32);
    std::array<int, 256> lut{};
    // 2^0.25 is about 1.19. The gain applies to linear values, so the table decodes each level,
    // multiplies and encodes again; the clamp holds levels near white, which the gain lifts past
    // 1.0, at 255.
    const double gain = std::pow(2.0, 0.25);
    for (int i = 0; i < 256; ++i)
        lut[std::size_t(i)] = std::clamp(int(std::lround(CS::toEncoded(CS::toLinear(i / 255.0) * gain) * 255)), 0, 255);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(lut[std::size_t(qRed(row[x]))], lut[std::size_t(qGreen(row[x]))], lut[std::size_t(qBlue(row[x]))]);
    }
    return img.save(QString::fromStdString(to.string()), "JPEG", 92);
}

// White, with black lines 4 pixels wide every 80 pixels across and down.
void writeGrid(const fs::path& to) {
    QImage img(800, 600, QImage::Format_RGB32);
    // Lines start at 0, 80, 160 and so on, which makes ten down and eight across; at y = 80 to 83
    // the whole row is black.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) img.setPixel(x, y, (y % 80 < 4 || x % 80 < 4) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    img.save(QString::fromStdString(to.string()), "JPEG", 92);
}

// The words an entry was read as: its most confident labels, else (with no classifier) its
// largest colour shares.
std::vector<std::string> topWords(const SearchEntry& e) {
    // Copied into a list of pairs so that labels and colours can be sorted by the same code.
    // Labels of coat 0.8 and clothing 0.9 come out as "clothing", "coat"; entries with equal
    // scores keep their order.
    std::vector<std::pair<std::string, float>> words(e.labels.begin(), e.labels.end());
    if (words.empty()) words.assign(e.colours.begin(), e.colours.end());
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size() && i < 3; ++i) out.push_back(words[i].first);
    return out;
}

}  // namespace

// The first three checks need no files. The rest runs only with --reference, and its fixtures go
// into a "similar" folder under the given one.
Task SelfTest::searchTests(ModelState& model, const std::filesystem::path& folder) {
    {
        struct Swatch {
            double r, g, b;
            const char* name;
        };
        const Swatch swatches[] = {{0.9, 0.1, 0.1, "red"},    {0.08, 0.1, 0.3, "navy"},  {0.98, 0.98, 0.97, "white"},
                                   {0.87, 0.8, 0.68, "beige"}, {0.4, 0.24, 0.12, "brown"}, {0.2, 0.6, 0.25, "green"},
                                   {0.2, 0.4, 0.9, "blue"},    {0.5, 0.5, 0.5, "grey"}};
        std::vector<std::string> names;
        bool all = true;
        // The loop goes on after a wrong name, so the message lists what all the swatches were
        // called.
        for (const auto& s : swatches) {
            names.push_back(ColourWords::nameSRGB(s.r, s.g, s.b));
            all = all && names.back() == s.name;
        }
        check(all, "search: colours are named (" + joined(names) + ")");
    }
    // Expects lower case and "on" dropped, but "coats" left in the plural: matching it to "coat"
    // is the matcher's work, checked next.
    check(SearchWords::tokens(std::string_view("Red coats on white")) == std::vector<std::string>{"red", "coats", "white"},
          "search: the words that matter are kept");
    {
        SearchEntry e;
        e.labels = {{"coat", 0.8f}, {"clothing", 0.9f}};
        e.colours = {{"red", 0.3f}, {"white", 0.5f}};
        bool matched = true;
        // "red" and "white" are found among the colours, "coats" has to reach the label "coat",
        // and "jacket" is in neither list, so it can match only as a related word. A word that has
        // no place in the entry must score exactly 0.
        for (const char* w : {"red", "coats", "white", "jacket"})
            if (!(SearchWords::match(e, w) > 0)) {
                matched = false;
                break;
            }
        const bool unmatched = SearchWords::match(e, "blue") == 0 && SearchWords::match(e, "shoe") == 0;
        check(matched && unmatched,
              "search: \u201Cred coat on white\u201D matches by colour and content, synonyms and plurals included");
    }

    const auto reference = value("--reference");
    if (!reference) co_return;
    // The groups after this one expect the photos that were shown: they are shown again at the end.
    std::vector<QUrl> remembered;
    for (const auto& item : core_calls::photos(model)) remembered.push_back(item.url);
    const std::optional<int> rememberedIndex = core_calls::currentIndex(model);
    std::error_code ec;
    const fs::path similar = folder / "similar";
    fs::create_directories(similar, ec);
    const fs::path view = similar / "view.jpg", brighter = similar / "view-brighter.jpg", grid = similar / "grid.jpg";
    // Overwriting lets the test run again in the same folder. If the copy fails and no view is
    // there, no brighter version is made.
    fs::copy_file(fs::path(*reference), view, fs::copy_options::overwrite_existing, ec);
    if (fs::exists(view, ec)) writeBrighter(view, brighter);
    writeGrid(grid);

    SearchIndex& index = core_calls::searchModel(model).searchIndex();
    const std::vector<fs::path> fixtures{view, brighter, grid};
    // Runs parallel to the fixtures: keys[0] is the view, keys[1] the brighter copy, keys[2] the
    // grid. The face steps below rely on this order.
    std::vector<std::string> keys;
    for (const auto& file : fixtures) {
        const QUrl url = urlOf(file);
        const std::string key = LibraryStore::key(url);
        keys.push_back(key);
        const KnownPhoto known = KnownPhoto::read(url);
        core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.known()[key] = known; });
        // A picture that could not be analysed gets no entry, so the later lookups allow for a
        // missing one.
        if (auto entry = SearchAnalysis::analyse(url, {})) index.store(key, std::move(*entry));
    }
    {
        auto entry = index.entry(keys[0]);
        const bool read = entry && entry->print && !entry->colours.empty();
        check(read, "search: a photo is read for content (" + (entry ? joined(topWords(*entry)) : "nothing") + ")");
    }

    core_calls::photosModel(model).open({urlOf(view)});
    co_await waitFor(30, [&model] { return core_calls::hasPhoto(model) && !core_calls::isLoading(model); });
    core_calls::searchModel(model).findSimilar(urlOf(view));
    // The search delivers its result later: the photo list is worth reading once the library
    // source has turned to the found kind. The source may be absent, so it is tested before its
    // kind is read.
    co_await waitFor(30, [&model] {
        return library_model_calls::librarySource(model) && library_model_calls::librarySource(model)->kind == LibrarySource::Kind::found;
    });
    auto names = [&model] {
        std::vector<std::string> out;
        for (const auto& p : core_calls::photos(model)) out.push_back(p.url.fileName().toStdString());
        return out;
    };
    {
        const auto shown = names();
        // Other groups copy the reference photo whole; once the indexer has read them, those
        // copies come before the brightened one, and rightly so.
        const FileRead viewBytes = readFile(view);
        const auto& photos = core_calls::photos(model);
        // Steps over byte-for-byte copies of the view. With view.jpg, copy.jpg, view-brighter.jpg
        // on show, it moves from 1 to 2 and finds the brighter one there; if the view can't be
        // read it stays at 1.
        std::size_t at = 1;
        while (at < photos.size() && at < shown.size() && shown[at] != "view-brighter.jpg" && viewBytes &&
               readFile(photos[at].url.toLocalFile().toStdString()) == viewBytes)
            ++at;
        check(!shown.empty() && shown[0] == "view.jpg" && at < shown.size() && shown[at] == "view-brighter.jpg",
              "search: Find Similar puts the near-copy first (" + joined(shown) + ")");
    }
    core_calls::searchModel(model).searchLibrary("grid");
    check(names() == std::vector<std::string>{"grid.jpg"}, "search: searching all photos finds by name too");

    // One face on each of two photos (two faces of one photo are two people).
    const auto facePrint = index.entry(keys[0]).value_or(SearchEntry{}).print;
    for (std::size_t k = 0; k < 2; ++k) {
        SearchEntry entry = index.entry(keys[k]).value_or(SearchEntry{});
        entry.faces = {{{0.4, 0.3, 0.1, 0.1}, facePrint, std::nullopt}};
        index.store(keys[k], std::move(entry));
    }
    // The faces were put straight into the index, so the groups on show are worked out again here
    // before one is looked up.
    library_model_calls::setFaceGroups(model, core_calls::searchModel(model).faceGroupsNow());
    // Named people group first: the group of the fake faces is the one holding the photo.
    auto ours = [&] {
        const auto& groups = library_model_calls::faceGroups(model);
        return std::find_if(groups.begin(), groups.end(), [&](const FaceGroup& g) {
            return std::any_of(g.faces.begin(), g.faces.end(), [&](const auto& f) { return f.first == keys[0]; });
        });
    };
    if (ours() != library_model_calls::faceGroups(model).end()) core_calls::searchModel(model).nameFaceGroup(*ours(), "Test Person");
    {
        // The name has to reach two places: the group on show and the people kept in the index.
        const auto people = index.people();
        const bool named = ours() != library_model_calls::faceGroups(model).end() && ours()->name == "Test Person" &&
                           std::any_of(people.begin(), people.end(), [](const Person& p) { return p.name == "Test Person"; });
        check(named, "people: faces that look alike are grouped and can be named");
    }
    core_calls::searchModel(model).searchLibrary("test person");
    {
        const auto shown = names();
        // Two photos are expected, the view and its brighter copy; the grid was given no face. The
        // search is in lower case, so it also shows that case doesn't matter.
        check(shown.size() == 2, "people: a named person is found by search (" + joined(shown) + ")");
    }

    {
        auto people = index.people();
        std::erase_if(people, [](const Person& p) { return p.name == "Test Person"; });
        index.setPeople(std::move(people));
    }
    // Undoes both entries made for each fixture. The index is changed under its lock, with the key
    // reported as changed and the index marked unsaved; the lock is let go before the catalogue is
    // committed.
    for (const auto& key : keys) {
        {
            std::lock_guard hold(index.lock);
            index.entries.erase(key);
            index.changed(key);
            index.unsaved = true;
        }
        core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.known().erase(key); });
    }
    library_model_calls::setFaceGroups(model, core_calls::searchModel(model).faceGroupsNow());

    if (remembered.empty()) co_return;
    core_calls::photosModel(model).open(remembered);
    // Waits for the full count, because the remembered index is a position in that list and is
    // checked against its size before use.
    co_await waitFor(30, [&model, n = remembered.size()] { return core_calls::photos(model).size() == n && !core_calls::isLoading(model); });
    if (rememberedIndex && *rememberedIndex >= 0 && *rememberedIndex < int(core_calls::photos(model).size())) {
        core_calls::photosModel(model).select(*rememberedIndex);
        co_await waitFor(30, [&model] { return core_calls::hasPhoto(model) && !core_calls::isLoading(model); });
    }
}

}  // namespace k58
