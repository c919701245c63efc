#pragma once
// "Consistency across the set": the check's progress and, photo by photo, the exposure,
// background cast and product colour against the reference; checking again and matching the
// flagged photos.
#include "ui/controls/sheet.h"

class QTableWidget;

namespace k58 {

class ModelState;

class ConsistencySheet : public Sheet {
    Q_OBJECT
public:
    ConsistencySheet(ModelState& model, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QLabel* explanationLabel() const { return explanation_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* matchButton() const { return match_; }

private:
    void refresh();

    ModelState& model_;
    QLabel* explanation_ = nullptr;
    QLabel* measuring_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* match_ = nullptr;
};

}  // namespace k58
