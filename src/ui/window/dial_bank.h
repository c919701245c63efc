#pragma once
// The dial bank under the photo in the dials layout: a switch of banks and a row of large
// sliders, one per field of the chosen bank, each writing straight into the current edit.
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;

namespace k58 {

class ModelState;
class Segmented;

class DialBank : public QWidget {
    Q_OBJECT
public:
    explicit DialBank(ModelState& model, QWidget* parent = nullptr);
    // The keys of the dials shown, for tests.
    const std::vector<std::string>& shownKeys() const { return shown_; }

private:
    void rebuild();
    void refreshValues();

    ModelState& model_;
    Segmented* switch_;
    QHBoxLayout* row_;
    std::vector<std::string> names_;
    std::vector<std::string> shown_;
};

}  // namespace k58
