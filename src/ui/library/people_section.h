#pragma once
// The library sidebar's People: one compact row per face group (a round face picture, the
// person's name or "Unnamed", the number of photos), at most 14; a click shows the group's
// photos, the row's menu names or renames it through a small prompt. While there are no
// groups, one line says why. Draws only what the model holds.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "library/face_groups.h"
#include "model/model_types.h"

namespace k58 {

class ModelState;

// What one row shows.
struct PeopleRow {
    std::string id;
    std::string title;      // the name, or "Unnamed"
    bool named = false;     // unnamed rows are drawn fainter
    std::int64_t photos = 0;
    std::string menuTitle;  // "Rename…" or "Name…"
    friend bool operator==(const PeopleRow&, const PeopleRow&) = default;
};

struct PeopleRows {
    static constexpr int maxRows = 14;
    static constexpr int rowHeight = 26;
    // The rows of the first 14 groups, in order.
    static std::vector<PeopleRow> of(const std::vector<FaceGroup>& groups);
    // The line shown instead of rows: none while there are groups.
    static std::optional<std::string> hint(const std::vector<FaceGroup>& groups, const std::optional<Progress>& indexing);
};

class PeopleSection : public QWidget {
    Q_OBJECT
public:
    explicit PeopleSection(ModelState& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The row at a point of the widget; none between or below the rows.
    std::optional<int> rowAt(const QPoint& at) const;
    // The naming prompt for a group ("Who is this?"); saves through the model.
    void askName(const FaceGroup& group);
    bool hasThumb(const std::string& id) const { return thumbs_.contains(id); }

Q_SIGNALS:
    // The number of rows or the hint changed: the sidebar lays its rows out again.
    void heightChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();
    void makeMissingThumbs();

    ModelState& model_;
    std::vector<PeopleRow> rows_;
    std::optional<std::string> hint_;
    std::map<std::string, QImage> thumbs_;  // by group id; only grows while the view lives
    bool thumbsQueued_ = false;
};

}  // namespace k58
