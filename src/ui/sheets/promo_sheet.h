#pragma once
// "Promo images": Instagram slides, before/after pictures and a slider video of the edit's
// look on the sample photos, straight into a folder. While it runs the sheet stays up with
// a spinner; Cancel then stops the job between files.
#include "ui/controls/sheet.h"

#include <memory>
#include <stop_token>

namespace k58 {

class ModelState;

class PromoSheet : public Sheet {
    Q_OBJECT
public:
    explicit PromoSheet(ModelState& model, QWidget* parent = nullptr);
    ~PromoSheet() override;
    bool busy() const { return busy_; }
    void make();
    void reject() override;

    QLabel* description() const { return description_; }
    QLineEdit* brandField() const { return brand_; }
    QCheckBox* carouselBox() const { return carousel_; }
    QCheckBox* splitBox() const { return split_; }
    QCheckBox* videoBox() const { return video_; }
    QPushButton* makeButton() const { return make_; }

private:
    void refresh();
    ModelState& model_;
    bool busy_ = false;
    std::shared_ptr<std::stop_source> stop_;
    QLabel* description_;
    QLineEdit* brand_;
    QCheckBox* carousel_;
    QCheckBox* split_;
    QCheckBox* video_;
    QProgressBar* spinner_;
    QPushButton* cancel_;
    QPushButton* make_;
};

}  // namespace k58
