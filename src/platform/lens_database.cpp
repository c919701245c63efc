#include "platform/lens_database.h"
#include "platform/parallel.h"
#include "platform/remap.h"

#include <lensfun.h>

#include <algorithm>
#include <vector>

namespace k58 {

namespace {

struct Found {
    const lfCamera* camera = nullptr;
    const lfLens* lens = nullptr;
};

// Lists lensfun hands out are freed with lf_free.
template <typename T>
struct LfList {
    const T** items;
    ~LfList() { lf_free(items); }
    const T* first() const { return items ? items[0] : nullptr; }
};

Found find(const lfDatabase* db, const LensIdentity& id) {
    if (!db || id.model.empty() || id.lens.empty()) return {};
    LfList<lfCamera> cameras{db->FindCameras(id.make.empty() ? nullptr : id.make.c_str(), id.model.c_str())};
    const lfCamera* camera = cameras.first();
    if (!camera) return {};
    LfList<lfLens> lenses{db->FindLenses(camera, nullptr, id.lens.c_str())};
    return {camera, lenses.first()};
}

}  // namespace

const LensDatabase& LensDatabase::installed() {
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
    if (db->Load("lens data", xml.data(), xml.size()) != LF_NO_ERROR) return std::nullopt;
    LensDatabase d;
    d.db_ = std::move(db);
    return d;
}

bool LensDatabase::knows(const LensIdentity& identity) const { return find(db_.get(), identity).lens != nullptr; }

std::optional<Image> LensDatabase::corrected(const Image& image, const LensIdentity& identity) const {
    const Found f = find(db_.get(), identity);
    if (!f.lens || image.empty()) return std::nullopt;
    const int w = image.width(), h = image.height();
    const float focal = identity.focal > 0 ? float(identity.focal) : f.lens->MinFocal;
    int wanted = LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
    if (identity.aperture > 0) wanted |= LF_MODIFY_VIGNETTING;
    lfModifier mod(f.lens, f.camera->CropFactor, w, h);
    const int done = mod.Initialize(f.lens, LF_PF_F32, focal, float(identity.aperture), 1000.0f, 0.0f, f.lens->Type,
                                    wanted, false);
    if (!(done & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_VIGNETTING))) return std::nullopt;

    Image out = image.flattened();
    if (done & LF_MODIFY_VIGNETTING) {
        const Image before = out;
        const float* was = before.data();
        float* px = out.mutableData();
        const int rowsPerBand = 32;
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
    if (done & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE)) {
        out = remappedPerChannel(out, out.extent(), [&mod](int y, int width, float* points) {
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
