#pragma once
// The foldable block that limits where a layer acts: a window of tones, colours around a hue
// and colours over a chroma. It edits one range through the binding its owner gives (every
// write a whole new range) and calls nothing of the model itself.
#include <QWidget>

#include <functional>
#include <optional>

#include "looks/look_layer.h"
#include "ui/lab/lab_binding.h"

class QAbstractButton;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace k58 {

class HueSlider;

struct RangeBinding {
    std::function<LayerRange()> get;
    std::function<void(const LayerRange&)> set;
    std::function<void(bool)> held;  // told as a slider's drag starts and ends
};
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

class RangeEditor : public QWidget {
    Q_OBJECT
public:
    // Without `pick` there is no pick button; without `showWhere` no eye button.
    RangeEditor(RangeBinding range, std::function<void()> pick, std::optional<FlagBinding> showWhere,
                QWidget* parent = nullptr);
    // Shows the range and the flag as they are now.
    void refresh();
    bool isOpen() const { return open_; }
    // What a click on the header row does: the controls fold in or out over 0.2 s while shown.
    void toggleOpen();
    bool folding() const;
    // Brings a running fold to its end at once.
    void settleFolding();

    QWidget* headerRow() const { return header_; }
    QLabel* chevron() const { return chevron_; }
    bool chevronPointsDown() const { return chevronDown_; }
    QToolButton* pickButton() const { return pick_; }
    QToolButton* eyeButton() const { return eye_; }
    QToolButton* everywhereButton() const { return everywhere_; }
    QWidget* controls() const { return controls_; }
    QWidget* tonesBar() const { return bar_; }
    const SliderSet& sliders() const { return sliders_; }  // From, To, Softness, Colours within, Only colours over
    HueSlider* around() const { return around_; }

private:
    void write(const std::function<void(LayerRange&)>& edit);
    void fold(bool in);
    RangeBinding range_;
    std::optional<FlagBinding> showWhere_;
    bool open_ = false;
    bool chevronDown_ = false;
    QWidget* header_;
    QLabel* chevron_;
    QToolButton* pick_ = nullptr;
    QToolButton* eye_ = nullptr;
    QToolButton* everywhere_;
    QWidget* controls_;
    QWidget* bar_;
    SliderSet sliders_;
    HueSlider* around_;
    QVariantAnimation* folding_ = nullptr;
    bool foldingIn_ = false;
};

}  // namespace k58
