#pragma once
// The Lab's stage: the look on the photo, the proof board, the variations or the arrows, by
// the Lab's mode, with the dials bar along the bottom in every mode but the variations and
// a small spinner while the Lab renders. Switching modes shows pages that are kept: only
// the variations, arrows and 100 % views are made afresh each time they come into view.
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedLayout;

namespace k58 {

class ModelState;
class LabPhotoView;
class LookBuilder;
class ProofBoard;
class Spinner;

class BuilderStage : public QWidget {
    Q_OBJECT
public:
    BuilderStage(ModelState& model, LookBuilder& builder, QWidget* parent = nullptr);
    // The page shown now, and the dials bar (null in the variations mode).
    QWidget* currentPage() const;
    QWidget* dialsBar() const { return dials_; }
    LabPhotoView* photoView() const { return photo_; }
    ProofBoard* proofBoard() const { return proof_; }
    Spinner* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void showMode();
    void placeSpinner();

    ModelState& model_;
    LookBuilder& builder_;
    QStackedLayout* pages_;
    LabPhotoView* photo_;
    QScrollArea* proofScroll_;
    ProofBoard* proof_;
    QWidget* fresh_ = nullptr;  // the variations grid or the arrows view, made for its mode
    QWidget* dials_ = nullptr;
    Spinner* spinner_;
    std::optional<int> shownMode_;
};

}  // namespace k58
