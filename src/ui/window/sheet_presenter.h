#pragma once
// Shows the window's sheets from the model: a feature sets a presenting property (a flag or
// an item), the matching sheet opens window-modal, built anew, and closing it sets the
// property back. One sheet is up at a time; a second property set meanwhile waits its turn.
// An item whose identity changes while its sheet is up gets a new sheet. A property with no
// sheet registered (the Photos library's, which cannot exist on this platform) is set back
// at once, unless another part of the window answers it: a flag left up with nothing to
// close it would turn the one-key shortcuts off for good.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "model/model_row_type.h"

namespace k58 {

class SheetPresenter : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QDialog*(QWidget* parent)>;

    SheetPresenter(ModelState& model, QWidget* window);
    // The sheet of a presenting property; an existing registration is replaced.
    void registerSheet(ModelRow prop, Factory make);
    bool hasSheet(ModelRow prop) const { return factories_.count(prop) != 0; }
    // A presenting property that another part of the window shows and puts down itself.
    void answeredElsewhere(ModelRow prop);
    // Every presenting property, in the window's order.
    static const std::vector<ModelRow>& presentingProps();
    static bool isPresenting(ModelRow prop);

    QDialog* current() const { return current_; }
    std::optional<ModelRow> currentProp() const { return currentProp_; }

Q_SIGNALS:
    // A sheet was opened.
    void presented(ModelRow prop, QDialog* sheet);

private:
    void changed(ModelRow prop);
    void present(ModelRow prop);
    void closed(ModelRow prop, const std::string& identity);
    void next();
    // Sets the property back while nothing answers it.
    void lowerUnanswered(ModelRow prop);

    ModelState& model_;
    QPointer<QWidget> window_;
    std::map<ModelRow, Factory> factories_;
    std::set<ModelRow> elsewhere_;
    QPointer<QDialog> current_;
    std::optional<ModelRow> currentProp_;
    std::string currentIdentity_;
    std::deque<ModelRow> waiting_;
};

}  // namespace k58
