#pragma once
// The survey: up to six selected photos side by side in place of the photo, each rendered with
// its own edit, with its name, stars and flag; a click opens one while the survey stays.
#include <QWidget>

#include <optional>

class QLabel;

namespace k58 {

class ModelState;
class GlassButton;
class Spinner;

struct SurveyGrid {
    int columns = 1;
    int rows = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    friend bool operator==(const SurveyGrid&, const SurveyGrid&) = default;
};
// The grid of n photos in a view of width by height (the header takes 44 points).
SurveyGrid surveyGrid(int n, double width, double height);

class SurveyView : public QWidget {
    Q_OBJECT
public:
    explicit SurveyView(ModelState& model, QWidget* parent = nullptr);
    // The rectangle of cell i, and the cell at a point.
    QRectF cellRect(int i) const;
    std::optional<int> cellAt(QPointF at) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void placeSpinners();
    ModelState& model_;
    QLabel* title_;
    GlassButton* done_;
    std::vector<Spinner*> spinners_;
};

}  // namespace k58
