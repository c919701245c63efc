#pragma once
// Client proofs: the contact-sheet PDF and the web gallery a photographer sends a client to
// choose from, the options the user sets for them and the photos that go in.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "library/photo_item.h"

namespace k58 {

struct ProofOptions {
    std::string title = "Contact sheet";
    int columns = 4;       // contact sheet: thumbnails a row; below 1 counts as 1
    bool letter = false;   // contact sheet: US Letter (612 × 792 pt), else A4 (595 × 842 pt)
    bool names = true;     // contact sheet: file names under the photos
    bool ratings = false;  // contact sheet: star ratings under the photos
    std::string watermark; // over each contact-sheet thumbnail and full-size gallery photo
    friend bool operator==(const ProofOptions&, const ProofOptions&) = default;
};

// One photo of a proof: its file (a virtual copy's URL with its "copy-N" fragment), the edit
// and look it renders with and its star rating.
struct ProofItem {
    QUrl url;
    EditSettings settings;
    std::optional<Look> look;
    int rating = 0;
};

// Whether a photo file is a clip (by its extension, in any case); proofs and prints leave clips out.
bool isClip(const QUrl& url);

// The photos a proof made now contains, in output order: with two or more selected, the
// selected photos in strip order (whether the filter shows them or not); otherwise every
// photo shown (`visible`, indices into `photos`). Clips are left out.
std::vector<QUrl> proofURLs(const std::vector<PhotoItem>& photos, const std::set<QUrl>& selection,
                            const std::vector<int>& visible);

// The photos a print job prints: with two or more selected stills, those in strip order;
// otherwise the open photo alone (whatever its kind), or none.
std::vector<QUrl> printTargets(const std::vector<PhotoItem>& photos, const std::set<QUrl>& selection,
                               const std::optional<QUrl>& current);

// The proof sheet's count: "40 photos (everything shown)", "1 photo (everything shown)",
// "3 photos (the selection)": the number from the proof's photos, the words from the
// selection's size.
std::string proofCountLine(std::size_t photos, std::size_t selected);

}  // namespace k58
