#include "looks/look_builder.h"

#include <algorithm>

#include "platform/defaults_store.h"

namespace k58 {

namespace {

bool hasLayerOrGroup(const LookStack& s, const Uuid& id) {
    return std::any_of(s.layers.begin(), s.layers.end(), [&](const LookLayer& l) { return l.id == id; }) ||
           std::any_of(s.groups.begin(), s.groups.end(), [&](const LayerGroup& g) { return g.id == id; });
}

std::optional<Uuid> topLayer(const LookStack& s) {
    if (s.layers.empty()) return std::nullopt;
    return s.layers.back().id;
}

}  // namespace

LookBuilder::LookBuilder(LookBuilderHost* host, std::filesystem::path supportFolder, DefaultsStore& prefs,
                         QObject* parent)
    : QObject(parent), host_(host), supportFolder_(std::move(supportFolder)), prefs_(prefs),
      wallClock_([] { return WallClock::now(); }) {
    proofSets_ = LabStore::loadProofSets(supportFolder_);
    if (auto text = prefs_.text(LabStore::proofSetKey)) proofSetID_ = Uuid::parse(*text);
    myIngredients_ = LabStore::loadIngredients(supportFolder_);
}

LookBuilder::~LookBuilder() = default;

const char* LookBuilder::title(Mode m) {
    switch (m) {
        case Mode::photo: return "Photo";
        case Mode::proof: return "Proof Board";
        case Mode::variations: return "Variations";
        case Mode::arrows: return "Arrows";
    }
    return "Photo";
}

const char* LookBuilder::title(SidePane p) {
    switch (p) {
        case SidePane::layers: return "Layers";
        case SidePane::extras: return "Extras";
        case SidePane::history: return "History";
    }
    return "Layers";
}

std::string LookBuilder::sidePaneLabel(SidePane p) const {
    const LookExtras& e = stack_.extras;
    // A negative vignette (lighter corners) is an extra too.
    if (p == SidePane::extras && (e.grain != 0 || e.halation != 0 || e.bloom != 0 || e.vignette != 0)) return "Extras \u2022";
    return title(p);
}

// ---- lifecycle ----

void LookBuilder::start(const LookStack& given, const std::optional<Look>& editing) {
    std::vector<LookStack> others;
    for (LookStack alt : given.alternatives.value_or(std::vector<LookStack>{})) {
        alt.alternatives.reset();
        alt.position.reset();
        alt.tidy();
        others.push_back(std::move(alt));
    }
    int p = given.position.value_or(0);
    if (p < 1) p = 0;
    p = std::min(p, int(others.size()));
    LookStack main = given;
    main.alternatives.reset();
    main.position.reset();
    main.tidy();
    stack_ = main;
    others.insert(others.begin() + p, main);
    variants_ = std::move(others);
    variant_ = p;
    variantHistory_.clear();
    variantCache_.clear();
    picking_.reset();
    showRange_ = false;
    variations_.clear();
    variationImages_.clear();
    editing_ = editing;
    selection_ = topLayer(stack_);
    undoStack_.clear();
    redoStack_.clear();
    lastChange_.reset();
    dirty_ = false;
    mode_ = Mode::photo;
    for (Change c : {Change::stack, Change::history, Change::view, Change::variations}) notify(c);
    loadBase(true);
}

void LookBuilder::ensureStarted() {
    if (variants_.empty()) {
        variants_.push_back(stack_);
        variant_ = 0;
    }
}

void LookBuilder::storeCurrentVariant() {
    ensureStarted();
    variants_[std::size_t(variant_)] = stack_;
}

void LookBuilder::selectTop() { selection_ = topLayer(stack_); }

// ---- history ----

void LookBuilder::change(const std::string& name, const std::function<void(LookStack&)>& edit) {
    LookStack next = stack_;
    edit(next);
    next.tidy();
    if (next == stack_) return;
    const auto now = wallClock_();
    const bool joins = lastChange_ && lastChange_->first == name &&
                       std::chrono::duration<double>(now - lastChange_->second).count() < joinSeconds;
    if (!joins) {
        undoStack_.push_back({name, stack_});
        if (undoStack_.size() > std::size_t(historyLimit)) undoStack_.erase(undoStack_.begin());
    }
    lastChange_ = std::pair{name, now};
    redoStack_.clear();
    stack_ = std::move(next);
    dirty_ = true;
    if (selection_ && !hasLayerOrGroup(stack_, *selection_)) selectTop();
    notify(Change::stack);
    notify(Change::history);
    render();
}

void LookBuilder::replaceStack(LookStack stack) {
    stack.tidy();
    if (stack == stack_) return;
    stack_ = std::move(stack);
    lastChange_.reset();
    dirty_ = true;
    if (selection_ && !hasLayerOrGroup(stack_, *selection_)) selectTop();
    notify(Change::stack);
    render();
}

// Undo and redo: the last step of `from` becomes the stack, and the stack as it was goes
// onto `to` under that step's name.
void LookBuilder::moveStep(std::vector<Step>& from, std::vector<Step>& to) {
    if (from.empty()) return;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back({step.name, stack_});
    stack_ = std::move(step.stack);
    lastChange_.reset();
    dirty_ = true;
    notify(Change::stack);
    notify(Change::history);
    render();
}

void LookBuilder::undo() { moveStep(undoStack_, redoStack_); }

void LookBuilder::redo() { moveStep(redoStack_, undoStack_); }

void LookBuilder::clearPreview() {
    preview_ = QImage();
    notify(Change::pictures);
}

void LookBuilder::goBack(int count) {
    while (int(undoStack_.size()) > std::max(count, 0)) undo();
}

// ---- variants ----

void LookBuilder::addVariant(bool copy) {
    ensureStarted();
    if (variants_.size() >= std::size_t(variantLimit)) return;
    storeCurrentVariant();
    LookStack fresh = copy ? stack_ : LookStack(stack_.name);
    fresh.solo.reset();
    variants_.push_back(std::move(fresh));
    dirty_ = true;
    switchVariant(int(variants_.size()) - 1);
}

void LookBuilder::switchVariant(int index) {
    ensureStarted();
    if (index < 0 || index >= int(variants_.size()) || index == variant_) return;
    storeCurrentVariant();
    variantHistory_[variant_] = {undoStack_, redoStack_};
    variant_ = index;
    LookStack next = variants_[std::size_t(index)];
    next.name = stack_.name;
    stack_ = std::move(next);
    if (auto it = variantHistory_.find(index); it != variantHistory_.end()) {
        undoStack_ = it->second.first;
        redoStack_ = it->second.second;
    } else {
        undoStack_.clear();
        redoStack_.clear();
    }
    lastChange_.reset();
    selectTop();
    notify(Change::stack);
    notify(Change::history);
    render();
    if (mode_ == Mode::variations) makeVariations(false);
}

void LookBuilder::removeVariant(int index) {
    ensureStarted();
    if (variants_.size() < 2 || index < 0 || index >= int(variants_.size())) return;
    storeCurrentVariant();
    variants_.erase(variants_.begin() + index);
    variantHistory_.clear();
    variantCache_.clear();
    const int current = std::min(index, int(variants_.size()) - 1);
    LookStack next = variants_[std::size_t(current)];
    next.name = stack_.name;
    stack_ = std::move(next);
    variant_ = current;
    undoStack_.clear();
    redoStack_.clear();
    dirty_ = true;
    notify(Change::stack);
    notify(Change::history);
    render();
}

std::vector<std::string> LookBuilder::variantNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < variants_.size(); ++i) names.emplace_back(1, char('A' + i % 26));
    return names;
}

// ---- fields with observers ----

void LookBuilder::setSelection(const std::optional<Uuid>& id) {
    const bool differs = id != selection_;
    selection_ = id;
    notify(Change::stack);
    if (showRange_ && differs) render();
}

void LookBuilder::setEditing(const std::optional<Look>& look) {
    editing_ = look;
    notify(Change::stack);
}

void LookBuilder::setMode(Mode mode) {
    mode_ = mode;
    notify(Change::view);
}

void LookBuilder::setShowBefore(bool on) {
    const bool differs = on != showBefore_;
    showBefore_ = on;
    notify(Change::view);
    if (!differs) return;
    if (zoomed_) requestZoomRender();
    updateHistogram();
}

void LookBuilder::setDirty(bool on) {
    dirty_ = on;
    notify(Change::history);
}

void LookBuilder::setIsKey(bool on) {
    isKey_ = on;
    notify(Change::view);
}

void LookBuilder::setNormalise(bool on) {
    const bool differs = on != normalise_;
    normalise_ = on;
    notify(Change::view);
    if (differs) rebuildBases();
}

void LookBuilder::setSidePane(SidePane pane) {
    sidePane_ = pane;
    notify(Change::view);
}

void LookBuilder::setArrowsFromAbove(bool on) {
    arrowsFromAbove_ = on;
    notify(Change::view);
}

void LookBuilder::setPicking(const std::optional<PickTarget>& target) {
    picking_ = target;
    notify(Change::view);
    if (target && zoomed_) toggleZoom();
}

void LookBuilder::setShowRange(bool on) {
    const bool differs = on != showRange_;
    showRange_ = on;
    notify(Change::view);
    if (differs) render();
}

void LookBuilder::setSideBySide(bool on) {
    const bool differs = on != sideBySide_;
    sideBySide_ = on;
    notify(Change::view);
    if (differs) render();
}

void LookBuilder::setShowClipping(bool on) {
    const bool differs = on != showClipping_;
    showClipping_ = on;
    notify(Change::view);
    if (differs && mode_ == Mode::photo) render();
}

void LookBuilder::setZoomed(bool on) {
    zoomed_ = on;
    notify(Change::zoom);
}


void LookBuilder::setVariationImage(int index, QImage image) {
    if (index < 0 || index >= int(variationImages_.size())) return;
    variationImages_[std::size_t(index)] = std::move(image);
    notify(Change::variations);
}

void LookBuilder::setVariationSpread(double percent) {
    variationSpread_ = percent;
    notify(Change::variations);
}

void LookBuilder::setProof(std::vector<ProofTile> tiles) {
    proof_ = std::move(tiles);
    notify(Change::pictures);
}

void LookBuilder::setChecks(std::vector<ProofCheck> checks) {
    checks_ = std::move(checks);
    notify(Change::checks);
}

void LookBuilder::setMissingProofPhotos(int count) {
    missingProofPhotos_ = count;
    notify(Change::pictures);
}

}  // namespace k58
