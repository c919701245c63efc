#pragma once
// "Ghost mannequin": the front shot on the mannequin and the inside-neck shot made into one
// picture on white. The shots are prepared, previewed and made off the window's thread; the
// preview follows the sliders, the latest position winning.
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"
#include <QImage>
#include <QUrl>

#include "retail/ghost.h"

namespace k58 {

class ModelState;

// The photos the pickers offer: the strip's, clips left out, in strip order.
std::vector<QUrl> ghostCandidates(const ModelState& model);

class GhostSheet : public Sheet {
    Q_OBJECT
public:
    GhostSheet(ModelState& model, QWidget* parent = nullptr);
    ~GhostSheet() override;

    const std::optional<QUrl>& front() const { return front_; }
    const std::optional<QUrl>& inside() const { return inside_; }
    void choose(std::optional<QUrl> front, std::optional<QUrl> inside);
    const GhostParams& params() const { return g_; }
    void setParams(const GhostParams& g);
    void setShowGuide(bool on);
    void prepare();
    void make();
    bool working() const { return working_; }
    bool prepared() const { return prepared_ != nullptr; }
    const std::string& error() const { return error_; }
    const QImage& preview() const { return preview_; }
    QPushButton* prepareButton() const { return prepareButton_; }
    QPushButton* makeButton() const { return makeButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void refresh();
    // A run has come back: false, with its error shown, when it failed.
    bool ended(bool ok, const std::string& error);
    void syncSliders();

    ModelState& model_;
    std::vector<QUrl> candidates_;
    std::optional<QUrl> front_, inside_;
    std::shared_ptr<const Ghost::Prepared> prepared_;
    GhostParams g_;
    bool showGuide_ = true;
    bool working_ = false;
    std::string error_;
    QImage preview_;
    std::shared_ptr<std::stop_source> stop_;
    bool previewRunning_ = false, previewPending_ = false;
    QComboBox* frontPicker_ = nullptr;
    QComboBox* insidePicker_ = nullptr;
    QPushButton* prepareButton_ = nullptr;
    QWidget* pane_ = nullptr;
    QLabel* paneText_ = nullptr;
    std::vector<QSlider*> sliders_;
    QCheckBox* guide_ = nullptr;
    QPushButton* makeButton_ = nullptr;
};

}  // namespace k58
