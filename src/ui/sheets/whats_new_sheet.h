#pragma once
// The What's New sheet: five changes of the interface, each with a "Show Me" that closes the
// sheet and then puts the window into the state that shows it. However it closes, it marks
// itself seen in the user defaults so that it comes up only once.
#include "ui/controls/sheet.h"

#include <vector>

namespace k58 {

class ModelState;

class WhatsNewSheet : public Sheet {
    Q_OBJECT
public:
    explicit WhatsNewSheet(ModelState& model, QWidget* parent = nullptr);
    ~WhatsNewSheet() override;
    // The rows' buttons, in the rows' order, and "Done".
    const std::vector<QPushButton*>& showMeButtons() const { return showMe_; }
    QPushButton* doneButton() const { return done_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void markSeen();
    ModelState& model_;
    std::vector<QPushButton*> showMe_;
    QPushButton* done_;
    bool marked_ = false;
};

}  // namespace k58
