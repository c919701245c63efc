#include "automation/automation.h"

#include "colour/colour_sources.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "edit/prefs.h"
#include "export/export_queue.h"
#include "export/metadata_template.h"
#include "library/catalogue_store.h"
#include "export/name_template.h"
#include "library/photo_library.h"
#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/video.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace k58::Automation {

namespace fs = std::filesystem;

namespace {

const char* const valueFlags[] = {"--apply-look", "--strength", "--export", "--out"};

bool isValueFlag(const std::string& arg) {
    return std::find(std::begin(valueFlags), std::end(valueFlags), arg) != std::end(valueFlags);
}

std::optional<std::string> valueOf(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    return std::nullopt;
}

// The whole text a decimal floating-point number ("80", "62.5", "1e2").
std::optional<double> parseStrength(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

QUrl fileURL(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

bool existingFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::optional<Look> findLook(const std::string& text, const std::vector<Look>& looks) {
    for (const Look& l : looks)
        if (l.id == text) return l;
    const QString wanted = q(text);
    for (const Look& l : looks)
        if (q(l.name).compare(wanted, Qt::CaseInsensitive) == 0) return l;
    for (const Look& l : looks)
        if (q(l.name).contains(wanted, Qt::CaseInsensitive)) return l;
    return std::nullopt;
}

int applyLook(const Look& look, const std::vector<fs::path>& files, std::optional<double> strength) {
    if (strength) strength = std::clamp(*strength, 0.0, 150.0);
    int taken = 0;
    for (const fs::path& file : files) {
        if (!existingFile(file) || !PhotoLibrary::isPhoto(file)) continue;
        const QUrl url = fileURL(file);
        EditSettings edit = EditStore::load(url).value_or(EditSettings());
        edit.lookID = look.id;
        if (strength) edit.strength = *strength;
        EditStore::save(edit, url);
        ++taken;
    }
    return taken;
}

std::vector<fs::path> exportPhotos(const std::vector<fs::path>& files, const ExportPreset& preset,
                                   const std::optional<fs::path>& folder, const LookById& looks,
                                   const Engine& engine) {
    std::vector<fs::path> written;
    const CatalogueStore catalogue;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i];
        if (!existingFile(file) || !PhotoLibrary::isPhoto(file) || Video::isVideo(file)) continue;
        const QUrl url = fileURL(file);
        const EditSettings edit = EditStore::load(url).value_or(EditSettings());
        std::optional<Look> look;
        if (edit.lookID && looks) look = looks(*edit.lookID);
        // What the window's exports carry: the catalogue's keywords and caption, the details.
        const std::optional<ExportMetadata> metadata = exportMetadataFor(Prefs::shared(), catalogue, url);
        for (const ExportOutput& output : preset.outputs) {
            const fs::path into = outputFolder(folder.value_or(file.parent_path() / "Exports"), output.subfolder);
            std::error_code ec;
            fs::create_directories(into, ec);  // a failure fails the export below
            const std::string name = exportBaseName(
                NameTemplate::make(output.naming, url, int(i), look ? std::optional(look->name) : std::nullopt, 0,
                                   std::nullopt),
                url);
            const fs::path dest = uniqueDestination(into / (name + "." + ext(output.options.format)));
            try {
                const Watermark* watermark = output.watermark.enabled ? &output.watermark : nullptr;
                if (engine.exportPhoto(url, edit, look ? &*look : nullptr, output.options, dest, std::nullopt, 0,
                                       watermark, metadata ? &*metadata : nullptr))
                    written.push_back(dest);
            } catch (const std::exception&) {
                // This output of this photo is left out; the others go on.
            }
        }
    }
    return written;
}

std::vector<fs::path> batchPaths(const std::vector<std::string>& args) {
    std::vector<fs::path> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isValueFlag(args[i])) {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) == 0) continue;
        std::error_code ec;
        fs::path p = fs::absolute(args[i], ec);
        if (ec) p = args[i];
        if (fs::is_directory(p, ec)) {
            for (const PhotoItem& item : PhotoLibrary::photos(p)) paths.emplace_back(item.url.toLocalFile().toStdString());
        } else {
            paths.push_back(p);
        }
    }
    return paths;
}

bool batchAsked(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--apply-look") return i + 1 < args.size();
    return false;
}

std::vector<Look> libraryLooks() {
    std::vector<Look> looks;
    try {
        for (auto& entry : LookLibrary::catalogue()) looks.push_back(std::move(entry.look));
    } catch (const QuillfernError&) {
        looks.clear();
    }
    return looks;
}

LookById libraryLookById() {
    struct Cache {
        std::mutex lock;
        std::optional<std::vector<LookLibrary::LookEntry>> entries;
        std::map<std::string, std::optional<Look>> read;
    };
    auto cache = std::make_shared<Cache>();
    return [cache](const std::string& id) -> std::optional<Look> {
        std::lock_guard guard(cache->lock);
        if (auto it = cache->read.find(id); it != cache->read.end()) return it->second;
        std::optional<Look> found;
        try {
            if (!cache->entries) cache->entries = LookLibrary::catalogue();
            for (const auto& entry : *cache->entries)
                if (entry.look.id == id) {
                    found = LookLibrary::withCube(entry);
                    break;
                }
        } catch (const QuillfernError&) {
            found.reset();
        }
        return cache->read.emplace(id, found).first->second;
    };
}

int runBatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const std::vector<fs::path> paths = batchPaths(args);
    const std::string name = valueOf(args, "--apply-look").value_or("");
    const std::optional<Look> look = findLook(name, libraryLooks());
    if (!look) {
        std::fprintf(err, "K-58: no look called \u201c%s\u201d\n", name.c_str());
        return 1;
    }
    std::optional<double> strength;
    if (auto text = valueOf(args, "--strength")) strength = parseStrength(*text);
    const int count = applyLook(*look, paths, strength);
    std::fprintf(out, "Applied \u201c%s\u201d to %d photo%s\n", look->name.c_str(), count, count == 1 ? "" : "s");
    std::fflush(out);

    if (auto presetName = valueOf(args, "--export")) {
        const std::vector<ExportPreset> presets = ExportPresetStore::all();
        const ExportPreset* preset = findPreset(presets, *presetName, true);
        if (!preset) {
            std::fprintf(err, "K-58: no export preset called \u201c%s\u201d\n", presetName->c_str());
            return 1;
        }
        // Watermark text is drawn with Qt's fonts, which need a GUI application; without a
        // screen it runs on the offscreen platform.
        std::unique_ptr<QGuiApplication> textDrawing;
        const bool watermarked = std::any_of(preset->outputs.begin(), preset->outputs.end(),
                                             [](const ExportOutput& o) { return o.watermark.enabled; });
        if (watermarked && !QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "k58";
            static char* argv[] = {name, nullptr};
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            textDrawing = std::make_unique<QGuiApplication>(argc, argv);
        }
        std::optional<fs::path> folder;
        if (auto o = valueOf(args, "--out")) {
            std::error_code ec;
            folder = fs::absolute(*o, ec);
        }
        const LookById looks = libraryLookById();
        ColourSources sources;
        sources.look = looks;
        Engine engine(std::move(sources));
        for (const fs::path& file : exportPhotos(paths, *preset, folder, looks, engine)) {
            std::fprintf(out, "%s\n", file.string().c_str());
            std::fflush(out);
        }
    }
    return 0;
}

}  // namespace k58::Automation
