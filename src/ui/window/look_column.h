#pragma once
// The look column: the looks in a list, and below them (while a photo is open) the photo's
// snapshots. Choosing a name applies its look.
#include <QWidget>

class QListView;
class QStringListModel;
class QLabel;
class QFrame;
class QVariantAnimation;

namespace k58 {
class SnapshotsSection;
}

namespace k58 {

class ModelState;

class LookColumn : public QWidget {
    Q_OBJECT
public:
    explicit LookColumn(ModelState& model, QWidget* parent = nullptr);
    bool sliding() const;

private:
    void refresh();
    // Selects the row of the photo's look (none without one).
    void markChosen();
    // Eases the snapshots section from its height to its new one.
    void slideSnapshots();
    ModelState& model_;
    QListView* list_;
    QStringListModel* names_;
    QFrame* line_;
    SnapshotsSection* snapshots_ = nullptr;
    QVariantAnimation* slide_;
};

}  // namespace k58
