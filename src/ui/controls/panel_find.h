#pragma once
// The inspector's find target: the section to scroll to and the one that glows for 1.6 s
// after a reveal; and the small text pieces of the panels (tips that follow the "showPanelTips"
// preference, hints, captions).
#include <QLabel>
#include <QObject>

#include <optional>
#include <string>

namespace k58 {

class DefaultsStore;

class PanelFind : public QObject {
    Q_OBJECT
public:
    static PanelFind& shared();
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    const std::optional<std::string>& scrollTarget() const { return scrollTarget_; }
    // Scrolls to a section and lights it; the light goes out 1.6 s later unless another
    // section was revealed meanwhile (a second reveal of the same one does not extend it).
    void reveal(const std::string& id);
    void clearScrollTarget();
    // Scrolls to a section without lighting it.
    void scrollTo(const std::string& id);
    static constexpr int glowMillis = 1600;

    // Whether panel tips are shown: the "showPanelTips" preference (off unless set), read
    // once; turning it on or off stores it and shows or hides every tip at once.
    bool tipsShown() const;
    void setTipsShown(bool shown);
    // The store that keeps the preference: the process's defaults until a model's panels
    // hand over the model's own, whose value then holds.
    void useDefaults(DefaultsStore& store);
    // Goes back to the process's defaults when `store` is the one in use (it is about to go).
    void forgetDefaults(const DefaultsStore& store);
    DefaultsStore& defaults() const;

Q_SIGNALS:
    void highlightChanged();
    void scrollTargetChanged();
    void tipsChanged(bool shown);

private:
    std::optional<std::string> highlighted_, scrollTarget_;
    mutable std::optional<bool> tips_;
    DefaultsStore* defaults_ = nullptr;
};

// The store that keeps "showPanelTips" (PanelFind::shared().defaults()).
DefaultsStore& panelTipsDefaults();

enum class PanelText { tip, hint, eyebrow };
// A label in one of the panel text styles; the text is shown as plain text. Tips hide while
// the tips preference is off.
QLabel* panelText(PanelText kind, const QString& text, QWidget* parent = nullptr);

}  // namespace k58
