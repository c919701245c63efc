/*
 * Builds a pack of looks as one folder and, when asked, a zip beside it. The build checks that the
 * place may be taken, fills a hidden folder with the looks' files, the pictures and the texts, and
 * then swaps that folder into place; the zip is made last, from the finished folder. Looks are
 * written on several threads, which share the Tally and a locked counter, while the building
 * thread drives the Steps and so the progress callback. The swap must stay after the last file of
 * the pack, since it is what moves an earlier pack away.
 */
#include "packs/look_pack.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

#include "looks/capture_one_style.h"
#include "looks/cube_file.h"
#include "looks/lightroom_xmp.h"
#include "looks/pack_readme.h"
#include "looks/sold_look.h"
#include "packs/look_pack_steps.h"
#include "packs/video_lut.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/name_text.h"
#include "platform/parallel.h"
#include "platform/partial_output.h"
#include "platform/trash.h"
#include "platform/zip_folder.h"

namespace fs = std::filesystem;

namespace k58::LookPack {

namespace detail {

// Reports at once, without the time limit that within keeps to.
void Steps::step(const std::string& status) {
    counter_ += 1;
    status_ = status;
    report(counter_, status);
}

// Shows how far the current step has got, with part from 0 to 1. It is held under 1 so that a
// running step doesn't reach the value of the next: with a total of 10 and the counter at 3, a
// part of 0.5 shows 0.35.
void Steps::within(double part) {
    const auto now = std::chrono::steady_clock::now();
    // report sets lastTime_ for whole steps too, so a call just after a step is dropped as well.
    if (now - lastTime_ < std::chrono::milliseconds(250)) return;
    const double fraction = std::min((counter_ + std::clamp(part, 0.0, 0.999)) / total_, 0.99);
    if (fraction > lastShown_) report(counter_ + std::clamp(part, 0.0, 0.999), status_);
}

void Steps::report(double value, const std::string& status) {
    // The cap leaves 1.0 to done, so a total reckoned too low can't show a finished build early.
    // lastShown_ is the mark that within has to get past before it reports again.
    const double fraction = std::min(value / total_, 0.99);
    lastShown_ = std::max(lastShown_, fraction);
    lastTime_ = std::chrono::steady_clock::now();
    if (progress_) progress_(fraction, status);
}

void Steps::done() {
    if (progress_) progress_(1.0, "Done");
}

// Worker threads call this as well as the building thread, so the list is changed under the lock.
void Tally::problem(const std::string& sentence) {
    logLine(sentence);
    std::lock_guard guard(lock);
    problems.push_back(sentence);
}

// Turns a stop request into an exception, so that a stopped build unwinds in the same way as one
// that failed.
void checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw QuillfernError("The look pack was stopped.");
}

// A folder that is already there is no error: looks written at the same time ask for the same
// ones, such as "Capture One".
fs::path makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw QuillfernError("Couldn't make the folder \u201c" + folder.filename().string() + "\u201d: " +
                             (ec ? ec.message() : std::string("something else is there")) + ".");
    return folder;
}

// Runs work on a thread of its own and blocks until it ends, calling tick on the caller's thread
// about every 200 ms; this keeps progress callbacks on the thread that started the build. If work
// ends before the loop begins, tick isn't called at all, which is why callers tick once more
// afterwards.
void runReporting(const std::function<void()>& work, const std::function<void()>& tick) {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread would end the program, so it is carried over and
            // thrown again on the caller's thread after the join.
            failure = std::current_exception();
        }
        std::lock_guard guard(lock);
        finished = true;
        changed.notify_all();
    });
    {
        std::unique_lock guard(lock);
        while (!finished) {
            changed.wait_for(guard, std::chrono::milliseconds(200));
            // tick runs unlocked, so a slow progress callback doesn't keep the worker from marking
            // itself finished.
            guard.unlock();
            tick();
            guard.lock();
        }
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

using detail::Steps;
using detail::Tally;

// isOurPack rebuilds a folder's name with this function, so a change of its form would make packs
// built earlier count as foreign folders, which the build refuses to replace.
std::string folderName(const PackOptions& o) { return safeName(o.name) + " v" + o.version; }

bool isOurPack(const fs::path& folder) {
    std::error_code ec;
    // A link is turned down even when it leads to a pack, before anything is read through it.
    if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return false;
    auto text = readFile(folder / "Read me.txt", readLimit::record);
    if (!text) return false;
    const std::string first = text->substr(0, text->find('\n'));
    const std::string mark = " \u2014 version ";
    // The last mark counts, so a pack name may hold the mark itself: "A — version B — version 2"
    // splits into the name "A — version B" and the version "2". The rest of the line is taken as
    // the version, so nothing may follow it there.
    const std::size_t at = first.rfind(mark);
    if (at == std::string::npos) return false;
    PackOptions named;
    named.name = first.substr(0, at);
    named.version = first.substr(at + mark.size());
    // Ties the readme to the folder it lies in: a pack that was renamed by hand no longer matches
    // and is treated as someone's own folder.
    return folderName(named) == folder.filename().string();
}

namespace {

void writeText(const fs::path& file, const std::string& text, Tally& tally) {
    writeFileAtomically(file, text);
    tally.files += 1;
}

// Whether the pack's folder may be replaced: nothing is there, or an earlier build's pack;
// anything else stops the build.
void checkPlace(const fs::path& folder) {
    std::error_code ec;
    // exists follows links, so a link to nothing reads as missing; the second test finds it and
    // lets it count as something in the way.
    if (!fs::exists(folder, ec) && !fs::is_symlink(folder, ec)) return;
    if (!isOurPack(folder))
        throw QuillfernError("There's already a folder called \u201c" + shownName(folder.filename().string()) +
                             "\u201d in " + shownName(folder.parent_path().filename().string()) +
                             " that K-58 didn't make. Choose another folder, or rename or move that one.");
}

// The hidden folder a build of the pack is made in, beside where the pack goes:
// ".NAME.k58tmp-XXXXXXXX".
bool isBuildFolderOf(std::string_view entry, const std::string& name) {
    const std::string start = "." + name + ".k58tmp-";
    // The exact length and the hex digits keep the sweep to this pack's leftovers: for "Dusk v1",
    // ".Dusk v1.k58tmp-0a1b2c3d" matches, while ".Dusk v10.k58tmp-0a1b2c3d" and a name with a
    // longer tag don't.
    if (entry.size() != start.size() + 8 || entry.substr(0, start.size()) != start) return false;
    return std::all_of(entry.begin() + std::ptrdiff_t(start.size()), entry.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The whole new pack takes the place of the old one, which only now goes to the Trash.
std::optional<fs::path> swapInto(LockedPartial& built, const fs::path& folder) {
    checkPlace(folder);  // something else may have come meanwhile
    std::error_code ec;
    std::optional<fs::path> replaced;
    if (fs::exists(fs::symlink_status(folder, ec))) replaced = moveToTrash(folder);
    // RENAME_NOREPLACE makes the call fail instead of replacing something that came here after the
    // check. EINVAL is the answer where the file system doesn't know the flag, ENOSYS where the
    // kernel lacks the call; just for these two a plain rename is tried, after one more look that
    // the place is empty, because rename would silently replace a file or an empty folder.
    if (::renameat2(AT_FDCWD, built.path().c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0 &&
        !((errno == EINVAL || errno == ENOSYS) && !fs::exists(fs::symlink_status(folder, ec)) &&
          ::rename(built.path().c_str(), folder.c_str()) == 0))
        throw QuillfernError("Couldn't put the pack \u201c" + shownName(folder.filename().string()) +
                             "\u201d in place: " + std::strerror(errno) + ".");
    // The folder has its final name now, so built lets go of it. Until here a failure leaves it in
    // built's hands.
    built.release();
    return replaced;
}

// One look's files; `partDone` is called as its files, then its video LUTs, are started.
// Returns its Capture One fit when it has one.
std::optional<CaptureOneStyle::Fit> writeLookFiles(const Look& look, const Inputs& in, const Engine& engine,
                                                   const fs::path& folder, const std::function<void()>& partDone,
                                                   Tally& tally, std::stop_token stop) {
    const PackOptions& o = in.options;
    const std::string safe = safeName(look.name);
    std::optional<CaptureOneStyle::Fit> captureOne;
    partDone();
    // The Lightroom, .cube and Capture One files all start from this one 33-point cube; the video
    // LUTs further down start from soldEdit instead.
    const std::vector<float> sold = soldCube(look, 33);
    const bool mono = LookLibrary::isMono(sold);
    const bool matched = o.cameraMatched && !in.matches.empty();
    if (o.lightroom) {
        const fs::path lightroom = detail::makeFolder(folder / "Lightroom and Camera Raw");
        // Camera-matched versions go through here too, with their own base, name and group, so
        // each camera gets its own Profiles and Presets folders. Whether a look is mono is judged
        // once, on the unmatched cube, and holds for its matched versions.
        auto writePair = [&](const fs::path& base, const std::string& name, const std::string& group,
                             const std::vector<float>& cube) {
            const Lightroom::Package files = Lightroom::package(name, group, cube, 33, mono, look.film);
            detail::makeFolder(base / "Profiles");
            writeText(base / "Profiles" / (safeName(name) + ".xmp"), files.profile, tally);
            detail::makeFolder(base / "Presets");
            writeText(base / "Presets" / (safeName(name) + ".xmp"), files.preset, tally);
        };
        writePair(lightroom, look.name, o.name, sold);
        if (matched)
            for (const CameraMatch& m : in.matches)
                writePair(lightroom / "Camera matched" / safeName(m.camera), look.name + " \u2013 " + m.camera,
                          o.name + " \u2013 " + m.camera, m.prepend(sold, 33));
    }
    if (o.cube) {
        const fs::path luts = detail::makeFolder(folder / "LUTs (.cube)");
        LookLibrary::writeCube(sold, 33, look.name, luts / (safe + ".cube"));
        tally.files += 1;
        if (matched)
            for (const CameraMatch& m : in.matches) {
                const fs::path camera = detail::makeFolder(luts / "Camera matched" / safeName(m.camera));
                const std::string title = look.name + " \u2013 " + m.camera;
                LookLibrary::writeCube(m.prepend(sold, 33), 33, title, camera / (safeName(title) + ".cube"));
                tally.files += 1;
            }
    }
    if (o.captureOne) {
        const CaptureOneStyle::Fit fit = CaptureOneStyle::fit(sold, 33, mono);
        // Handed back because the readme is written from the fits and the report gives their
        // errors.
        captureOne = fit;
        const fs::path styles = detail::makeFolder(folder / "Capture One");
        writeText(styles / (safe + ".costyle"), CaptureOneStyle::xml(look.name, fit, look.film, mono), tally);
    }
    detail::checkStop(stop);
    // Called even when no video LUTs are wanted: the step total and the tick both reckon two parts
    // a look, and a part left out would shift the names shown for the looks after it.
    partDone();
    if (o.videoLog || o.dctl) {
        const EditSettings edit = soldEdit(look);
        if (o.videoLog) {
            const auto files = VideoLUT::write(edit, &look, look.name,
                                               {LogProfile::slog3, LogProfile::appleLog, LogProfile::vlog},
                                               VideoLUT::Format::cube, 33, engine,
                                               detail::makeFolder(folder / "Video LUTs (log footage)"), stop);
            tally.files += int(files.size());
        }
        if (o.dctl) {
            const auto files = VideoLUT::write(edit, &look, look.name, {LogProfile::none}, VideoLUT::Format::dctl, 33,
                                               engine, detail::makeFolder(folder / "DaVinci Resolve (DCTL)"), stop);
            tally.files += int(files.size());
        }
    }
    // A stop during the LUTs must end in the exception and not in a return that looks like a
    // finished look.
    detail::checkStop(stop);
    return captureOne;
}

// Every look's files, several looks at a time (no two share a file); the steps are shown in
// the looks' order as the parts end, whichever look they belong to. The Capture One fits
// are kept by name in the looks' order, a later look of a name over an earlier one.
void writeEveryLooksFiles(const Inputs& in, const Engine& engine, const fs::path& folder, Steps& steps, Tally& tally,
                          std::map<std::string, CaptureOneStyle::Fit>& captureOne, std::stop_token stop) {
    const std::size_t count = in.looks.size();
    std::vector<std::optional<CaptureOneStyle::Fit>> fits(count);
    std::mutex lock;
    std::size_t started = 0, shown = 0;  // parts: two a look
    auto tick = [&] {
        std::lock_guard guard(lock);
        // Parts are counted, not told apart. With started at 3, the steps shown are the first
        // look's files, its video LUTs, then the second look's files.
        for (; shown < started; ++shown) {
            const Look& look = in.looks[shown / 2];
            steps.step((shown % 2 == 0 ? "Writing \u201c" : "Video LUTs for \u201c") + shownName(look.name) + "\u201d");
        }
    };
    const std::function<void()> partDone = [&] {
        std::lock_guard guard(lock);
        ++started;
    };
    detail::runReporting(
        [&] {
            parallelFor(count, [&](std::size_t k) {
                detail::checkStop(stop);
                // Each look fills its own slot, so fits needs no lock; the slots are read after
                // the threads are done.
                fits[k] = writeLookFiles(in.looks[k], in, engine, folder, partDone, tally, stop);
            });
        },
        tick);
    // Catches up with parts started since the last tick, so that both steps of each look are
    // counted before the pictures begin.
    tick();
    for (std::size_t k = 0; k < count; ++k)
        if (fits[k]) captureOne[in.looks[k].name] = *fits[k];
}

}  // namespace

Report build(const Inputs& in, const Engine& engine, const fs::path& destination, const Progress& progress,
             std::stop_token stop) {
    const PackOptions& o = in.options;
    std::error_code ec;
    if (!fs::is_directory(destination, ec))
        throw QuillfernError("The folder \u201c" + destination.filename().string() + "\u201d isn't there.");
    Report report;
    report.folder = destination / folderName(o);
    // Two steps a look for its files, one a sample and one a look for the pictures, and two for
    // the texts and the zip: 10 looks and 3 samples with previews make 20 + 13 + 2 = 35.
    const double total = 2.0 * double(in.looks.size()) +
                         ((o.previews || o.promo) ? double(in.samples.size() + in.looks.size()) : 0.0) + 2;
    Steps steps(total, progress);
    Tally tally;

    detail::checkStop(stop);
    checkPlace(report.folder);
    // Built whole in a hidden folder beside it, so that the old pack stays as it is until the
    // new one is complete (a build that fails, is stopped or killed leaves it untouched).
    // What killed builds of this pack left there goes first.
    const std::string name = report.folder.filename().string();
    sweepStalePartials(destination, LockedPartial::Kind::folder,
                       [&](std::string_view entry) { return isBuildFolderOf(entry, name); });
    std::optional<LockedPartial> built;
    try {
        // A system_error from making the folder is turned into a QuillfernError, the type this
        // build reports its failures with. The optional lets the object be made inside the try and
        // still live until the build returns.
        built.emplace(destination, LockedPartial::Kind::folder,
                      [&](std::string_view tag) { return "." + name + ".k58tmp-" + std::string(tag); });
    } catch (const std::system_error& e) {
        throw QuillfernError("Couldn't make the folder \u201c" + shownName(name) + "\u201d: " + e.code().message() +
                             ".");
    }
    const fs::path work = built->path();
    // Empty when the option is off, so the readme doesn't speak of matches that are in the inputs
    // but not in the pack.
    const std::vector<CameraMatch> shipped = o.cameraMatched ? in.matches : std::vector<CameraMatch>{};

    std::map<std::string, CaptureOneStyle::Fit> styles;
    writeEveryLooksFiles(in, engine, work, steps, tally, styles, stop);
    for (const auto& [name, fit] : styles) report.captureOneError[name] = fit.error;

    // The cover is drawn in this phase too, so a pack without samples has none.
    if ((o.previews || o.promo || o.sliderVideo) && !in.samples.empty())
        detail::makePictures({in, engine, work, steps, tally, stop});
    detail::checkStop(stop);

    steps.step("Readme and licence");
    writeText(work / "Read me.txt", readme(in.looks, o, styles, shipped), tally);
    writeText(work / "Licence.txt", o.licenceText(o.author), tally);
    // The last stop check before the earlier pack is moved to the Trash.
    detail::checkStop(stop);
    report.replaced = swapInto(*built, report.folder);

    if (o.zip) {
        detail::checkStop(stop);
        steps.step("Zipping");
        const fs::path zip = destination / (report.folder.filename().string() + ".zip");
        try {
            // An older zip of this name goes to the Trash rather than away for good, once the
            // new one is whole.
            report.zip = zipFolder(
                report.folder, [&](double done) { steps.within(done); },
                [&] {
                    // A folder that happens to have the zip's name is not moved; a link is moved
                    // as a link, whatever it points to.
                    if (fs::is_regular_file(fs::symlink_status(zip, ec)) || fs::is_symlink(zip, ec)) moveToTrash(zip);
                });
        } catch (const QuillfernError& e) {
            // The pack folder is already in place by now, so a failed zip becomes a sentence in
            // the report and the build still ends normally.
            tally.problem("The zip of \u201c" + report.folder.filename().string() + "\u201d couldn't be made: " +
                          e.message());
        }
    }
    // Copied after the zip, so that its problem is in the list. The count covers the pack folder
    // and leaves the zip out.
    report.files = tally.files;
    report.problems = tally.problems;
    steps.done();
    return report;
}

std::string madeMessage(const PackOptions& o, const Report& r) {
    std::string text = "Made \u201c" + shownName(o.name) + "\u201d: " + std::to_string(r.files) + " files";
    // Problem sentences bring their own full stop, so none is added. A single one is shown whole;
    // for several, their number is enough here because Tally::problem has logged each.
    if (r.problems.size() == 1) text += ". " + r.problems.front();
    else if (!r.problems.empty()) text += ". " + std::to_string(r.problems.size()) + " things it should hold are missing: see the log.";
    return text;
}

}  // namespace k58::LookPack
