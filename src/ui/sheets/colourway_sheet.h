#pragma once
// "Colourway variants": the open photo's garment recoloured to every colourway of the shared
// list, previewed on a small rendition and made at full size as files named and captioned as
// recolours. Preparing, the previews and making run off the window's thread.
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"
#include <QImage>
#include <QUrl>

#include "retail/colourway.h"

namespace k58 {

class ModelState;

class ColourwaySheet : public Sheet {
    Q_OBJECT
public:
    ColourwaySheet(ModelState& model, QWidget* parent = nullptr);
    ~ColourwaySheet() override;

    const std::vector<Colourway>& colourways() const { return colourways_; }
    // Every change of the list is saved at once and redraws the previews.
    void setColourways(std::vector<Colourway> list);
    void addColourway();
    void setTolerance(double t);
    void setVariation(double v);
    void setShowSelection(bool on);
    void setOriginalName(const std::string& name) { originalName_ = name; }
    void make();
    bool ready() const { return base_ != nullptr; }
    bool working() const { return working_; }
    const std::string& error() const { return error_; }
    const std::map<Uuid, QImage>& previews() const { return previews_; }
    const OkLab& source() const { return source_; }
    QPushButton* makeButton() const { return make_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare();
    void renderPreviews();
    void rebuildRows();
    void refresh();

    ModelState& model_;
    std::optional<QUrl> photo_;
    std::vector<Colourway> colourways_;
    std::shared_ptr<const Image> base_, mask_;
    OkLab source_{0.6, 0, 0};
    double tolerance_ = 0.09, variation_ = 0.8;
    bool showSelection_ = false;
    std::map<Uuid, QImage> previews_;
    QImage selectionImage_;
    std::string originalName_;
    bool working_ = false;
    std::string error_;
    std::shared_ptr<std::stop_source> stop_;
    bool previewRunning_ = false, previewPending_ = false;
    QWidget* box_ = nullptr;
    QLabel* boxText_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* make_ = nullptr;
};

}  // namespace k58
