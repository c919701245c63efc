#pragma once
// The bar under the photo while soft proofing: the printer profile, the rendering intent,
// paper simulation and the gamut warning, Export for Print and Done. Every change is stored.
#include <QWidget>

class QCheckBox;
class QMenu;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;
class Segmented;

class ProofBar : public QWidget {
    Q_OBJECT
public:
    explicit ProofBar(ModelState& model, QWidget* parent = nullptr);
    QToolButton* profileButton() const { return profile_; }
    QMenu* profileMenu() const { return menu_; }
    // The profile menu's label before it is cut to the button's width.
    const QString& profileLabel() const { return label_; }
    Segmented* intentControl() const { return intent_; }
    QCheckBox* paperBox() const { return paper_; }
    QCheckBox* gamutBox() const { return gamut_; }
    GlassButton* exportButton() const { return export_; }
    GlassButton* doneButton() const { return done_; }

protected:
    // The profile folders are walked when the bar appears, never while it paints.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fillMenu();
    void elideProfile();
    QString label_;
    ModelState& model_;
    QToolButton* profile_;
    QMenu* menu_;
    Segmented* intent_;
    QCheckBox* paper_;
    QCheckBox* gamut_;
    GlassButton* export_;
    GlassButton* done_;
};

}  // namespace k58
