#pragma once
// The top layer of the main window: the loading card while a photo decodes with nothing on
// screen yet, and near the top the column of floating messages (the toast and the running
// import's progress). It never takes a click itself: everything passes through to the views
// below, except on a toast about a folder, where a link beside the layer shows the folder.
#include <QVariantAnimation>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

namespace k58 {

class ModelState;
class Spinner;

class Overlays : public QWidget {
    Q_OBJECT
public:
    explicit Overlays(ModelState& model, QWidget* parent = nullptr);
    bool loadingCardShown() const;
    // The rectangles drawn now, in widget points (empty when absent).
    QRectF cardRect() const;
    QRectF toastRect() const;
    QRectF importRect() const;
    // While a colour match is computed: "Matching to “ref.jpg”…", under the import's pill.
    QRectF workRect() const;
    QString workText() const;
    // The toast's text as drawn (kept while it slides out).
    const QString& toastText() const { return toastText_; }
    // The clickable area over a toast about a folder (hidden otherwise), and what a click
    // does with the folder (the file manager shows it, unless a test says otherwise).
    QWidget* toastLink() const { return link_; }
    void setFolderOpener(std::function<void(const std::filesystem::path&)> open) { openFolder_ = std::move(open); }

protected:
    // Keeps the layer over the whole of its parent, above its siblings.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    QSizeF toastSize() const;
    QSizeF importSize() const;
    // The message column's top: 60 points down, and below the header and the grid's filter
    // bar when they reach further; the toast slides in above it.
    double columnTop() const;

    ModelState& model_;
    Spinner* spinner_;
    QString toastText_;
    bool toastUp_ = false;
    double toastIn_ = 0;  // 0 hidden above, 1 in place
    QVariantAnimation slide_;
    QWidget* link_ = nullptr;
    std::function<void(const std::filesystem::path&)> openFolder_;
    void placeLink();
};

}  // namespace k58
