/*
 * Packs looks into one zip of XMP files for Lightroom's own import and installs the same packages
 * for Lightroom Classic. For several looks, the packages are made in parallel, then installed one
 * after another in the given order, then zipped. A ready package skips the making and goes
 * straight to install and zip. Both paths end in importZip, which settles the file names and the
 * folder.
 */
#include "looks/lightroom_cloud.h"

#include <mutex>
#include <set>
#include <system_error>

#include <QStandardPaths>
#include <QString>

#include "looks/lightroom_install.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/zip_folder.h"

namespace k58::Lightroom {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDash = " \u2013 ";

// QString lowers letters beyond ASCII too, which a byte-by-byte tolower would not do in UTF-8
// text.
std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

}  // namespace

fs::path importFolder() {
    if (isSupportRun()) return supportDirectory() / "Lightroom imports";
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt gives an empty path when it knows no such folder. The fallback is Downloads under HOME,
    // or under the current directory when HOME is unset or empty.
    if (!downloads.isEmpty()) return fs::path(downloads.toStdString());
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / "Downloads";
}

std::optional<fs::path> cloudApp() { return std::nullopt; }

std::string zipName(std::string_view name) { return safeName(name) + std::string(kDash) + "K-58 for Lightroom.zip"; }

std::vector<std::string> uniqueBaseNames(const std::vector<std::string>& names) {
    std::set<std::string> used;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        const std::string safe = safeName(name);
        std::string base = safe;
        // Names are compared in lower case but keep their own case in the result. If safeName
        // leaves them alone, "Sun", "sun", "Sun 2" become "Sun", "sun 2", "Sun 2 2", so no file
        // replaces another where case is ignored.
        for (int i = 2; used.count(lowered(base)); ++i) base = safe + " " + std::to_string(i);
        used.insert(lowered(base));
        out.push_back(std::move(base));
    }
    return out;
}

fs::path importZip(const std::vector<std::pair<Package, std::string>>& packages, std::string_view named) {
    std::vector<std::string> names;
    names.reserve(packages.size());
    for (const auto& p : packages) names.push_back(p.second);
    const std::vector<std::string> bases = uniqueBaseNames(names);
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(2 * packages.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
        // The bases are in the packages' order, so the index pairs them, and both files of a look
        // share one base.
        files.emplace_back(bases[i] + std::string(kDash) + "profile.xmp", packages[i].first.profile);
        files.emplace_back(bases[i] + std::string(kDash) + "preset.xmp", packages[i].first.preset);
    }
    const fs::path folder = importFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // is_directory runs only when creation gave no error, and it sets ec anew. An unset ec in the
    // message therefore means that the check itself answered no.
    if (ec || !fs::is_directory(folder, ec))
        throw QuillfernError("Couldn't make the folder " + folder.filename().string() + ": " +
                             (ec ? ec.message() : std::string("something else is there")) + ".");
    const fs::path zip = folder / zipName(named);
    if (!zipFiles(files, zip)) throw QuillfernError(zipFailedMessage);
    return zip;
}

// An empty group name counts as a group like the others.
std::string handoffGroup(const std::vector<Look>& looks) {
    std::set<std::string> groups;
    for (const Look& look : looks) groups.insert(look.lightroomGroup);
    return groups.size() == 1 ? *groups.begin() : std::string(mixedGroup);
}

std::optional<LightroomHandoff> handOffLooks(const std::vector<Look>& looks, const HandoffProgress& progress,
                                             std::stop_token stop) {
    if (looks.empty()) return std::nullopt;
    // The packages look by look in parallel (each table's slabs on one thread), then the
    // installs and the zip in the looks' order.
    const double steps = double(looks.size() + 1);
    // One slot per look, sized beforehand, lets each thread write its own element without a lock.
    std::vector<Package> made(looks.size());
    std::mutex reporting;
    std::size_t done = 0;
    parallelFor(looks.size(), [&](std::size_t i) {
        // After a stop the remaining looks return at once and leave empty packages, which is why
        // the stop is tested again before anything is installed.
        if (stop.stop_requested()) return;
        const Look& look = looks[i];
        const std::vector<float> empty;
        const std::vector<float>& cube = look.cube.values ? *look.cube.values : empty;
        made[i] = package(look.name, look.lightroomGroup, cube, look.cube.n, look.isMono, look.film, 1);
        // The lock covers the count and the call, so the fractions only rise, though names arrive
        // in the order of finishing. Three looks report 1/4, 2/4 and 3/4; the last step is the
        // zip's.
        const std::lock_guard guard(reporting);
        if (progress) progress(double(++done) / steps, look.name);
    });
    if (stop.stop_requested()) return std::nullopt;
    std::vector<std::pair<Package, std::string>> packages;
    packages.reserve(looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        try {
            install(made[i], looks[i].name);
        } catch (const QuillfernError& e) {
            // Lightroom Classic misses this one; the zip still carries it.
            logLine("Couldn't install \u201C" + looks[i].name + "\u201D for Lightroom Classic: " + e.message());
        }
        packages.emplace_back(std::move(made[i]), looks[i].name);
    }
    // The last point where a stop is heeded. Installs already done by then stay in place.
    if (stop.stop_requested()) return std::nullopt;
    LightroomHandoff handoff;
    handoff.title = allLooksTitle;
    handoff.group = handoffGroup(looks);
    handoff.zip = importZip(packages, allLooksTitle);
    handoff.count = int(looks.size());
    if (progress) progress(1.0, "Done");
    return handoff;
}

LightroomHandoff handOffPackage(const Package& package, std::string_view name) {
    // The install's error is not caught here, so a failure leaves no zip, unlike in handOffLooks.
    install(package, name);
    LightroomHandoff handoff;
    handoff.title = std::string(name);
    handoff.group = package.profileGroup;
    handoff.zip = importZip({{package, std::string(name)}}, name);
    handoff.count = 1;
    return handoff;
}

}  // namespace k58::Lightroom
