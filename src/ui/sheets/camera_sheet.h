#pragma once
// "Camera on a cable": the cameras plugged in by USB, each on a card with its state and what
// can be done with it (import what is new, shoot tethered, the shutter, live view,
// reconnecting), the download's progress and the browser's warnings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"

namespace k58 {

class ModelState;

// Which buttons a camera card shows, and whether the import button can be pressed.
struct CameraCardButtons {
    bool reconnect = false;
    bool importNew = false;
    bool importEnabled = false;
    bool liveView = false;
    bool takePicture = false;  // with "Stop" right after it
    bool shootTethered = false;
    friend bool operator==(const CameraCardButtons&, const CameraCardButtons&) = default;
};
struct CameraCardFacts {
    bool sonyRemote = false;   // connected in PC Remote
    bool hasStatus = false;    // the Sony connection has a status line for it
    bool otherApps = false;    // other programs that can hold a camera are running
    bool downloading = false;  // a download of any camera runs
    bool copying = false;      // an import copies (a second one would be refused)
    bool ready = false;        // its list of files is complete
    bool canShoot = false;
    bool tethering = false;    // it is the camera shooting tethered
};
CameraCardButtons cameraCardButtons(const CameraCardFacts& facts);

// A card's status line: the Sony status (a warning unless connected in PC Remote), else
// "N photos on the camera" once ready, else "Reading the camera…".
struct CameraStatusLine {
    std::string text;
    bool warning = false;
    friend bool operator==(const CameraStatusLine&, const CameraStatusLine&) = default;
};
CameraStatusLine cameraStatusLine(const std::optional<std::string>& remoteStatus, bool sonyRemote, bool ready,
                                  std::size_t photos);

// "Downloading 3 of 10"; and the bar's total (at least 1).
std::string downloadingText(std::int64_t done, std::int64_t total);
std::int64_t downloadBarTotal(std::int64_t total);

class CameraSheet : public Sheet {
    Q_OBJECT
public:
    CameraSheet(ModelState& model, QWidget* parent = nullptr);
    ~CameraSheet() override;

    // The other programs that can hold a camera (read from the process table when shown).
    void setOtherApps(std::vector<std::string> apps);
    // What the checks read.
    QWidget* cameraArea() const { return area_; }

private:
    void refresh();

    ModelState& model_;
    bool copying_ = false;  // an import copied at the last refresh
    std::vector<std::string> otherApps_;
    QWidget* area_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* appsWarning_ = nullptr;
};

}  // namespace k58
