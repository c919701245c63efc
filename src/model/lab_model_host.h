/*
 * Adapts the window's model to the host interface, so the Lab's source needs no access to the
 * model state itself. Simple questions and requests are forwarded to the call functions, while
 * picture work is handed out as renderers that carry their own copies of what they need and can
 * run on a worker. All renderers made by one host share one memo of finished pictures. Saving and
 * applying are separate: lookSaved puts the look in the model's list, and applyLook then selects
 * it by id, or refreshes when that id is already on the open photo.
 */
#pragma once
// What the Lab asks of the window's model (LabModel::LabHost), answered through the core's and
// the features' calls: read only by the Lab's source and the model's builder.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/lab_host.h"
#include "model/lab_model.h"
#include "model/core_calls.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_toast.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/export_calls.h"
#include "model/looks_calls.h"
#include "model/render_model.h"
#include "model/sheets_calls.h"

namespace k58 {

class LabModel::LabHost : public LookBuilderHost {
public:
    explicit LabHost(ModelState& model) : model_(model) {}

    std::optional<std::string> photoLookID() const override {
        if (!core_calls::hasPhoto(model_)) return std::nullopt;
        return core_calls::settings(model_).lookID;
    }
    std::optional<std::string> firstLookID() const override {
        // front() on an empty list is undefined, so emptiness is tested first.
        if (looks_calls::looks(model_).empty()) return std::nullopt;
        return looks_calls::looks(model_).front().id;
    }
    std::optional<Look> look(const std::string& id) const override { return core_calls::look(model_, id); }
    void showToast(const std::string& message) override { core_calls::showToast(model_, message); }
    void sliderHeld(bool held) override { core_calls::setSliderHeld(model_, held); }

    std::optional<std::filesystem::path> currentPhoto() const override {
        const auto url = core_calls::currentURL(model_);
        if (!url) return std::nullopt;
        return labhost::pathOf(*url);
    }
    std::vector<std::filesystem::path> otherPhotos() const override {
        std::vector<std::filesystem::path> out;
        // Paths are compared rather than URLs, so each listed item that resolves to the open
        // photo's path is left out. With no photo open, nothing is left out.
        const auto open = currentPhoto();
        for (const PhotoItem& p : core_calls::photos(model_)) {
            std::filesystem::path path = labhost::pathOf(p.url);
            if (open && path == *open) continue;
            out.push_back(std::move(path));
        }
        return out;
    }
    // A default stop token has no stop state and never reports a stop, so this renderer always
    // runs to the end.
    LabPhotoRenderer photoRenderer() const override { return photoRenderer(std::stop_token()); }
    LabPhotoRenderer photoRenderer(std::stop_token stop) const override {
        // Copies for the worker: the engine is shared, the open photo's live edit is a value.
        std::shared_ptr<Engine> engine = core_calls::engine(model_);
        // The look is taken off, so the Lab gets the photo's own edit and can put the look being
        // built on top.
        const EditSettings live = core_calls::settings(model_).lookFree();
        // The closure holds the memo by shared pointer and does not capture the host, so it stays
        // usable after the host is gone.
        return [engine, live, stop, memo = memo_](const std::filesystem::path& photo, int maxPixel, bool open) {
            if (stop.stop_requested()) return QImage();
            const QUrl url = labhost::urlOf(photo);
            // Only the open photo uses the live edit, which may not be stored yet. Others use
            // their stored edit, or default settings when there is none.
            const EditSettings edit = open ? live : EditStore::load(url).value_or(EditSettings()).lookFree();
            const auto key = labhost::LabPictureMemo::keyOf(photo, maxPixel, edit, *engine);
            // Without a key the memo is neither asked nor filled, and the picture is simply made
            // again.
            if (key)
                if (auto kept = memo->find(*key)) return *kept;
            const auto picture = PhotoLibrary::editedThumbnail(url, edit, nullptr, *engine, maxPixel, stop);
            // The stop is tested again after rendering, so a picture finished under a stop never
            // reaches the memo.
            if (!picture || stop.stop_requested()) return QImage();
            QImage made = LabPictures::inSRGB(*picture);
            if (key) memo->store(*key, made);
            return made;
        };
    }
    LabExtrasRenderer extrasRenderer() const override { return labhost::withExtras; }
    bool hasPhoto() const override { return core_calls::hasPhoto(model_); }
    void loadFullImage(std::function<void(std::optional<LabFullImage>)> done) override {
        // done is called with nothing when there is no image or its extent is empty. Otherwise it
        // gets the size and a reader that keeps its own Image and converts just the rectangle
        // asked for.
        core_calls::renderModel(model_).labFullImage([done](std::optional<Image> full) {
            if (!full || full->extent().empty()) {
                done(std::nullopt);
                return;
            }
            const Image picture = *full;
            const Extent e = picture.extent();
            done(LabFullImage{QSize(e.width, e.height), [picture](const QRect& r) {
                                  return labhost::floatSrgbOf(crop(picture, RectI{r.x(), r.y(), r.width(), r.height()}));
                              }});
        });
    }
    void lookSaved(const Look& saved) override {
        // Works on a copy and sets the whole list back. A look with a known id is replaced in its
        // place, which keeps the order; a new id goes to the end.
        std::vector<Look> list = looks_calls::looks(model_);
        auto it = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == saved.id; });
        if (it != list.end()) *it = saved;
        else list.push_back(saved);
        looks_calls::setLooks(model_, std::move(list));
        looks_calls::refreshLookThumbs(model_, 0);
    }
    std::optional<bool> applyLook(const Look& look, bool evenOut) override {
        if (!core_calls::hasPhoto(model_)) return std::nullopt;
        if (evenOut) {
            core_calls::editModel(model_).autoWhiteBalance();
            core_calls::editModel(model_).autoLight();
        }
        // The id may be unchanged while the look's content is new, since lookSaved replaces in
        // place. So the display is refreshed here instead of selecting the look again.
        if (core_calls::settings(model_).lookID == look.id) {
            if (look.film) {
                core_calls::editModel(model_).commit();
                // The copy is taken after the steps above and written back whole, so a settings
                // change made between the two would be lost.
                EditSettings s = core_calls::settings(model_);
                look.film->apply(s);
                core_calls::setSettings(model_, std::move(s));
                core_calls::editModel(model_).commit();
            }
            core_calls::renderModel(model_).refreshDisplay();
        } else {
            looks_calls::selectLook(model_, look.id);
        }
        return labhost::plainShaping(core_calls::settings(model_));
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string& message) override {
        // The panel is a callable that may be unset, and calling an empty std::function throws. An
        // unset panel gives no folder.
        if (!core_calls::labModel(model_).builderFolderPanel) return std::nullopt;
        return core_calls::labModel(model_).builderFolderPanel(message);
    }
    std::vector<std::filesystem::path> choosePhotos(const std::string& message, const std::string& button) override {
        if (!core_calls::labModel(model_).builderPhotosPanel) return {};
        return core_calls::labModel(model_).builderPhotosPanel(message, button);
    }
    void reveal(const std::vector<std::filesystem::path>& files) override {
        if (export_calls::revealFiles(model_) && !files.empty()) export_calls::revealFiles(model_)(files);
    }
    std::vector<std::filesystem::path> writeVideoLUTs(const Look& look, const std::vector<LogProfile>& inputs,
                                                      const std::filesystem::path& folder) override {
        // Starts from default settings with the look at strength 100, so the open photo's own
        // adjustments stay out of the LUTs.
        EditSettings edit;
        edit.lookID = look.id;
        edit.strength = 100;
        return VideoLUT::write(edit, &look, look.name, inputs, VideoLUT::Format::cube, 33, *core_calls::engine(model_), folder);
    }
    void openPackSheet(const std::string& lookID) override {
        looks_calls::setPackPreselect(model_, lookID);
        sheets_calls::setShowingPackSheet(model_, true);
    }

private:
    // Not owned: the model must outlive the host.
    ModelState& model_;
    std::shared_ptr<labhost::LabPictureMemo> memo_ = std::make_shared<labhost::LabPictureMemo>();
};

}  // namespace k58
