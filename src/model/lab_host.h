#pragma once
// What the Lab asks of the window's model, answered from the model's state.
#include <algorithm>

#include "colour/color_pipeline.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "library/photo_library.h"
#include "looks/look_builder.h"
#include "model/app_model.h"

namespace k58 {

namespace labhost {

inline std::filesystem::path pathOf(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment).toLocalFile().toStdString(); }

inline QUrl urlOf(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

inline bool plainShaping(const EditSettings& s) {
    if (!s.curve.isNeutral()) return false;
    for (const GradeWheel* w : {&s.gradeShadows, &s.gradeMidtones, &s.gradeHighlights})
        if (w->sat != 0) return false;
    for (const MixerBand& b : s.mixer)
        if (b.hue != 0 || b.sat != 0 || b.lum != 0) return false;
    return true;
}

}  // namespace labhost

class AppModel::LabHost : public LookBuilderHost {
public:
    explicit LabHost(AppModel& model) : model_(model) {}

    std::optional<std::string> photoLookID() const override {
        if (!model_.hasPhoto()) return std::nullopt;
        return model_.settings().lookID;
    }
    std::optional<std::string> firstLookID() const override {
        if (model_.looks().empty()) return std::nullopt;
        return model_.looks().front().id;
    }
    std::optional<Look> look(const std::string& id) const override { return model_.look(id); }
    void showToast(const std::string& message) override { model_.showToast(message); }

    std::optional<std::filesystem::path> currentPhoto() const override {
        const auto url = model_.currentURL();
        if (!url) return std::nullopt;
        return labhost::pathOf(*url);
    }
    std::vector<std::filesystem::path> otherPhotos() const override {
        std::vector<std::filesystem::path> out;
        const auto open = currentPhoto();
        for (const PhotoItem& p : model_.photos()) {
            std::filesystem::path path = labhost::pathOf(p.url);
            if (open && path == *open) continue;
            out.push_back(std::move(path));
        }
        return out;
    }
    LabPhotoRenderer photoRenderer() const override {
        // Copies for the worker: the engine is shared, the open photo's live edit is a value.
        std::shared_ptr<Engine> engine = model_.engine();
        const EditSettings live = model_.settings().lookFree();
        return [engine, live](const std::filesystem::path& photo, int maxPixel, bool open) {
            const QUrl url = labhost::urlOf(photo);
            const EditSettings edit = open ? live : EditStore::load(url).value_or(EditSettings()).lookFree();
            const auto picture = PhotoLibrary::editedThumbnail(url, edit, nullptr, *engine, maxPixel);
            return picture ? LabPictures::inSRGB(*picture) : QImage();
        };
    }
    void lookSaved(const Look& saved) override {
        std::vector<Look> list = model_.looks();
        auto it = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == saved.id; });
        if (it != list.end()) *it = saved;
        else list.push_back(saved);
        model_.setLooks(std::move(list));
        model_.refreshLookThumbs(0);
    }
    std::optional<bool> applyLook(const Look& look, bool evenOut) override {
        if (!model_.hasPhoto()) return std::nullopt;
        if (evenOut) {
            model_.autoWhiteBalance();
            model_.autoLight();
        }
        if (model_.settings().lookID == look.id) {
            if (look.film) {
                model_.commit();
                EditSettings s = model_.settings();
                look.film->apply(s);
                model_.setSettings(std::move(s));
                model_.commit();
            }
            model_.refreshDisplay();
        } else {
            model_.selectLook(look.id);
        }
        return labhost::plainShaping(model_.settings());
    }
    void openPackSheet(const std::string& lookID) override {
        model_.setPackPreselect(lookID);
        model_.setShowingPackSheet(true);
    }

private:
    AppModel& model_;
};

}  // namespace k58
