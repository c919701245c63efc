#pragma once
// The snapshots section at the foot of the look column: the open photo's grade snapshots,
// newest first, with thumbnails, badges and dates; hovering previews one, a click goes back to
// it, and its menu mixes, compares, brings back parts, copies, renames and deletes.
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "colour/grade_snapshot.h"
#include "edit/edit_group.h"

class QLabel;
class QMenu;
class QScrollArea;
class QSlider;

namespace k58 {

class ModelState;
class GlassButton;
class SnapshotRows;

// "just now" under 45 seconds (and for dates ahead), "12 min ago" and the like under six
// hours, "HH:mm" today, else "d MMM, HH:mm", in local time.
std::string snapshotWhen(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now);
// "Mix with “NAME”", or "Mix colour tab, look from “NAME”" for a mix of some parts.
std::string mixTitle(const std::string& name, const std::optional<std::set<EditGroup>>& groups);
// The list's height for a number of snapshots: 48 a row, at most 232.
int snapshotListHeight(std::size_t count);
// The groups the "Bring Back Only…" and "Mix Only…" menus offer: those found when the pointer
// entered the row, else every group but the crop.
std::vector<EditGroup> snapshotMenuGroups(const std::optional<std::vector<EditGroup>>& differences);
// The badge of a snapshot's kind: symbol and help; none for the user's own.
std::optional<std::pair<const char*, const char*>> snapshotBadge(const std::optional<SnapshotKind>& kind);

class SnapshotsSection : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotsSection(ModelState& model, QWidget* parent = nullptr);
    SnapshotRows* rows() const { return rows_; }
    // The context menu of a snapshot, as a right-click opens it.
    QMenu* menuFor(const GradeSnapshot& snapshot, QWidget* parent);
    // Mixing as the row's button and the menu start it.
    void mix(const GradeSnapshot& snapshot, const std::optional<std::set<EditGroup>>& groups);

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    ModelState& model_;
    QWidget* toggle_;
    QLabel* chevron_;
    QLabel* count_;
    GlassButton* take_;
    QWidget* mixBar_;
    QLabel* mixTitle_;
    QSlider* mixSlider_;
    QLabel* mixAmount_;
    QScrollArea* scroll_;
    SnapshotRows* rows_;
    QLabel* empty_;
    std::map<Uuid, std::vector<EditGroup>> differences_;
    friend class SnapshotRows;
};

// The painted rows of the list (one widget, not one per snapshot).
class SnapshotRows : public QWidget {
    Q_OBJECT
public:
    SnapshotRows(ModelState& model, SnapshotsSection& section, QWidget* parent = nullptr);
    void refresh();
    std::optional<Uuid> hovered() const { return hovered_; }
    // The snapshot of the row at a point (the newest row on top).
    std::optional<GradeSnapshot> snapshotAt(QPoint at) const;
    QRect rowRect(int row) const;
    QRect compareRect(int row) const;
    QRect mixRect(int row) const;
    QSize sizeHint() const override;
    // The pointer moved onto another row or off the list.
    void hover(const std::optional<GradeSnapshot>& snapshot);
    static constexpr int rowHeight = 46;
    static constexpr int rowGap = 2;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    bool minisShown(const GradeSnapshot& s) const;
    bool comparing(const GradeSnapshot& s) const;
    bool mixing(const GradeSnapshot& s) const;
    ModelState& model_;
    SnapshotsSection& section_;
    std::optional<Uuid> hovered_;
};

}  // namespace k58
