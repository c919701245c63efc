#pragma once
// A Lab model over a private support folder and defaults file, with a hand-driven wall
// clock and a host that records toasts.
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "looks/look_builder.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {

struct FakeLabHost : LookBuilderHost {
    std::optional<std::string> photoLook;
    std::vector<Look> list;
    std::vector<std::string> toasts;

    std::optional<std::string> photoLookID() const override { return photoLook; }
    std::optional<std::string> firstLookID() const override {
        if (list.empty()) return std::nullopt;
        return list.front().id;
    }
    std::optional<Look> look(const std::string& id) const override {
        for (const Look& l : list)
            if (l.id == id) return l;
        return std::nullopt;
    }
    void showToast(const std::string& message) override { toasts.push_back(message); }

    std::optional<std::filesystem::path> open;
    std::vector<std::filesystem::path> strip;
    LabPhotoRenderer renderer;
    std::optional<std::filesystem::path> currentPhoto() const override { return open; }
    std::vector<std::filesystem::path> otherPhotos() const override { return strip; }
    LabPhotoRenderer photoRenderer() const override { return renderer; }
    // When set, the renderer of each load, made with that load's stop.
    std::function<LabPhotoRenderer(std::stop_token)> stoppable;
    LabPhotoRenderer photoRenderer(std::stop_token stop) const override {
        return stoppable ? stoppable(stop) : renderer;
    }

    bool photo = false;
    std::optional<LabFullImage> full;  // what loadFullImage delivers
    bool holdFullImage = false;        // keep the request until deliver()
    std::function<void(std::optional<LabFullImage>)> pendingFull;
    int fullLoads = 0;
    bool hasPhoto() const override { return photo; }
    void loadFullImage(std::function<void(std::optional<LabFullImage>)> done) override {
        ++fullLoads;
        if (holdFullImage) pendingFull = std::move(done);
        else done(full);
    }

    std::optional<std::filesystem::path> folder;  // what the folder panel answers
    std::vector<std::string> folderMessages;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> packs;
    std::optional<std::filesystem::path> chooseFolder(const std::string& message) override {
        folderMessages.push_back(message);
        return folder;
    }
    void reveal(const std::vector<std::filesystem::path>& files) override { revealed = files; }
    std::vector<std::filesystem::path> photosAnswer;  // what the photo panel answers
    std::vector<std::string> photoPanels;
    std::vector<std::filesystem::path> choosePhotos(const std::string& message, const std::string& button) override {
        photoPanels.push_back(message + " | " + button);
        return photosAnswer;
    }
    void openPackSheet(const std::string& lookID) override { packs.push_back(lookID); }

    std::vector<Look> saved;
    std::vector<std::pair<std::string, bool>> applied;  // look id, evened out
    bool photoOpen = true;
    bool plainPhoto = true;
    void lookSaved(const Look& look) override { saved.push_back(look); }
    std::optional<bool> applyLook(const Look& look, bool evenOut) override {
        if (!photoOpen) return std::nullopt;
        applied.emplace_back(look.id, evenOut);
        return plainPhoto;
    }
};

struct LabFixture {
    TempDir dir;
    DefaultsStore prefs{dir / "defaults.json"};
    FakeLabHost host;
    LookBuilder::WallClock::time_point now{};
    std::unique_ptr<LookBuilder> lab;
    ManualScheduler scheduler;

    LabFixture() { make(); }
    // A new model over the same folder and defaults (as after a restart).
    LookBuilder& make() {
        lab = std::make_unique<LookBuilder>(&host, dir.path(), prefs);
        lab->setWallClock([this] { return now; });
        return *lab;
    }
    // The model working on the hand-driven scheduler.
    LookBuilder& scheduled() {
        lab->setScheduler(&scheduler);
        return *lab;
    }
    void wait(double seconds) {
        now += std::chrono::duration_cast<LookBuilder::WallClock::duration>(std::chrono::duration<double>(seconds));
    }
    static LookLayer layer(const std::string& name, LayerKind kind = LayerKind::adjust) { return LookLayer(name, kind); }
    // A started Lab holding layers of these names, bottom to top.
    LookBuilder& startWith(const std::vector<std::string>& names) {
        LookStack s("Test");
        for (const auto& n : names) s.layers.push_back(layer(n));
        lab->start(s, std::nullopt);
        return *lab;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& l : lab->stack().layers) out.push_back(l.name);
        return out;
    }
    const LookLayer& at(std::size_t i) const { return lab->stack().layers.at(i); }
};

}  // namespace k58::test
