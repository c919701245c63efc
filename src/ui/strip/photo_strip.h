#pragma once
// The photo strip under the photo: one cell per visible photo (an item model over the
// model's visible photos, drawn by a delegate, so thousands cost no widgets), the open photo
// ringed and kept in view, its marks as badges, a context menu of marks, and the counter,
// Copy, Paste, Sync and Hide at its right.
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/commands/window_menus.h"

class QLabel;
class QListView;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;
struct PhotoMeta;

// What a cell shows, apart from its picture.
struct StripBadges {
    bool video = false, edited = false;
    std::optional<QColor> label;
    bool pick = false, reject = false;
    int stars = 0;
    long long copy = 0;  // the virtual copy's number (0: not a copy)
    bool pill() const { return pick || reject || stars > 0 || copy > 0; }
    // The pill's text pieces after the flag marks: "3★", "v2".
    std::string pillText() const;
};
StripBadges stripBadges(const QUrl& url, const PhotoMeta& meta, bool edited);

// The texts of the strip's tools.
struct StripTexts {
    static std::string counter(const ModelState& model);
    static std::string pasteHelp(std::size_t selected);
    static std::string syncLabel(std::size_t selected);
    static std::string syncItem(std::size_t selected);
    static std::string matchItem(std::size_t selected);
};

class PhotoStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { photoIndexRole = Qt::UserRole + 1 };
    explicit PhotoStripModel(ModelState& model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The photo index a row shows; -1 outside.
    int photoAt(int row) const;
    // The row of a photo index; -1 when it is not shown.
    int rowOf(int photoIndex) const;
    void reload();

private:
    ModelState& model_;
    std::vector<int> rows_;
};

class PhotoStripDelegate : public QStyledItemDelegate {
public:
    PhotoStripDelegate(ModelState& model, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {76, 54}; }

private:
    ModelState& model_;
};

class PhotoStrip : public QWidget {
    Q_OBJECT
public:
    explicit PhotoStrip(ModelState& model, QWidget* parent = nullptr);
    QListView* list() const { return list_; }
    PhotoStripModel* items() const { return items_; }
    QLabel* counter() const { return counter_; }
    GlassButton* paste() const { return paste_; }
    QToolButton* sync() const { return sync_; }
    // The context menu of a cell (built fresh; the caller shows or inspects it).
    QMenu* menuFor(int photoIndex, QWidget* parent);
    // What the photo actions of a cell's menu may raise (the window's sheets and host); without
    // it they run with the model alone and offer no sheet.
    void setMenuContext(std::function<MenuContext()> context) { context_ = std::move(context); }

private:
    void refreshTools();
    void scrollToCurrent();

    ModelState& model_;
    PhotoStripModel* items_;
    QListView* list_;
    QLabel* counter_;
    GlassButton* paste_;
    QToolButton* sync_;
    std::function<MenuContext()> context_;
};

}  // namespace k58
