#pragma once
// The client-proof sheet: a contact sheet or a web gallery for a client, its title and
// options; "Make…" closes it and asks where the proof goes.
#include "ui/controls/sheet.h"

#include <string>

#include "model/model_types.h"
#include "print/client_proof.h"

namespace k58 {

class ModelState;

// "Contact sheet", "Web gallery for a client".
std::string proofSheetHeading(ProofKind kind);
std::string proofSheetDescription(ProofKind kind);

class ProofSheet : public Sheet {
    Q_OBJECT
public:
    ProofSheet(ModelState& model, ProofKind kind, QWidget* parent = nullptr);
    ProofKind kind() const { return kind_; }
    const ProofOptions& options() const { return o_; }
    // Closes the sheet, then makes the proof with a copy of the options.
    void make();

    QLabel* countLine() const { return count_; }
    QLineEdit* titleField() const { return title_; }
    QComboBox* columnsPicker() const { return columns_; }
    QComboBox* paperPicker() const { return paper_; }
    QCheckBox* namesBox() const { return names_; }
    QCheckBox* ratingsBox() const { return ratings_; }
    QLineEdit* watermarkField() const { return watermark_; }
    QPushButton* makeButton() const { return make_; }

private:
    void refresh();
    ModelState& model_;
    ProofKind kind_;
    ProofOptions o_;
    QLabel* count_;
    QLineEdit* title_;
    QComboBox* columns_ = nullptr;
    QComboBox* paper_ = nullptr;
    QCheckBox* names_ = nullptr;
    QCheckBox* ratings_ = nullptr;
    QLineEdit* watermark_;
    QPushButton* make_;
};

}  // namespace k58
