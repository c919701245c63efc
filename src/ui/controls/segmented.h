#pragma once
// A row of mutually exclusive text buttons drawn in the theme's segment colours.
#include <QWidget>

#include <string>
#include <vector>

namespace k58 {

class Segmented : public QWidget {
    Q_OBJECT
public:
    explicit Segmented(QWidget* parent = nullptr);
    void setItems(const std::vector<std::string>& titles);
    void setSelected(int index);
    // The row's height and its titles' size, in pixels.
    void setMetrics(int height, double textPixels);
    int selected() const { return selected_; }
    int count() const { return int(titles_.size()); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<std::string> titles_;
    int selected_ = -1;
    double textPixels_ = 12;
};

}  // namespace k58
