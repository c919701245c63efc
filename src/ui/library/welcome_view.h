#pragma once
// What the window shows while no photos are listed: a drop hint, Import from a card, Open,
// the five most recent folders and the last error.
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace k58 {

class AppModel;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);
    void refresh();
    QLabel* errorLine() const { return error_; }
    // The titles of the recent-folder buttons, in order.
    std::vector<std::string> recentTitles() const;

private:
    AppModel& model_;
    QVBoxLayout* recent_;
    QLabel* error_;
};

}  // namespace k58
