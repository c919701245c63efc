#pragma once
// Making a lens profile from two of the window's photos (a plain wall for vignetting,
// straight lines for distortion), saving it, and deleting saved ones.
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"
#include <QUrl>

#include "colour/lens_profile.h"

namespace k58 {

class ModelState;
struct PhotoItem;

// The photos the pickers offer: the window's, clips left out, in their order.
std::vector<QUrl> lensPhotoCandidates(const std::vector<PhotoItem>& photos);
// "Distortion: barrel (k1 -0.120, k2 0.020)"; none without distortion.
std::optional<std::string> lensDistortionLine(const LensProfile& profile);
// "Vignetting: corners 0.5 stops darker"; none without vignetting.
std::optional<std::string> lensVignettingLine(const LensProfile& profile);
// The profile's name, or "Unknown camera and lens".
std::string lensResultTitle(const LensProfile& profile);

class LensProfileSheet : public Sheet {
    Q_OBJECT
public:
    LensProfileSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks.
    void choose(std::optional<QUrl> wall, std::optional<QUrl> lines);
    void measure();
    const std::optional<LensProfile>& result() const { return result_; }
    const std::string& message() const { return message_; }
    bool working() const { return working_; }
    const std::optional<QUrl>& lines() const { return lines_; }

private:
    void refresh();
    void refreshProfiles();
    void save();

    ModelState& model_;
    std::optional<QUrl> wall_, lines_;
    std::optional<LensProfile> result_;
    std::string message_;
    bool working_ = false;
    std::vector<QUrl> candidates_;
    QComboBox* wallPicker_ = nullptr;
    QComboBox* linesPicker_ = nullptr;
    QPushButton* measure_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* resultName_ = nullptr;
    QLabel* distortionLine_ = nullptr;
    QLabel* vignettingLine_ = nullptr;
    QWidget* profilesBox_ = nullptr;
    QVBoxLayout* profileRows_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace k58
