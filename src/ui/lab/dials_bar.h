#pragma once
// The strip of large dials under the Lab's picture: the look's five built-in dials and,
// after a thin separator, one dial per custom dial of the stack. Every turn is one named
// step of the Lab's history; the bar reads the stack afresh on each change.
#include <QWidget>

#include <vector>

#include "platform/uuid.h"

class QHBoxLayout;
class QScrollArea;

namespace k58 {

class LookBuilder;
class ValueSlider;

class DialsBar : public QWidget {
    Q_OBJECT
public:
    explicit DialsBar(LookBuilder& lab, QWidget* parent = nullptr);
    const std::vector<ValueSlider*>& builtIn() const { return builtIn_; }
    const std::vector<ValueSlider*>& custom() const { return custom_; }
    QWidget* separator() const { return separator_; }
    // The custom dial's "Remove Dial" item.
    void removeDial(const Uuid& id);
    // The bar never widens the stage: dials that do not fit scroll sideways.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void rebuildCustom();
    void fitHeight();
    LookBuilder& lab_;
    QScrollArea* scroll_;
    QWidget* content_;
    QHBoxLayout* row_;
    std::vector<ValueSlider*> builtIn_;
    std::vector<ValueSlider*> custom_;
    std::vector<std::pair<Uuid, std::string>> customShown_;
    QWidget* separator_;
};

}  // namespace k58
