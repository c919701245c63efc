#pragma once
// The open shared project: who is in it, the changes the others made to take or leave, the
// comments on the open photo and a field to add one, and closing the project.
#include "ui/controls/sheet.h"

namespace k58 {

class ModelState;

// A record's time as the sheet shows it: the time of day for today, else the day and time.
QString projectTimeText(double secondsSince1970);

class ProjectSheet : public Sheet {
    Q_OBJECT
public:
    explicit ProjectSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks.
    QLabel* titleLabel() const { return title_; }
    QLineEdit* commentField() const { return comment_; }
    QPushButton* postButton() const { return post_; }
    QWidget* changesBox() const { return changes_; }
    QWidget* commentsBox() const { return comments_; }
    void post();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshChanges();
    void refreshComments();
    ModelState& model_;
    QWidget* empty_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* people_ = nullptr;
    QLineEdit* me_ = nullptr;
    QWidget* changes_ = nullptr;
    QVBoxLayout* changeRows_ = nullptr;
    QLabel* commentsTitle_ = nullptr;
    QWidget* comments_ = nullptr;
    QVBoxLayout* commentRows_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QPushButton* post_ = nullptr;
    bool synced_ = false;
};

}  // namespace k58
