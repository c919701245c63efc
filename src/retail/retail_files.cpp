/*
 * Turns a preset and a photo's shot into a file name stem, and puts a finished picture on disk
 * under a name nobody else holds. The stem is joined to the folder as given, so it must already be
 * one path component when it reaches freeName or writeNew. writeNew picks a target, has write
 * encode to a hidden file beside it, then hard-links that file to the target, asking freeName
 * again whenever the name is found taken.
 */
#include "retail/retail_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "platform/uuid.h"

namespace k58::Retail {

namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a value that contains its own token is not
// expanded again. An empty `from` would match at every position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string twoDigits(int n) {
    char buf[16];
    // Two digits are a minimum: 7 gives "07", 123 stays "123".
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

}  // namespace

std::string fileName(const RetailerSpec& spec, const fs::path& photo, const std::optional<ShotNames>& shot, int n) {
    std::string t = spec.naming.empty() ? std::string("{name}") : spec.naming;
    const std::string name = photo.stem().string();
    replaceAll(t, "{name}", name);
    replaceAll(t, "{sku}", shot ? shot->sku : name);
    // An empty value leaves its separators behind: "{sku}_{colourway}_{angle}" without a shot, for
    // IMG.jpg as number 3, becomes "IMG__03", which the collapsing below turns into "IMG_03".
    replaceAll(t, "{colourway}", shot ? shot->colourway : std::string());
    replaceAll(t, "{angle}", shot ? shot->angle : twoDigits(n));
    replaceAll(t, "{n}", twoDigits(n));
    replaceAll(t, "{spec}", spec.name);
    while (t.find("__") != std::string::npos) replaceAll(t, "__", "_");
    const auto trimmed = [](char c) { return c == '_' || c == '-' || c == ' '; };
    std::size_t a = 0, b = t.size();
    while (a < b && trimmed(t[a])) ++a;
    while (b > a && trimmed(t[b - 1])) --b;
    t = t.substr(a, b - a);
    // strchr also finds the terminating zero of its list, hence the separate test for '\0'. Coming
    // after the trim, a "-" made here stays even at an end: "a?" becomes "a-".
    for (char& c : t)
        if (std::strchr("/:\\?%*|\"<>", c) && c != '\0') c = '-';
    return t;
}

std::string safeComponent(const std::string& text, const std::string& fallback) {
    return safeFileComponent(text, fallback);
}

std::string specFolderName(const RetailerSpec& spec) {
    std::string name = spec.name;
    for (char& c : name)
        if (c == '/' || c == ':') c = '-';
    return safeComponent(name, "Retailer");
}

ExportFormat writtenFormat(const RetailerSpec& spec) {
    if (spec.isTransparent() && (spec.format == ExportFormat::jpeg || spec.format == ExportFormat::heic))
        return ExportFormat::png;
    return spec.format;
}

std::string fileExtension(const RetailerSpec& spec) {
    if (spec.isTransparent() && spec.format != ExportFormat::tiff) return "png";
    return ext(spec.format);
}

fs::path freeName(const fs::path& folder, const std::string& stem, const std::string& ext,
                  const std::set<fs::path>* taken) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink counts as used, as it does for
    // link().
    auto used = [&](const fs::path& p) { return (taken && taken->contains(p)) || fs::exists(fs::symlink_status(p, ec)); };
    fs::path p = folder / (stem + "." + ext);
    for (int k = 2; used(p); ++k) p = folder / (stem + "-" + std::to_string(k) + "." + ext);
    return p;
}

void write(const Image& image, const RetailerSpec& spec, const fs::path& to) {
    const std::string name = to.filename().string();
    if (image.empty()) throw QuillfernError("Rendering failed.");
    WriteOptions options;
    options.format = imageFormat(writtenFormat(spec));
    options.colourSpace = colourSpace(spec.colorSpace);
    // clamp would let a NaN through, so a non-finite quality becomes 0.9 first; 1.7 becomes 1.
    options.quality = std::clamp(std::isfinite(spec.quality) ? spec.quality : 0.9, 0.0, 1.0);
    // A delivery's PNGs are written by the hundred and uploaded once: the fastest deflate, the
    // same pixels; a 2000-pixel cutout stays far below any retailer's limit on a file's size.
    options.quickDeflate = true;
    try {
        writeImage(image, to, options);
    } catch (const QuillfernError& e) {
        // The branch rests on the wording of the caught message: its "Can't write" prefix must
        // stay in step with this test.
        const std::string what = e.what();
        if (what.rfind("Can't write", 0) == 0) throw QuillfernError("Can't write " + name + ".");
        throw QuillfernError("Saving " + name + " failed.");
    }
}

fs::path writeNew(const Image& image, const RetailerSpec& spec, const fs::path& folder, const std::string& stem,
                  const std::optional<fs::path>& preferred) {
    const std::string ext = fileExtension(spec);
    // Written under a hidden name of the kind the file layer clears away when left behind.
    const fs::path aside = folder / ("." + Uuid::random().text() + "." + (ext == "tiff" ? "tiff" : ext));
    // Chosen before encoding so that a failure can name it; it is not reserved until the link
    // succeeds.
    fs::path target = preferred ? *preferred : freeName(folder, stem, ext);
    try {
        write(image, spec, aside);
    } catch (const QuillfernError& e) {
        // The messages name the file the user will look for, not the hidden one.
        std::string what = e.what();
        replaceAll(what, aside.filename().string(), target.filename().string());
        throw QuillfernError(what);
    }
    for (int tries = 0;; ++tries) {
        // link() fails with EEXIST instead of replacing, so the check and the claim are one step,
        // which rename() would not give.
        if (::link(aside.c_str(), target.c_str()) == 0) break;
        const int err = errno;
        if (err != EEXIST || tries > 1000) {
            ::unlink(aside.c_str());
            throw QuillfernError("Saving " + target.filename().string() + " failed.");
        }
        // `preferred` gets only the first attempt; later names come from `stem`.
        target = freeName(folder, stem, ext);
    }
    ::unlink(aside.c_str());
    syncFolder(folder);
    return target;
}

}  // namespace k58::Retail
