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

#include "model/model_state.h"

namespace k58 {

class SheetPresenter : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QDialog*(QWidget* parent)>;

    SheetPresenter(ModelState& model, QWidget* window);
    // The sheet of a presenting property; an existing registration is replaced.
    void registerSheet(ModelState::Prop prop, Factory make);
    bool hasSheet(ModelState::Prop prop) const { return factories_.count(prop) != 0; }
    // A presenting property that another part of the window shows and puts down itself.
    void answeredElsewhere(ModelState::Prop prop);
    // Every presenting property, in the window's order.
    static const std::vector<ModelState::Prop>& presentingProps();
    static bool isPresenting(ModelState::Prop prop);

    QDialog* current() const { return current_; }
    std::optional<ModelState::Prop> currentProp() const { return currentProp_; }

Q_SIGNALS:
    // A sheet was opened.
    void presented(ModelState::Prop prop, QDialog* sheet);

private:
    void changed(ModelState::Prop prop);
    void present(ModelState::Prop prop);
    void closed(ModelState::Prop prop, const std::string& identity);
    void next();
    // Sets the property back while nothing answers it.
    void lowerUnanswered(ModelState::Prop prop);

    ModelState& model_;
    QPointer<QWidget> window_;
    std::map<ModelState::Prop, Factory> factories_;
    std::set<ModelState::Prop> elsewhere_;
    QPointer<QDialog> current_;
    std::optional<ModelState::Prop> currentProp_;
    std::string currentIdentity_;
    std::deque<ModelState::Prop> waiting_;
};

}  // namespace k58
