// The window choices the model keeps in the user defaults: read back at construction with
// each key's fallback, written by the rows' handlers on every write.
#include "model/app_model.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/render_model.h"

#include "platform/defaults_store.h"

namespace k58 {

bool UIScale::largeText = false;
bool UIScale::greySurround = false;

namespace {

// "Stored value if it is a boolean, else true".
bool storedBoolElseTrue(const DefaultsStore& d, std::string_view key) { return d.boolean(key).value_or(true); }

// The defaults' boolean reading: false when absent or not a boolean.
bool boolReading(const DefaultsStore& d, std::string_view key) { return d.boolean(key).value_or(false); }

// A width: the stored number when it is greater than 0 (and a number at all).
double positiveNumber(const DefaultsStore& d, std::string_view key, double fallback) {
    auto n = d.number(key);
    return n && *n > 0 ? *n : fallback;
}

// An enumeration stored by its raw value, matched exactly.
template <class E>
E storedCase(const DefaultsStore& d, std::string_view key, E fallback) {
    auto text = d.text(key);
    if (!text) return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

std::vector<std::string> splitQuickKeys(const std::string& stored) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find(',', start);
        if (end == std::string::npos) end = stored.size();
        if (end > start) keys.push_back(stored.substr(start, end - start));  // no trimming
        start = end + 1;
    }
    return keys;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ',';
        out += keys[i];
    }
    return out;
}

}  // namespace

// The first values are stored straight into the state: reading a choice back writes
// nothing and requests nothing.
void AppModel::readWindowPreferences() {
    const DefaultsStore& d = *defaults_;
    masksModel().state_.showMaskOverlay = storedBoolElseTrue(d, "showMaskOverlay");
    state_.quickKeys = splitQuickKeys(d.text("quickKeys").value_or(""));
    state_.surround = storedCase(d, "surround", Surround::dark);
    state_.mat = storedCase(d, "mat", PhotoMat::none);
    state_.largeText = boolReading(d, "largePanelText");
    state_.compareLayout = storedCase(d, "compareLayout", CompareLayout::split);
    state_.autoAdvance = boolReading(d, "autoAdvance");
    state_.showSidebar = storedBoolElseTrue(d, "showSidebar");
    state_.showStrip = storedBoolElseTrue(d, "showStrip");
    state_.panelWidth = positiveNumber(d, "panelWidth", 330);
    state_.layout = storedCase(d, "layout", WindowLayout::standard);
    state_.appearance = storedCase(d, "appearance", Appearance::system);
    state_.lookWidth = positiveNumber(d, "lookWidth", 268);
    state_.showLookColumn = storedBoolElseTrue(d, "showLookColumn");
    state_.dialBank = d.text("dialBank").value_or("Light");
    state_.compactShowsLook = storedBoolElseTrue(d, "compactShowsLook");
    state_.showSnapshots = storedBoolElseTrue(d, "snapshotsOpen");
}

void AppModel::quickKeysWritten() { defaults_->set("quickKeys", joined(quickKeys())); }
void AppModel::surroundWritten() {
    defaults_->set("surround", std::string(rawValue(surround())));
    UIScale::greySurround = surround() == Surround::grey;
}
void AppModel::matWritten() { defaults_->set("mat", std::string(rawValue(mat()))); }
void AppModel::largeTextWritten() {
    defaults_->set("largePanelText", largeText());
    UIScale::largeText = largeText();
}
void AppModel::compareLayoutWritten() { defaults_->set("compareLayout", std::string(rawValue(compareLayout()))); }
void AppModel::autoAdvanceWritten() { defaults_->set("autoAdvance", autoAdvance()); }
void AppModel::showSidebarWritten() { defaults_->set("showSidebar", showSidebar()); }
void AppModel::showStripWritten() { defaults_->set("showStrip", showStrip()); }
void AppModel::panelWidthWritten() { defaults_->set("panelWidth", panelWidth()); }
void AppModel::layoutWritten() { defaults_->set("layout", std::string(rawValue(layout()))); }
// The window applies the appearance itself when it sees the write.
void AppModel::appearanceWritten() { defaults_->set("appearance", std::string(rawValue(appearance()))); }
void AppModel::lookWidthWritten() { defaults_->set("lookWidth", lookWidth()); }
void AppModel::showLookColumnWritten() { defaults_->set("showLookColumn", showLookColumn()); }
void AppModel::dialBankWritten() { defaults_->set("dialBank", dialBank()); }
void AppModel::compactShowsLookWritten() { defaults_->set("compactShowsLook", compactShowsLook()); }
void AppModel::showSnapshotsWritten() { defaults_->set("snapshotsOpen", showSnapshots()); }

void EditModel::toggleQuick(const std::string& key) {
    auto keys = m_.quickKeys();
    auto found = std::find(keys.begin(), keys.end(), key);
    if (found != keys.end()) {
        keys.erase(found);
        m_.setQuickKeys(std::move(keys));
        return;
    }
    keys.push_back(key);
    m_.setQuickKeys(std::move(keys));
    auto sections = m_.editSections();
    sections.insert("quick");
    m_.setEditSections(std::move(sections));
}

}  // namespace k58
