#pragma once
// The sheet that makes or edits a smart collection: name, rating, flag, label, kind, edited,
// camera, lens, keyword, ISO range and the taken-after/before days. Saving under a name that
// another smart collection has asks first, since that collection's rules would be replaced.
#include "ui/controls/sheet.h"

#include <functional>

#include <optional>
#include <string>

#include "library/smart_rules.h"

class QDateEdit;

namespace k58 {

class ModelState;

class SmartCollectionSheet : public Sheet {
    Q_OBJECT
public:
    SmartCollectionSheet(ModelState& model, std::optional<std::string> originalName, QWidget* parent = nullptr);
    // Shows the sheet for a new collection (none) or an existing one, modally.
    static void edit(ModelState& model, const std::optional<std::string>& name, QWidget* parent);

    SmartRules rules() const;
    std::string name() const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    // Stores the rules (asking before replacing another collection of that name when
    // `confirmReplace` is set), closes and opens the collection; false when nothing was saved.
    bool save(const std::function<bool(const std::string&)>& confirmReplace);

private:
    ModelState& model_;
    std::optional<std::string> original_;
    QLineEdit* name_;
    QComboBox *rating_, *flag_, *label_, *kind_;
    QCheckBox *edited_, *after_, *before_;
    QLineEdit *camera_, *lens_, *keyword_;
    QSpinBox *isoMin_, *isoMax_;
    QDateEdit *afterDay_, *beforeDay_;
    QPushButton* save_;
};

}  // namespace k58
