/*
 * Chooses which photos go into a client proof or a print job and words the proof's count, with
 * clips recognised by the file behind a URL, without its virtual-copy fragment.
 */
#include "print/client_proof.h"

#include "edit/photo_url.h"
#include "platform/video.h"

namespace k58 {

bool isClip(const QUrl& url) { return Video::isVideo(fileOnly(url).toLocalFile().toStdString()); }

std::vector<QUrl> proofURLs(const std::vector<PhotoItem>& photos, const std::set<QUrl>& selection,
                            const std::vector<int>& visible) {
    std::vector<QUrl> out;
    // The selection is counted before clips are dropped, unlike in printTargets: with one still
    // and one clip selected, a proof holds just the still, while a print falls back to the current
    // photo.
    if (selection.size() >= 2) {
        for (const PhotoItem& p : photos)
            if (selection.count(p.url)) out.push_back(p.url);
    } else {
        for (int i : visible)
            if (i >= 0 && std::size_t(i) < photos.size()) out.push_back(photos[std::size_t(i)].url);
    }
    std::erase_if(out, isClip);
    return out;
}

std::vector<QUrl> printTargets(const std::vector<PhotoItem>& photos, const std::set<QUrl>& selection,
                               const std::optional<QUrl>& current) {
    std::vector<QUrl> out;
    for (const PhotoItem& p : photos)
        if (selection.count(p.url) && !isClip(p.url)) out.push_back(p.url);
    if (out.size() >= 2) return out;
    if (current) return {*current};
    return {};
}

std::string proofCountLine(std::size_t photos, std::size_t selected) {
    return std::to_string(photos) + " photo" + (photos == 1 ? "" : "s") +
           (selected < 2 ? " (everything shown)" : " (the selection)");
}

}  // namespace k58
