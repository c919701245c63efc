#pragma once
// The progress of a long look job (adding every look to Lightroom, importing Lightroom
// files): its title, a bar, what it is doing, and Stop, which keeps what was made so far.
#include "ui/controls/sheet.h"

namespace k58 {

class ModelState;

class LookWorkSheet : public Sheet {
    Q_OBJECT
public:
    explicit LookWorkSheet(ModelState& model, QWidget* parent = nullptr);
    // Stop and Escape stop the job.
    void reject() override;
    QProgressBar* bar() const { return bar_; }
    QLabel* status() const { return status_; }

private:
    ModelState& model_;
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* status_;
};

}  // namespace k58
