#include "looks/lightroom_import_job.h"

#include <algorithm>
#include <future>
#include <map>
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

std::optional<std::string> LightroomImportJob::readText(const fs::path& file, std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<std::string> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    FileRead read = readFile(file, maxFileBytes);
    if (!read) return refuse(read.refused() ? read.reason : "it isn't there");
    const std::string& bytes = *read;
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return refuse("it is empty");
    if (bytes.find('\0') != std::string::npos) {
        const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
        const bool utf16 = (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                           (at(0) == '<' && at(1) == 0) || (at(0) == 0 && at(1) == '<');
        return refuse(utf16 ? "it is UTF-16 text, not UTF-8" : "it isn't text");
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return std::move(*read);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toStdString();
}

std::string LightroomImportJob::freeName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.count(name)) return name;
    for (int i = 1;; ++i) {
        const std::string candidate = name + " (Lightroom" + (i == 1 ? std::string() : " " + std::to_string(i)) + ")";
        if (!taken.count(candidate)) return candidate;
    }
}

LightroomImportResult LightroomImportJob::run(const std::function<void(int, int)>& progress, std::stop_token stop) const {
    LightroomImportResult result;
    const std::vector<fs::path> found = files(stop);
    // Reading, then the look, then the preset: three steps for each file.
    const int total = int(found.size()) * 3;
    int done = 0;
    auto step = [&](int steps = 1) {
        for (int i = 0; i < steps; ++i)
            if (progress) progress(++done, total);
    };

    // What a file that is not a look profile leaves for the presets: its edit, and the look
    // its own table made.
    struct Pending {
        std::size_t index;  // the file's place in the walk
        std::string name;
        EditSettings edit;
        std::set<EditGroup> groups;
        std::optional<std::size_t> ownLook;
        bool reported = false;  // already in `skipped`
        std::string lookName, lookUUID;  // the profile it applies by reference
    };
    std::vector<Pending> pending;
    // What was not imported, by the file's place in the walk, so the list keeps the files' order.
    std::vector<std::pair<std::size_t, std::string>> skipped;
    auto finish = [&](bool stopped) {
        std::stable_sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [index, entry] : skipped) result.skipped.push_back(std::move(entry));
        result.stopped = stopped;
        return std::move(result);
    };
    std::map<std::string, std::vector<std::size_t>> looksByName;  // parsed name → looks made, in order
    // The looks made from profiles, by the profile's UUID (upper case) and by its name.
    std::map<std::string, std::size_t> profilesByUUID, profilesByName;
    std::map<std::string, std::string> profileUUIDs;  // profile name → its UUID, "" when none
    std::set<std::string> taken(takenNames.begin(), takenNames.end());

    // A few files at a time: read, parsed (their tables inflated and checked) and baked side by
    // side, the next few while these are saved as looks in order; each batch is let go before
    // the one after the next is read.
    struct Read {
        std::string unread;  // why the file gave no text
        std::optional<LightroomImport::Parsed> parsed;
        std::optional<std::vector<float>> cube;
        std::string cubeError;
    };
    auto readBatch = [&](std::size_t start) {
        std::vector<Read> batch(std::min(readAtOnce, found.size() - start));
        parallelFor(batch.size(), [&](std::size_t i) {
            if (stop.stop_requested()) return;
            const fs::path& file = found[start + i];
            Read& r = batch[i];
            if (auto text = readText(file, &r.unread)) r.parsed = LightroomImport::parse(*text, file.filename().string());
            if (r.parsed && r.parsed->table) {
                try {
                    r.cube = LightroomImport::cube(*r.parsed->table, 1);
                } catch (const QuillfernError& e) {
                    r.cubeError = e.message();
                }
                r.parsed->table.reset();
            }
        });
        return batch;
    };
    std::future<std::vector<Read>> next;
    if (!found.empty()) next = std::async(std::launch::async, readBatch, 0);
    for (std::size_t start = 0; start < found.size(); start += readAtOnce) {
        std::vector<Read> batch = next.get();
        if (start + readAtOnce < found.size() && !stop.stop_requested())
            next = std::async(std::launch::async, readBatch, start + readAtOnce);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (stop.stop_requested()) return finish(true);
            const std::size_t index = start + i;
            const std::string fileName = found[index].filename().string();
            auto skip = [&](const std::string& reason) { skipped.emplace_back(index, fileName + " (" + reason + ")"); };
            Read r = std::move(batch[i]);
            step();
            if (!r.parsed || !r.parsed->isXmp) {
                skip(r.parsed ? r.parsed->fault : r.unread);
                step(2);
                continue;
            }
            LightroomImport::Parsed& p = *r.parsed;
            bool reported = false;
            std::optional<std::size_t> ownLook;
            // Looks from tables: a preset of a name already made into a look here is passed
            // over; two profiles of one name make two looks.
            const bool table = r.cube || !r.cubeError.empty();
            if (!r.cubeError.empty()) {
                skip(r.cubeError);
                reported = true;
            } else if (r.cube && (p.isProfile || !looksByName.count(p.name))) {
                try {
                    const std::string name = freeName(p.name, taken);
                    const Look look = LookLibrary::save(name, "Imported from Lightroom (" + fileName + ").", *r.cube,
                                                        LightroomImport::cubeSize, std::nullopt, fileName,
                                                        ColourCube(LightroomImport::cubeSize, *r.cube), LookRecipe(),
                                                        std::nullopt, "Updated", std::nullopt);
                    taken.insert(name);
                    ownLook = result.looks.size();
                    looksByName[p.name].push_back(result.looks.size());
                    if (p.isProfile) {
                        if (!p.uuid.empty()) profilesByUUID.try_emplace(p.uuid, result.looks.size());
                        if (profilesByName.try_emplace(p.name, result.looks.size()).second) profileUUIDs[p.name] = p.uuid;
                    }
                    result.looks.push_back(look);
                } catch (const QuillfernError& e) {
                    skip(e.message());
                    reported = true;
                }
            } else if (!table && !p.fault.empty()) {
                skip(p.fault);
                reported = true;
            }
            r.cube.reset();
            step();
            if (p.isProfile) {
                step();
                continue;
            }
            auto [edit, groups] = LightroomImport::settings(p);
            pending.push_back({index, p.name, std::move(edit), std::move(groups), ownLook, reported, p.lookName, p.lookUUID});
        }
    }

    // The presets, each linked to the look its own table made, else to a look of its name made
    // here: the first such preset of a name to the first such look, the second to the second
    // (a profile and its preset are read in the same order), the rest to the last; else to the
    // look made from the profile it applies.
    std::map<std::string, std::size_t> paired;
    for (Pending& item : pending) {
        if (stop.stop_requested()) return finish(true);
        std::optional<std::size_t> look = item.ownLook;
        if (const auto it = looksByName.find(item.name); !look && it != looksByName.end())
            look = it->second[std::min(paired[item.name]++, it->second.size() - 1)];
        // Else the profile its crs:Look applies, made here: by its UUID, or by its name where
        // the two do not both have a UUID that differs.
        if (const auto it = profilesByUUID.find(item.lookUUID); !look && !item.lookUUID.empty() && it != profilesByUUID.end())
            look = it->second;
        if (const auto it = profilesByName.find(item.lookName); !look && !item.lookName.empty() && it != profilesByName.end())
            if (item.lookUUID.empty() || profileUUIDs[item.lookName].empty()) look = it->second;
        if (look) {
            item.edit.lookID = result.looks[*look].id;
            item.groups.insert(EditGroup::look);
        }
        if (!item.groups.empty()) {
            EditPreset preset;
            preset.name = item.name;
            preset.groups = std::move(item.groups);
            // The writer repairs any value that is not a finite number.
            preset.settingsJSON = item.edit.json(true);
            result.presets.push_back(std::move(preset));
        } else if (!item.reported) {
            skipped.emplace_back(item.index, found[item.index].filename().string() + " (it holds no setting K-58 reads)");
        }
        step();
    }
    return finish(false);
}

std::string LightroomImportJob::toast(int looks, int presets, std::size_t skipped, bool presetsSaved) {
    std::string text = "Imported " + plural(looks, "look") + " and " + plural(presetsSaved ? presets : 0, "preset");
    if (skipped > 0) text += "; couldn't read " + std::to_string(skipped);
    if (!presetsSaved && presets > 0) text += "; couldn't save the presets";
    return text;
}

std::string LightroomImportJob::toast(int looks, int presets, const std::vector<std::string>& skipped, bool presetsSaved) {
    std::string text = toast(looks, presets, skipped.size(), presetsSaved);
    if (skipped.empty()) return text;
    std::string named = ": " + skipped.front();
    if (skipped.size() > 1) named += " and " + std::to_string(skipped.size() - 1) + " more";
    const std::string counted = "; couldn't read " + std::to_string(skipped.size());
    return text.insert(text.find(counted) + counted.size(), named);
}

}  // namespace k58
