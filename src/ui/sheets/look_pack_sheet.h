#pragma once
// "Make a look pack": the own looks to include, the pack's name, version, author, website and
// licence, the formats and extras, then a folder; the build runs in the background with a
// progress bar, and Cancel (or Escape) stops it.
#include "ui/controls/sheet.h"

#include <set>
#include <string>

#include "looks/pack_options.h"
#include <memory>
#include <stop_token>

namespace k58 {

class ModelState;

class LookPackSheet : public Sheet {
    Q_OBJECT
public:
    explicit LookPackSheet(ModelState& model, QWidget* parent = nullptr);
    ~LookPackSheet() override;

    const std::set<std::string>& chosen() const { return chosen_; }
    const PackOptions& options() const { return o_; }
    bool building() const { return building_; }
    void make();
    // Escape and Cancel: while a build runs they stop it, else the sheet closes.
    void reject() override;

    QLineEdit* nameField() const { return name_; }
    QPushButton* makeButton() const { return make_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* previewsLine() const { return previews_; }
    QLabel* hint() const { return hint_; }
    QLabel* statusLine() const { return status_; }
    QProgressBar* progressBar() const { return bar_; }
    QCheckBox* cameraMatchedBox() const { return matched_; }
    QPlainTextEdit* licenceEditor() const { return licence_; }
    QComboBox* licencePicker() const { return licencePicker_; }

private:
    void refresh();
    void fillLooks();
    void progressed(double fraction, const std::string& status);
    void ended(bool ok);
    ModelState& model_;
    PackOptions o_;
    std::set<std::string> chosen_;
    bool building_ = false;
    std::shared_ptr<std::stop_source> stop_;
    QVBoxLayout* lookList_;
    QLabel* hint_;
    QLabel* previews_;
    QLineEdit* name_;
    QCheckBox* matched_;
    QComboBox* licencePicker_;
    QPlainTextEdit* licence_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* make_;
};

}  // namespace k58
