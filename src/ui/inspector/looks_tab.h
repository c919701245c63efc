#pragma once
// The Looks tab: the look being edited, the applied look with its strength and target, the
// built-in looks in their groups and My Looks (rows or tiles, drawn by one widget per group,
// not one per look), and the look tools.
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/look.h"
#include "edit/sub_records.h"

class QAction;
class QLineEdit;
class QVBoxLayout;

namespace k58 {

class ModelState;
class DefaultsStore;
struct EditSettings;

// ---- the rules of the list, apart from its widgets ----
struct LookListRules {
    // Built-in looks grouped by the first appearance of each group, user looks left out.
    static std::vector<std::pair<std::string, std::vector<Look>>> groups(const std::vector<Look>& looks);
    static std::vector<Look> mine(const std::vector<Look>& looks);
    // The folder step (none: all, "★": favourites, else that folder), then a case-insensitive
    // substring of the name or the folder (accents count, the query is not trimmed).
    static std::vector<Look> filtered(const std::vector<Look>& mine, const std::optional<std::string>& shelf,
                                      const std::string& query);
    // The search field and chips show with 7 or more looks, any folder or any favourite.
    static bool showsFilter(const std::vector<Look>& mine);
    // The folders of the user's looks, sorted, without the empty one.
    static std::vector<std::string> shelves(const std::vector<Look>& mine);
    // Whether the id names one of the user's own looks (the only ones that can be reordered).
    static bool isOwnLook(const std::vector<Look>& looks, const std::string& id);
    // A typed folder name without its leading and trailing spaces and tabs; none when nothing is left.
    static std::optional<std::string> shelfName(const QString& typed);
    // 2 tile columns below 308 points, else 3.
    static int columns(double width);
    // The photo's own thumbnail's width / height within 0.66…1.5; 1 without one.
    static double tileAspect(const QImage* photoThumb);
    // The strength a row shows: "63%".
    static std::string strengthText(double strength);
    // What the look block says with no look applied: taking a look off leaves its film on,
    // and the block says so ("… Film stays on: grain and halation.").
    static std::string noLookNote(const EditSettings& settings);
    // Where each look's row or tile lies in a collection of `width` points, and its height.
    static std::vector<Rect> itemRects(std::size_t count, double width, bool asList, int columns, double aspect,
                                       double* height);
};

class LooksTab : public QWidget {
    Q_OBJECT
public:
    explicit LooksTab(ModelState& model, std::optional<double> width = std::nullopt, QWidget* parent = nullptr);
    bool asList() const { return asList_; }
    void setAsList(bool list);
    const std::optional<std::string>& shelf() const { return shelf_; }
    void setShelf(std::optional<std::string> shelf);
    void setQuery(const QString& query);
    double layoutWidth() const;

Q_SIGNALS:
    void layoutChanged();

private:
    void rebuildLooks();
    QWidget* currentLook();
    QWidget* lookTools();
    // "Match <camera> to <reference>": shown while the photo's camera has a learnt match.
    QWidget* cameraMatchSwitch(QWidget* parent);

    ModelState& model_;
    std::optional<double> width_;
    bool asList_ = true;
    std::optional<std::string> shelf_;
    std::string query_;
    QVBoxLayout* looksColumn_ = nullptr;
    QWidget* looksHolder_ = nullptr;
};

}  // namespace k58
