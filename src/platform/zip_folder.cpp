/*
 * Writes zip archives through libzip and reads small ones back into memory. Both writers work the
 * same way: they clear a leftover temporary, open a new archive under a hidden name beside the
 * destination, queue the entries, let zip_close do the real writing and then rename the result
 * into place. Until that rename a zip already at the destination is untouched by this code.
 * zipFolder reports failure by throwing, zipFiles by returning false, and both remove their
 * temporary first. The reader opens its archive read-only and skips entries it cannot use instead
 * of failing.
 */
#include "platform/zip_folder.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <zip.h>

#include "platform/error.h"

namespace k58 {

namespace fs = std::filesystem;

namespace {

// The extension is compared in lower case, so "IMG_1.JPG" is stored while "notes.txt" or a name
// without an extension is deflated.
bool storedAsIs(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* kind : {".jpg", ".jpeg", ".png", ".heic", ".mp4", ".mov", ".zip"})
        if (ext == kind) return true;
    return false;
}

// A folder's entry with the folder's own mode, as zip tools record it: the archive library
// would mark every folder writable by anyone, which unzip then makes it.
bool addFolder(zip_t* archive, const std::string& name, const fs::path& folder) {
    const zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) return false;
    std::error_code ec;
    // Unix modes sit in the upper 16 bits of a zip entry's external attributes, hence the shift
    // below: a folder with mode 0755 is recorded as 040755 (octal) << 16. The mask keeps only the
    // permission bits, so the type comes from S_IFDIR alone.
    const auto mode = zip_uint32_t(fs::status(folder, ec).permissions() & fs::perms::mask);
    return !ec && zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                   (zip_uint32_t(S_IFDIR) | mode) << 16) == 0;
}

}  // namespace

fs::path zipFolder(const fs::path& folder, const std::function<void(double)>& progress,
                   const std::function<void()>& beforeReplacing) {
    const fs::path zipPath = folder.parent_path() / (folder.filename().string() + ".zip");
    // In the same parent folder, so the final rename stays on one file system. For "Trip" this is
    // ".Trip.zip.k58tmp".
    const fs::path temporary = folder.parent_path() / ("." + folder.filename().string() + ".zip.k58tmp");
    std::error_code ec;
    // ZIP_EXCL below refuses an existing file, so a temporary left by an earlier run must go
    // first.
    fs::remove(temporary, ec);
    // The archive library writes its own file beside ours ("NAME.XXXXXX") when it closes: what
    // a zip killed there left goes too.
    const std::string libraryTemporary = temporary.filename().string() + ".";
    for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        std::error_code e;
        // Prefix and exact length must both match, and a symbolic link is not followed, so other
        // files in the parent folder stay.
        if (entry.size() == libraryTemporary.size() + 6 && entry.rfind(libraryTemporary, 0) == 0 &&
            fs::is_regular_file(it->symlink_status(e)))
            fs::remove(it->path(), e);
    }
    // Failing to list the parent only skips the clearing; it does not end the zip.
    ec.clear();
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    // Does not return: it drops the archive unwritten, removes the temporary and throws, so
    // callers need no return after it.
    auto failed = [&](zip_t* z) {
        if (z) zip_discard(z);
        fs::remove(temporary, ec);
        throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    };
    const std::string top = folder.filename().string();
    if (!addFolder(archive, top, folder)) failed(archive);
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.push_back(it->path());
    if (ec) failed(archive);
    // Sorting makes the order independent of how the file system lists entries, and puts a folder
    // before what it holds.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        // For the folder "/p/Trip", "/p/Trip/a/1.jpg" becomes "Trip/a/1.jpg".
        const std::string name = top + "/" + p.lexically_relative(folder).generic_string();
        // symlink_status looks at the link itself, so symbolic links match neither branch and are
        // left out of the archive.
        if (fs::is_directory(fs::symlink_status(p, ec))) {
            if (!addFolder(archive, name, p)) failed(archive);
        } else if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            // Start 0 and length -1 mean the whole file. Its bytes are read in zip_close, so the
            // file has to stay in place until then.
            zip_source_t* source = zip_source_file(archive, p.c_str(), 0, -1);
            if (!source) failed(archive);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // The archive owns a source only once zip_file_add has succeeded; until then it is
                // freed here.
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
    // The callback keeps a pointer to the caller's function, which outlives the zip_close below
    // that calls it.
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) { (*static_cast<const std::function<void(double)>*>(state))(done); },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) failed(archive);
    if (beforeReplacing) {
        try {
            beforeReplacing();
        } catch (...) {
            // The archive is already closed here, so only the temporary goes, and the caller's own
            // exception passes on unchanged.
            fs::remove(temporary, ec);
            throw;
        }
    }
    fs::rename(temporary, zipPath, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw QuillfernError("Couldn't make the zip of " + folder.filename().string() + ".");
    }
    return zipPath;
}

bool zipFiles(const std::vector<std::pair<std::string, std::string>>& files, const fs::path& zipPath) {
    const fs::path temporary = zipPath.parent_path() / ("." + zipPath.filename().string() + ".k58tmp");
    std::error_code ec;
    fs::remove(temporary, ec);
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) return false;
    for (const auto& [name, bytes] : files) {
        // The archive copies the bytes only when it is closed; they live in `files` until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // A source that could not be made also gives -1, so both failures share the clean-up
        // below.
        const zip_int64_t index =
            source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0 && source) zip_source_free(source);
        // Bytes have no mode of their own: the archive library's default lets anyone write the
        // file once unzipped, so it gets the mode of a file written here.
        if (index < 0 || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                          (zip_uint32_t(S_IFREG) | 0644u) << 16) != 0) {
            zip_discard(archive);
            fs::remove(temporary, ec);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, zipPath, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<std::vector<std::pair<std::string, std::string>>> topLevelFiles(const fs::path& zipPath,
                                                                               std::uint64_t limit) {
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> files;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            continue;
        const std::string name = st.name;
        // Folder entries end in "/", so this one test drops them along with files inside folders.
        // The size is checked before the buffer is allocated; a file of exactly `limit` bytes is
        // kept.
        if (name.empty() || name.find('/') != std::string::npos || st.size > limit) continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) continue;
        std::string bytes(std::size_t(st.size), '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        // An entry that reads short or fails is left out rather than returned in part.
        if (read == zip_int64_t(st.size)) files.emplace_back(name, std::move(bytes));
    }
    // Nothing was changed, so discarding simply closes the archive.
    zip_discard(archive);
    return files;
}

}  // namespace k58
