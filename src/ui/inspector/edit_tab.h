#pragma once
// The Edit tab: Quick, Light, Colour, Presence, Vignette and Curve in its first half; colour
// grading, the colour mixer, Detail, Lens, retouching, portrait and "Reset all edits" in its
// second. Each spread column is a tab of its own with its own curve channel and mixer band.
#include <string>

#include <QWidget>

#include "edit/enums.h"
#include "ui/controls/panel_rules.h"

class QVBoxLayout;

namespace k58 {

class ModelState;
class PanelSection;
struct LensProfile;

// The Lens section's row of the user's own profile: "My lens profile (LENS)", the camera
// for a profile without a lens name.
std::string lensProfileRowTitle(const LensProfile& profile);

class EditTab : public QWidget {
    Q_OBJECT
public:
    EditTab(ModelState& model, PanelPart part, QWidget* parent = nullptr);
    CurveChannel channel() const { return channel_; }
    int band() const { return band_; }
    void setChannel(CurveChannel channel);
    void setBand(int band);

Q_SIGNALS:
    void channelChanged();
    void bandChanged();

private:
    void buildFirst(QVBoxLayout* column);
    void buildSecond(QVBoxLayout* column);
    PanelSection* quickSection();
    PanelSection* lightSection();
    PanelSection* colourSection();
    PanelSection* presenceSection();
    PanelSection* vignetteSection();
    PanelSection* curveSection();
    PanelSection* gradingSection();
    PanelSection* mixerSection();
    PanelSection* detailSection();
    PanelSection* lensSection();
    PanelSection* retouchSection();
    PanelSection* portraitSection();
    // A section with the Edit tab's rules: bypass, and the reset its id has.
    PanelSection* section(const char* id, std::function<void()> onAuto = {});

    ModelState& model_;
    PanelPart part_;
    CurveChannel channel_ = CurveChannel::master;
    int band_ = 0;
};

}  // namespace k58
