// "--lr-decode-test FOLDER", "--lightroom LOOK FOLDER" and "--install-lightroom-plugin": the
// Lightroom interchange from the command line.
#include "app/cli.h"
#include "app/library_looks.h"
#include "app/lightroom_modes.h"
#include "app/mode_bodies.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_import_job.h"
#include "looks/lightroom_install.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "platform/files.h"
#include "platform/name_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include <QString>

namespace k58::cli {

namespace fs = std::filesystem;

std::string lrDecodeReport(const fs::path& folder) {
    int matching = 0, notMatching = 0, withoutTable = 0;
    std::map<std::string, int> spaces;
    std::error_code ec;
    std::vector<fs::path> files;
    // Folders that refuse access are passed over. Any other error ends the walk without throwing,
    // and the files found up to then are still counted.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".xmp") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // A file that readFile does not return, or whose text is not UTF-8, goes into none of the
        // three counts, so they need not add up to the number of .xmp files.
        const FileRead read = readFile(file, LightroomImportJob::maxFileBytes);
        if (!read || !isValidUtf8(*read)) continue;
        const std::string& text = *read;
        // RGBTable holds only a name, and the table's text sits in the attribute built from it:
        // RGBTable AB leads to Table_AB. Each step runs only if the one before gave a value, so
        // once packed is set, name is set too.
        const auto name = LightroomImport::attribute("RGBTable", text);
        const auto tableText = name ? LightroomImport::attribute("Table_" + *name, text) : std::nullopt;
        const auto packed = tableText ? LightroomImport::decodeTable(*tableText) : std::nullopt;
        if (!packed) {
            ++withoutTable;
            continue;
        }
        // A table's name is the MD5 of its packed bytes in hex. The name is put in upper case
        // first, so the letter case used in the file does not decide the match.
        if (Lightroom::md5Hex(*packed) != QString::fromStdString(*name).toUpper().toStdString()) {
            ++notMatching;
            continue;
        }
        const auto table = LightroomImport::unpack(*packed);
        // Bytes that match their name but do not unpack count as not matching.
        if (!table) {
            ++notMatching;
            continue;
        }
        ++matching;
        // The key is text, so the map lists the spaces in text order: 10/1 comes before 2/1.
        ++spaces[std::to_string(table->primaries) + "/" + std::to_string(table->gamma)];
    }
    // The counts by space as a dictionary prints: ["1/3": 2], or [:] when empty.
    std::string dictionary = "[";
    for (const auto& [key, count] : spaces) {
        // A length above 1 means an entry already follows the opening bracket.
        if (dictionary.size() > 1) dictionary += ", ";
        dictionary += "\"" + key + "\": " + std::to_string(count);
    }
    dictionary += spaces.empty() ? ":]" : "]";
    return "decoded " + std::to_string(matching) + " tables matching their fingerprints, " + std::to_string(notMatching) +
           " not, " + std::to_string(withoutTable) + " without a table; spaces (primaries/gamma): " + dictionary;
}

void lrDecodeTestMode(int index) {
    const std::string line = lrDecodeReport(absolutePath(arguments()[std::size_t(index) + 1]));
    std::puts(line.c_str());
}

void lightroomMode(int index) {
    const std::string id = arguments()[std::size_t(index) + 1];
    const fs::path folder = absolutePath(arguments()[std::size_t(index) + 2]);
    // The library's list is read here, and an error from it leaves this mode uncaught.
    RunLooks looks;
    const std::optional<Look> look = looks.look(id);
    // A look without cube values gets the same message as an unknown id; the calls below
    // dereference those values.
    if (!look || !look->cube.values) fail("no such look");
    // The look's own film settings, as the hand-off writes them (none: no grain or vignette).
    const Lightroom::Package package =
        Lightroom::package(look->name, look->lightroomGroup, *look->cube.values, look->cube.n, look->isMono, look->film);
    const fs::path written = Lightroom::exportFolder(package, look->name, *look->cube.values, look->cube.n, folder);
    std::puts(("wrote " + written.string()).c_str());
}

void installLightroomPluginMode() {
    const fs::path installed = Lightroom::installClassicPlugin();
    std::puts(("installed " + installed.string()).c_str());
}

}  // namespace k58::cli
