#pragma once
// How to bring a finished hand-off into Lightroom: which zip to import and where it is, where
// the looks appear, and where the copy for Lightroom Classic and Photoshop is (neither runs
// on Linux), with buttons that show the zip and open that folder.
#include "ui/controls/sheet.h"

#include "looks/lightroom_cloud.h"

namespace k58 {

class ModelState;

class LightroomHandoffSheet : public Sheet {
    Q_OBJECT
public:
    LightroomHandoffSheet(ModelState& model, LightroomHandoff handoff, QWidget* parent = nullptr);
    QLabel* title() const { return title_; }
    const std::vector<QLabel*>& steps() const { return steps_; }
    // "All My Looks (N)"; none unless one look was handed off and the user has two or more.
    QPushButton* allButton() const { return all_; }
    // Where the copy for Lightroom Classic and Photoshop is, and the buttons that show the zip
    // and open that folder.
    QLabel* classicNote() const { return classicNote_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* openFolderButton() const { return openFolder_; }

private:
    ModelState& model_;
    LightroomHandoff handoff_;
    QLabel* title_;
    std::vector<QLabel*> steps_;
    QPushButton* all_ = nullptr;
    QLabel* classicNote_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* openFolder_ = nullptr;
};

}  // namespace k58
