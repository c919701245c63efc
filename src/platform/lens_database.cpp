/*
 * Looks up a photo's camera and lens in a lensfun database and, when both match, evens out
 * vignetting and then resamples each colour channel for distortion and lateral colour error. One
 * search, findLensDatabase, serves the lookup, the yes-or-no question and the correction, so the
 * three agree on what counts as a match. Copies of a LensDatabase share one loaded database
 * through a shared_ptr; a null one means none was loaded, and searches then answer noDatabase.
 */
#include "platform/lens_database.h"
#include "platform/parallel.h"
#include "platform/remap.h"

#include <lensfun.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace k58 {

namespace {

// Both point into the searched database, which owns them, so they are good only while it lives. A
// lens is set only after a camera was, so testing the lens alone covers both.
struct Found {
    const lfCamera* camera = nullptr;
    const lfLens* lens = nullptr;
};

// Lists lensfun hands out are freed with lf_free.
template <typename T>
struct LfList {
    const T** items;
    // Frees the array alone, not the cameras or lenses it lists, so a pointer taken with first()
    // outlives the list.
    ~LfList() { lf_free(items); }
    const T* first() const { return items ? items[0] : nullptr; }
};

std::string shownName(const lfMLstr name) {
    // A null text must not reach the std::string constructor, which needs a real string.
    const char* text = lf_mlstr_get(name);
    return text ? text : "";
}

// "Canon" and "Canon EOS R5" read "Canon EOS R5", not "Canon Canon EOS R5".
std::string withMaker(const std::string& maker, const std::string& model) {
    if (maker.empty()) return model;
    // The size test comes first because std::equal reads as many characters from the model as the
    // maker has.
    if (model.size() >= maker.size() &&
        std::equal(maker.begin(), maker.end(), model.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
        return model;
    // "Nikon" with "D850" gives "Nikon D850"; with no model the maker stands alone, without a
    // trailing space.
    return model.empty() ? maker : maker + " " + model;
}

// The camera and lens, with what was missing when there is none.
Found findLensDatabase(const lfDatabase* db, const LensIdentity& id, LensLookup* lookup = nullptr) {
    LensLookup l;
    Found f;
    // Every exit goes through here, so the caller's lookup is filled on failures too. What was
    // found so far is returned: with noLens the camera is still set.
    auto done = [&](LensLookup::Result r) {
        l.result = r;
        if (lookup) *lookup = l;
        return f;
    };
    if (!db) return done(LensLookup::Result::noDatabase);
    // The EXIF names as lensfun's camera lookup wants them, then its looser search (which
    // takes names written otherwise), then the raw decoder's names the same two ways.
    const std::pair<const std::string*, const std::string*> names[] = {{&id.make, &id.model}, {&id.rawMake, &id.rawModel}};
    for (const auto& [make, model] : names) {
        if (model->empty()) continue;
        // lensfun takes a null maker as any maker, so a photo naming only its model can still
        // match.
        const char* maker = make->empty() ? nullptr : make->c_str();
        LfList<lfCamera> exact{db->FindCameras(maker, model->c_str())};
        f.camera = exact.first();
        if (!f.camera) {
            LfList<lfCamera> loose{db->FindCamerasExt(maker, model->c_str())};
            f.camera = loose.first();
        }
        if (f.camera) break;
    }
    if (!f.camera) return done(LensLookup::Result::noCamera);
    l.camera = withMaker(shownName(f.camera->Maker), shownName(f.camera->Model));
    // Tested after the camera, so a photo with neither a known camera nor a lens name is reported
    // as noCamera.
    if (id.lens.empty() && id.rawLens.empty()) return done(LensLookup::Result::noLensRecorded);
    for (const std::string* lens : {&id.lens, &id.rawLens}) {
        if (lens->empty()) continue;
        // The matched camera limits the search to lenses that fit it; the null maker leaves the
        // lens's maker open.
        LfList<lfLens> lenses{db->FindLenses(f.camera, nullptr, lens->c_str())};
        if ((f.lens = lenses.first())) break;
    }
    if (!f.lens) return done(LensLookup::Result::noLens);
    l.lens = shownName(f.lens->Model);
    return done(LensLookup::Result::found);
}

}  // namespace

const LensDatabase& LensDatabase::installed() {
    // Initialised once, even when threads race to the first call. A failed load is kept as well:
    // later calls get the same empty database without trying again.
    static const LensDatabase db = [] {
        LensDatabase d;
        auto* raw = new lfDatabase();
        if (raw->Load() != LF_NO_ERROR) {
            delete raw;
            return d;
        }
        d.db_ = std::shared_ptr<lfDatabase>(raw);
        return d;
    }();
    return db;
}

std::optional<LensDatabase> LensDatabase::fromXml(std::string_view xml) {
    auto db = std::make_shared<lfDatabase>();
    // The length is passed along, so the view need not end in a null character.
    if (db->Load("lens data", xml.data(), xml.size()) != LF_NO_ERROR) return std::nullopt;
    LensDatabase d;
    d.db_ = std::move(db);
    return d;
}

LensLookup LensDatabase::lookup(const LensIdentity& identity) const {
    LensLookup l;
    findLensDatabase(db_.get(), identity, &l);
    return l;
}

bool LensDatabase::knows(const LensIdentity& identity) const { return findLensDatabase(db_.get(), identity).lens != nullptr; }

std::string LensLookup::note(const LensIdentity& id) const {
    auto firstOf = [](const std::string& a, const std::string& b) { return a.empty() ? b : a; };
    // Built from the photo's own names, since with noCamera there is no database name to show.
    const std::string camera = id.model.empty() ? withMaker(id.rawMake, id.rawModel) : withMaker(id.make, id.model);
    const std::string lens = firstOf(id.lens, id.rawLens);
    switch (result) {
    case Result::found: return {};
    case Result::noDatabase: return "The lens correction database isn't installed, so the photo is left uncorrected.";
    case Result::noCamera:
        return "K-58 has no lens correction for the " + (camera.empty() ? std::string("camera") : camera) +
               "; the photo is left uncorrected.";
    case Result::noLensRecorded:
        return "The photo doesn't say which lens took it, so K-58 can't correct it.";
    case Result::noLens:
        // This is the database's name of the matched camera, not the local of the same name made
        // from the photo.
        return "K-58 has no lens correction for the " + lens + " on the " + this->camera + "; the photo is left uncorrected.";
    }
    return {};
}

std::optional<Image> LensDatabase::corrected(const Image& image, const LensIdentity& identity) const {
    const Found f = findLensDatabase(db_.get(), identity);
    if (!f.lens || image.empty()) return std::nullopt;
    const int w = image.width(), h = image.height();
    const float focal = identity.focal > 0 ? float(identity.focal) : f.lens->MinFocal;
    int wanted = LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
    if (identity.aperture > 0) wanted |= LF_MODIFY_VIGNETTING;
    lfModifier mod(f.lens, f.camera->CropFactor, w, h);
    // The scale of 0 lets lensfun choose one that fills the frame, and passing the lens's own type
    // as the target keeps its projection. The answer holds the corrections lensfun can really
    // make, so the steps below go by it and not by what was wanted.
    const int done = mod.Initialize(f.lens, LF_PF_F32, focal, float(identity.aperture), 1000.0f, 0.0f, f.lens->Type,
                                    wanted, false);
    // Scaling alone corrects nothing, so it does not count as a correction here.
    if (!(done & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_VIGNETTING))) return std::nullopt;

    Image out = image.flattened();
    if (done & LF_MODIFY_VIGNETTING) {
        const Image before = out;
        const float* was = before.data();
        float* px = out.mutableData();
        const int rowsPerBand = 32;
        // Bands cover separate rows, so they can run at once. A height of 100 gives (100 + 31) /
        // 32 = 4 bands, the last starting at row 96 with 4 rows. Each passes its y0, because the
        // falloff depends on the place in the whole frame.
        parallelFor(std::size_t((h + rowsPerBand - 1) / rowsPerBand), [&](std::size_t band) {
            const int y0 = int(band) * rowsPerBand, rows = std::min(rowsPerBand, h - y0);
            float* at = px + std::size_t(y0) * w * 4;
            mod.ApplyColorModification(at, 0.0f, float(y0), w, rows, LF_CR_4(RED, GREEN, BLUE, UNKNOWN),
                                       w * 4 * int(sizeof(float)));
            // lensfun scales the fourth component too: alpha is put back.
            const float* from = was + std::size_t(y0) * w * 4;
            for (std::size_t i = 0; i < std::size_t(w) * rows; ++i) at[i * 4 + 3] = from[i * 4 + 3];
        });
    }
    // Comes after vignetting, which must see each pixel where the lens put it; resampling moves
    // them.
    if (done & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE)) {
        out = remappedPerChannel(out, out.extent(), [&mod](int y, int width, float* points) {
            // Six floats a pixel: x and y for red, green and blue. When lensfun gives no positions
            // for the row, each pixel maps to itself: x = 5 in row 2 writes 5, 2 three times, at
            // points[30] to points[35].
            if (!mod.ApplySubpixelGeometryDistortion(0.0f, float(y), width, 1, points))
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        points[x * 6 + c * 2] = float(x);
                        points[x * 6 + c * 2 + 1] = float(y);
                    }
        });
    }
    return out;
}

}  // namespace k58
