#pragma once
// The import rules, one editor each, edited in place in the model's list: starting edits and
// marks by camera, lens, ISO and kind. Saved at Apply, at Done and whenever the sheet closes.
#include "ui/controls/sheet.h"
#include <QFrame>

#include <cstdint>
#include <string>
#include <vector>

#include "import/import_rules.h"

namespace k58 {

class ModelState;

// The ISO fields: every character that is not a digit dropped, the rest read as a number; 0
// when nothing is left or it does not fit in 64 bits. The field shows 0 as empty.
std::int64_t isoFromText(const QString& text);
QString isoText(std::int64_t value);
// The keywords field: split at commas, each trimmed of spaces and tabs, empty ones dropped.
std::vector<std::string> keywordsFromText(const QString& text);

// One rule's editor, bound to the rule of its id in the model's list.
class RuleEditor : public QFrame {
    Q_OBJECT
public:
    RuleEditor(ModelState& model, const Uuid& id, QWidget* parent = nullptr);
    const Uuid& id() const { return id_; }
    void refresh();

    QCheckBox* enabledBox() const { return enabled_; }
    QLabel* summary() const { return summary_; }
    QLineEdit* cameraField() const { return camera_; }
    QLineEdit* isoFrom() const { return isoMin_; }
    QLineEdit* isoTo() const { return isoMax_; }
    QCheckBox* noiseBox() const { return noise_; }
    QSlider* noiseSlider() const { return noiseSlider_; }
    QComboBox* lookPicker() const { return look_; }
    QLineEdit* keywordsField() const { return keywords_; }
    QSpinBox* stars() const { return stars_; }
    QPushButton* removeButton() const { return remove_; }

private:
    const ImportRule* rule() const;
    void change(const std::function<void(ImportRule&)>& edit);

    ModelState& model_;
    Uuid id_;
    QCheckBox* enabled_;
    QLabel* summary_;
    QPushButton* remove_;
    QLineEdit *camera_, *lens_, *isoMin_, *isoMax_, *keywords_;
    QComboBox *kind_, *look_, *preset_;
    QCheckBox *noise_, *match_;
    QSlider* noiseSlider_;
    QLabel* noiseValue_;
    QSpinBox* stars_;
};

class ImportRulesSheet : public Sheet {
    Q_OBJECT
public:
    explicit ImportRulesSheet(ModelState& model, QWidget* parent = nullptr);
    std::vector<RuleEditor*> editors() const;
    QLabel* hint() const { return hint_; }
    QPushButton* applyButton() const { return apply_; }
    void addRule();
    void applyToSelected();
    void done(int result) override;

private:
    void rebuild();
    ModelState& model_;
    QVBoxLayout* list_;
    QLabel* hint_;
    QPushButton* apply_;
    std::vector<Uuid> shown_;
};

}  // namespace k58
