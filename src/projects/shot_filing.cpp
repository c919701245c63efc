#include "projects/shot_filing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <QUrl>

// The reader gives its texts as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "library/photo_library.h"
#include "platform/file_url.h"
#include "platform/name_text.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

std::string lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

std::string extensionOf(const fs::path& p) {
    std::string ext = p.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

std::string trimmedWhitespace(const std::string& s) {
    QString t = QString::fromStdString(s).trimmed();
    return t.toStdString();
}

}  // namespace

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a new link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> slateSku(const ShotList& list, const std::string& codeIn) {
    const std::string code = lower(codeIn);
    const auto skus = list.skus();
    for (const auto& sku : skus)
        if (lower(sku) == code) return sku;
    for (const auto& sku : skus)
        if (QString::fromStdString(sku).size() >= 4 && code.find(lower(sku)) != std::string::npos) return sku;
    return std::nullopt;
}

Filing fileToShotList(const ShotList& listIn, const std::vector<fs::path>& arrivals, const SlateReader& slate) {
    Filing out{listIn, {}, {}};
    ShotList& list = out.list;
    if (list.shots.empty()) {
        out.files = arrivals;
        return out;
    }
    std::map<std::string, std::vector<fs::path>> groups;
    for (const auto& file : arrivals) groups[pathWithoutExtension(file.string())].push_back(file);

    for (const auto& group : groups) {
        const std::vector<std::filesystem::path>& files = group.second;  // a lambda below takes it
        // A slate switches the shot and is kept as it is.
        std::vector<std::string> codes = slate ? slate(files.front()) : std::vector<std::string>{};
        if (!codes.empty()) {
            if (auto sku = slateSku(list, codes.front())) {
                const Shot* chosen = nullptr;
                for (const auto& s : list.shots)
                    if (s.sku == *sku && s.isOpen()) {
                        chosen = &s;
                        break;
                    }
                if (!chosen)
                    for (const auto& s : list.shots)
                        if (s.sku == *sku) {
                            chosen = &s;
                            break;
                        }
                list.current = chosen->id;
                for (const auto& f : files) {
                    list.slateFrames.push_back(storedPathText(f));
                    out.files.push_back(f);
                }
                out.messages.push_back("Slate: " + shownName(*sku) + ". Next frames go to " +
                                       shownName(chosen->label()) + ".");
                continue;
            }
        }
        if (!list.current) list.current = list.nextOpen(std::nullopt);
        Shot* shot = list.shot(list.current);
        if (!shot) {
            out.files.insert(out.files.end(), files.begin(), files.end());
            continue;
        }
        const int n = shot->frameCount() + 1;
        const fs::path folder = files.front().parent_path();
        // The names come from a CSV file: never a hidden one, nor one a NUL cuts short.
        const std::string base = safeFileComponent(list.fileName(*shot, n), "");
        std::string name = base;
        auto taken = [&](const std::string& candidate) {
            for (const auto& f : files) {
                std::error_code ec;
                const std::string ext = extensionOf(f);
                if (fs::exists(fs::symlink_status(folder / (candidate + (ext.empty() ? "" : "." + ext)), ec))) return true;
            }
            return false;
        };
        for (int counter = 2; !base.empty() && taken(name); ++counter) name = base + "-" + std::to_string(counter);
        for (const auto& f : files) {
            const std::string ext = extensionOf(f);
            const fs::path target = folder / (name + (ext.empty() ? "" : "." + ext));
            // A template that names nothing leaves the frame under its own name.
            const fs::path now = !base.empty() && (target == f || renameWithoutReplacing(f, target)) ? target : f;
            shot->files.push_back(storedPathText(now));
            out.files.push_back(now);
        }
        shot->reshoot = false;
        if (list.framesPerShot >= 1 && shot->frameCount() >= list.framesPerShot)
            if (auto next = list.nextOpen(shot->id)) list.current = next;
    }
    return out;
}

std::optional<ShotList> stepShot(const ShotList& list, int step) {
    if (list.shots.empty()) return std::nullopt;
    const long long count = (long long)list.shots.size();
    long long i = 0;
    if (list.current)
        for (long long k = 0; k < count; ++k)
            if (list.shots[std::size_t(k)].id == *list.current) {
                i = k;
                break;
            }
    const long long to = ((i + step) % count + count) % count;
    return setCurrentShot(list, list.shots[std::size_t(to)].id);
}

ShotList setCurrentShot(const ShotList& listIn, const std::optional<Uuid>& id) {
    ShotList list = listIn;
    list.current = id;
    return list;
}

std::optional<ShotList> markReshoot(const ShotList& listIn, const Uuid& id, bool reshoot) {
    ShotList list = listIn;
    Shot* shot = list.shot(id);
    if (!shot) return std::nullopt;
    shot->reshoot = reshoot;
    if (reshoot) list.current = id;
    return list;
}

std::vector<std::string> Slate::codes(const fs::path& file) {
    auto picture = PhotoLibrary::quickThumbnail(urlOfPath(file), 2000);
    if (!picture || picture->isNull()) return {};
    const QImage grey = picture->convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::string> out;
    try {
        ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
        for (const auto& result : ZXing::ReadBarcodes(view))
            if (auto text = trimmedWhitespace(result.text()); result.isValid() && !text.empty()) out.push_back(text);
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

}  // namespace k58
