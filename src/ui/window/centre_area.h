#pragma once
// The middle column of the main window: what the user is looking at (the photo alone,
// beside a reference or the large colour volume, or the welcome view, grid or survey that
// replace it) on the centre's ground, the dial bank of the dials layout under it, and the
// row of bars at the bottom (crop, proof or match bar, or the timeline, selection bar and
// strip, with the Photos button in place of a hidden strip).
#include <QWidget>

#include "ui/controls/window_rules.h"

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace k58 {

class ModelState;
class GlassButton;
class SlideFrame;

class CentreArea : public QWidget {
    Q_OBJECT
public:
    // Views other parts of the window provide; a missing one is simply not shown (the photo
    // stands in for a missing welcome view, grid or survey).
    enum class Slot { welcome, grid, survey, reference, volume, cropBar, proofBar, matchBar, timeline, selectionBar,
                      strip, count };

    CentreArea(ModelState& model, QWidget* photo, QWidget* dialBank, QWidget* parent = nullptr);
    void setSlot(Slot slot, QWidget* view);
    QWidget* slot(Slot slot) const { return slots_[int(slot)]; }
    QWidget* photo() const { return photo_; }
    GlassButton* photosButton() const { return photosButton_; }
    // What is shown now.
    MainContent content() const { return content_; }
    bool dialRowShown() const;
    bool barRowShown() const;
    // The large colour volume's frame: it slides in from the trailing edge, fading.
    SlideFrame* volumeFrame() const { return volumeSlide_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Brings everything up to date; the dial bank and the bar row slide over `ms`.
    void refresh(int ms = 0);
    // The large volume's width beside the photo: its own 520 while the photo keeps room.
    int volumeWidth() const;

    ModelState& model_;
    QWidget* photo_;
    QWidget* dialBank_;
    QWidget* slots_[int(Slot::count)] = {};
    QVBoxLayout* column_;
    QWidget* main_;
    QStackedLayout* pages_;
    QWidget* photoPage_;
    QHBoxLayout* photoRow_;
    QWidget* dialRule_;
    QWidget* barRule_;
    QWidget* bars_;
    SlideFrame* dialSlide_ = nullptr;
    SlideFrame* barSlide_;
    SlideFrame* volumeSlide_ = nullptr;
    QVBoxLayout* barColumn_;
    QWidget* photosRow_;
    GlassButton* photosButton_;
    MainContent content_ = MainContent::photo;
};

}  // namespace k58
