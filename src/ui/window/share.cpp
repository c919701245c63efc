/*
 * Renders the open photo to a JPEG in a private folder and passes the path on once the file is
 * written. shareCurrent() gathers what the render needs first, then gives the scheduler a task
 * that works on those copies and a completion that goes back to the model. A folder that could not
 * be made travels as an empty path, so it ends in the same toast as a failed render.
 */
#include "ui/window/share.h"

#include "colour/look.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/export_metadata.h"
#include "engine/export_options.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/export_calls.h"
#include "model/model_handle.h"
#include "platform/cache_folder.h"
#include "platform/files.h"

#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace k58 {

namespace fs = std::filesystem;

std::string shareFileName(const std::string& fileName) {
    // A dot in first place is part of the name and not an extension: ".scan" becomes ".scan.jpg".
    auto dot = fileName.rfind('.');
    std::string base = (dot == std::string::npos || dot == 0) ? fileName : fileName.substr(0, dot);
    return base + ".jpg";
}

namespace {

// A folder of ours: made here with 0700, or one that exists, is a real folder (no link)
// owned by us, and that nobody else can enter.
bool privateFolder(const fs::path& dir) {
    ::mkdir(dir.c_str(), 0700);
    struct stat st{};
    // lstat looks at the link itself, so a symbolic link to a folder fails the directory test
    // below. The result of mkdir is not needed, because this check covers both a new folder and an
    // existing one.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // The mask picks the group and other bits: 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

fs::path shareFolder() {
    std::vector<fs::path> roots;
    // A support run keeps even its hand-overs inside its own folder.
    if (isSupportRun()) roots.push_back(cacheDirectory());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) roots.emplace_back(runtime);
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) roots.emplace_back(cache.toStdString());
    // The first root that yields a private folder wins. Errors in creating a root are dropped
    // here, since privateFolder() then fails and the loop moves on.
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) fs::create_directories(root, ec);
        fs::path dir = root / "K-58 share";
        if (privateFolder(dir)) return dir;
    }
    return {};
}

void shareCurrent(ModelState& model, std::function<void(const fs::path&)> hand) {
    auto url = core_calls::currentURL(model);
    if (!url) return;
    // Committed before the settings are read, so the copy rendered below is taken after the
    // commit.
    core_calls::editModel(model).commit();
    EditSettings settings = core_calls::settings(model);
    std::optional<Look> look = core_calls::look(model, settings.lookID);
    std::shared_ptr<Engine> engine = core_calls::engine(model);
    QUrl source = fileOnly(*url);
    fs::path folder = shareFolder();
    fs::path to = folder.empty() ? fs::path() : folder / shareFileName(source.fileName().toStdString());
    core_calls::showToast(model, "Preparing to share\u2026");
    ExportOptions options;
    options.format = ExportFormat::jpeg;
    options.colorSpace = ExportColorSpace::sRGB;
    options.longEdge = 2048;
    options.quality = 0.9;
    // What the catalogue says of the photo now, over what the source file says, as every export.
    std::optional<ExportMetadata> metadata = export_calls::exportMetadata(model, *url);
    // The model may be gone when the render ends; the completion tests this handle before touching
    // it.
    ModelHandle self(model);
    // The task holds its own copies and a share of the engine, so edits made meanwhile do not
    // alter the render. The pointers to look and metadata point into those copies and last as long
    // as the task's closure.
    core_calls::scheduler(model).run<bool>(
        TaskPriority::userInitiated,
        [engine, source, settings, look, options, metadata, to] {
            if (to.empty()) return false;
            return engine->exportPhoto(source, settings, look ? &*look : nullptr, options, to, std::nullopt, 0, nullptr,
                                       metadata ? &*metadata : nullptr);
        },
        [self, hand, to](TaskResult<bool> done) {
            if (!self) return;
            if (!done.value || !*done.value) {
                core_calls::showToast(*self, "Couldn't prepare the photo.");
                return;
            }
            hand(to);
        });
}

}  // namespace k58
