#include "platform/zip_folder.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include <zip.h>

#include "platform/error.h"

namespace k58 {

namespace fs = std::filesystem;

namespace {

bool storedAsIs(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* kind : {".jpg", ".jpeg", ".png", ".heic", ".mp4", ".mov", ".zip"})
        if (ext == kind) return true;
    return false;
}

}  // namespace

fs::path zipFolder(const fs::path& folder, const std::function<void(double)>& progress) {
    const fs::path zipPath = folder.parent_path() / (folder.filename().string() + ".zip");
    const fs::path temporary = folder.parent_path() / ("." + folder.filename().string() + ".zip.k58tmp");
    std::error_code ec;
    fs::remove(temporary, ec);
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    auto failed = [&](zip_t* z) {
        if (z) zip_discard(z);
        fs::remove(temporary, ec);
        throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    };
    const std::string top = folder.filename().string();
    if (zip_dir_add(archive, top.c_str(), ZIP_FL_ENC_UTF_8) < 0) failed(archive);
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.push_back(it->path());
    if (ec) failed(archive);
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = top + "/" + p.lexically_relative(folder).generic_string();
        if (fs::is_directory(fs::symlink_status(p, ec))) {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) failed(archive);
        } else if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            zip_source_t* source = zip_source_file(archive, p.c_str(), 0, -1);
            if (!source) failed(archive);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                zip_source_free(source);
                failed(archive);
            }
            // Pictures and videos are compressed already: deflating them again costs time for
            // nothing. Texts (colour tables above all) deflate at the quickest level, which
            // shrinks them nearly as much.
            const bool store = storedAsIs(p);
            if (zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         store ? 0 : 1) < 0)
                failed(archive);
        }
    }
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) { (*static_cast<const std::function<void(double)>*>(state))(done); },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    if (zip_close(archive) != 0) failed(archive);
    fs::rename(temporary, zipPath, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    }
    return zipPath;
}

}  // namespace k58
