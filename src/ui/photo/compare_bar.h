#pragma once
// The floating bar over the photo while comparing: the four compare layouts, what the before
// side shows (the original, the edit without its Colour tab or its masks, or a snapshot), and
// a stop button.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "colour/grade_snapshot.h"
#include "model/model_types.h"

class QToolButton;

namespace k58 {

class ModelState;
class PhotoStage;

const char* compareLayoutTitle(CompareLayout layout);
const char* compareLayoutSymbol(CompareLayout layout);
// The before side's name in the bar: a snapshot's name in snapshot mode ("Snapshot" when it is
// gone), else the mode's title.
std::string beforeSideName(CompareMode mode, const std::optional<Uuid>& snapshotID,
                           const std::vector<GradeSnapshot>& snapshots);

class CompareBar : public QWidget {
    Q_OBJECT
public:
    CompareBar(ModelState& model, PhotoStage* stage);
    QToolButton* beforeMenu() const { return before_; }
    QToolButton* layoutButton(CompareLayout layout) const { return layouts_[std::size_t(layout)]; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void place();
    ModelState& model_;
    PhotoStage* stage_;
    std::vector<QToolButton*> layouts_;
    QToolButton* before_;
    QToolButton* stop_;
};

}  // namespace k58
