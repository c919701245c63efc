/*
 * Turns a name and bytes that came from a camera into a new file on disk. The name goes through
 * safeCameraFileName first; saveNewFile then asks freeFileName for a target on each attempt and
 * commits the bytes there. Nothing reserves a name between the look and the commit, so the retry
 * loop in saveNewFile settles a race for it.
 */
#include "camera/camera_files.h"

#include "platform/error.h"
#include "platform/files.h"

#include <cctype>

namespace k58 {

namespace fs = std::filesystem;

std::optional<std::string> safeCameraFileName(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last.size() > cameraFileNameLimit) return std::nullopt;
    // Without the cast, a signed char would make the bytes of a UTF-8 letter negative, and so
    // refused as below 0x20.
    for (char c : last)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return std::string(last);
}

fs::path freeFileName(const fs::path& folder, const std::string& name) {
    fs::path candidate = folder / name;
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link counts as taken too.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    const fs::path p(name);
    const std::string stem = p.stem().string(), ext = p.extension().string();
    for (int n = 2;; ++n) {
        candidate = folder / (stem + "-" + std::to_string(n) + ext);
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

fs::path saveNewFile(const fs::path& folder, const std::string& safeName, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::string why = ec.message();
        if (!why.empty()) why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
        throw QuillfernError(why + ".");
    }
    // Another writer may take the free name between the look and the naming: try the next.
    for (int attempt = 0;; ++attempt) {
        const fs::path target = freeFileName(folder, safeName);
        try {
            OutputFile out(target, false, LinkRule::replace);
            out.write(bytes);
            out.commitNew();
            return target;
        } catch (const QuillfernError& e) {
            std::error_code gone;
            const bool taken = fs::exists(fs::symlink_status(target, gone));
            // Attempts 0 to 19 may go round again; a failure on attempt 20 is reported even when
            // the name is taken.
            if (taken && attempt < 20) continue;
            // "Couldn't write NAME: REASON." gives its reason.
            std::string sentence = e.message();
            const std::string head = "Couldn't write " + target.filename().string() + ": ";
            if (sentence.rfind(head, 0) == 0) sentence = sentence.substr(head.size());
            if (!sentence.empty()) sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
            throw QuillfernError(sentence);
        }
    }
}

}  // namespace k58
