#include "looks/lightroom_import_job.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include <QString>
#include <QStringDecoder>

#include "edit/edit_settings.h"
#include "edit/look_recipe.h"
#include "looks/lightroom_import.h"
#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/parallel.h"

namespace k58 {

namespace fs = std::filesystem;

namespace {

bool isXmp(const fs::path& path) {
    const std::string ext = QString::fromStdString(path.extension().string()).toLower().toStdString();
    return ext == ".xmp";
}

std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<fs::path> LightroomImportJob::files(std::stop_token stop) const {
    std::vector<fs::path> out;
    for (const fs::path& input : inputs) {
        if (stop.stop_requested()) break;
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            std::vector<fs::path> found;
            const auto options = fs::directory_options::skip_permission_denied;
            for (auto it = fs::recursive_directory_iterator(input, options, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (stop.stop_requested()) break;
                std::error_code kind;
                if (isXmp(it->path()) && !it->is_directory(kind)) found.push_back(it->path());
            }
            std::sort(found.begin(), found.end());
            out.insert(out.end(), found.begin(), found.end());
        } else if (isXmp(input)) {
            out.push_back(input);
        }
    }
    return out;
}

std::optional<std::string> LightroomImportJob::readText(const fs::path& file) {
    const FileRead read = readFile(file, maxFileBytes);
    if (!read) return std::nullopt;
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(QByteArrayView(read->data(), qsizetype(read->size())));
    if (!utf8.hasError()) return *read;
    return QString::fromLatin1(read->data(), qsizetype(read->size())).toStdString();
}

LightroomImportResult LightroomImportJob::run(const std::function<void(int, int)>& progress, std::stop_token stop) const {
    LightroomImportResult result;
    const std::vector<fs::path> found = files(stop);
    // Reading, then the looks, then the presets: three steps for each file.
    const int total = int(found.size()) * 3;
    std::mutex reporting;
    int done = 0;
    auto step = [&] {
        const std::lock_guard guard(reporting);
        ++done;
        if (progress) progress(done, total);
    };

    // Reading and parsing, and baking the cube of every table, file by file in parallel (each
    // bake on its own thread); saving and linking after, in the files' order.
    struct Read {
        std::string fileName;
        std::optional<LightroomImport::Parsed> parsed;  // none: the file could not be read
        std::optional<std::vector<float>> cube;
        std::string cubeError;
    };
    std::vector<Read> read(found.size());
    parallelFor(found.size(), [&](std::size_t i) {
        if (stop.stop_requested()) return;
        Read& r = read[i];
        r.fileName = found[i].filename().string();
        if (auto text = readText(found[i])) {
            r.parsed = LightroomImport::parse(*text, r.fileName);
            if (r.parsed->table) {
                try {
                    r.cube = LightroomImport::cube(*r.parsed->table, 1);
                } catch (const QuillfernError& e) {
                    r.cubeError = e.message();
                }
            }
        }
        step();
    });
    if (stop.stop_requested()) {
        result.stopped = true;
        return result;
    }
    for (const Read& r : read)
        if (!r.parsed) result.skipped.push_back(r.fileName);

    // Looks from tables: a preset of a name already made into a look here is passed over;
    // two profiles of one name make two looks.
    std::map<std::string, Look> byName;
    for (const Read& r : read) {
        if (stop.stop_requested()) {
            result.stopped = true;
            return result;
        }
        if (r.parsed && r.parsed->table) {
            const LightroomImport::Parsed& p = *r.parsed;
            if (!r.cube) {
                result.skipped.push_back(r.fileName + " (" + r.cubeError + ")");
            } else if (p.isProfile || !byName.count(p.name)) {
                try {
                    const Look look = LookLibrary::save(p.name, "Imported from Lightroom (" + r.fileName + ").", *r.cube,
                                                        LightroomImport::cubeSize, std::nullopt, r.fileName,
                                                        ColourCube(LightroomImport::cubeSize, *r.cube), LookRecipe(),
                                                        std::nullopt, "Updated", std::nullopt);
                    result.looks.push_back(look);
                    byName.insert_or_assign(p.name, look);
                } catch (const QuillfernError& e) {
                    result.skipped.push_back(r.fileName + " (" + e.message() + ")");
                }
            }
        }
        step();
    }

    for (const Read& r : read) {
        if (stop.stop_requested()) {
            result.stopped = true;
            return result;
        }
        if (r.parsed && !r.parsed->isProfile) {
            const LightroomImport::Parsed& p = *r.parsed;
            auto [edit, groups] = LightroomImport::settings(p);
            if (const auto it = byName.find(p.name); it != byName.end()) {
                edit.lookID = it->second.id;
                groups.insert(EditGroup::look);
            }
            if (!groups.empty()) {
                EditPreset preset;
                preset.name = p.name;
                preset.groups = std::move(groups);
                // The writer repairs any value that is not a finite number.
                preset.settingsJSON = edit.json(true);
                result.presets.push_back(std::move(preset));
            }
        }
        step();
    }
    return result;
}

std::string LightroomImportJob::toast(int looks, int presets, std::size_t skipped, bool presetsSaved) {
    std::string text = "Imported " + plural(looks, "look") + " and " + plural(presetsSaved ? presets : 0, "preset");
    if (skipped > 0) text += "; couldn't read " + std::to_string(skipped);
    if (!presetsSaved && presets > 0) text += "; couldn't save the presets";
    return text;
}

}  // namespace k58
