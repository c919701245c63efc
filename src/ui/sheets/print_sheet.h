#pragma once
// "Print": the grid, margin and gap, fill or fit, captions and the soft-proof colour choice
// for a print job, with a small picture of the first page; "Print…" hands the layout on.
#include "ui/controls/sheet.h"
#include <QLabel>
#include <QWidget>

#include <functional>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QUrl>

#include "print/print_layout.h"

namespace k58 {

class ModelState;

namespace SoftProof {
struct ProfileCheck;
}

// The colour checkbox's title: with the RGB profile's name, or the hint to choose one.
std::string proofColourTitle(const std::optional<std::string>& rgbProfile);
// The same for the chosen profile's file (`path`) as reading it went: while it is read (none),
// an RGB printer profile by its name, a file that can't be used named with why, and the hint
// for any other profile or none chosen.
std::string proofColourTitle(const std::optional<std::string>& path, const SoftProof::ProfileCheck* read);
// Whether that reading lets the photos be converted with it: an RGB printer profile.
bool canColourWith(const SoftProof::ProfileCheck* read);
// A slider's value label: the whole millimetres ("12 mm" for 12.7).
std::string millimetreLabel(double mm);

// A label whose click is handed on (a long checkbox title that wraps).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The small page as it will print: the paper and its shadow, and on its printable area the
// photos of the first page where the layout puts them, filled or fitted, with their captions;
// a grey box stands in for a photo whose picture has not come yet (and for none at all).
class PagePreviewView : public QWidget {
    Q_OBJECT
public:
    struct Photo {
        QImage picture;  // none while it is being made
        std::string caption;
    };
    explicit PagePreviewView(QWidget* parent = nullptr);
    void showLayout(const PrintLayout& layout, Size paper, int count, Rect printable = {}, std::vector<Photo> photos = {});
    const PagePreview& preview() const { return preview_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    PrintLayout layout_;
    Size paper_{612, 792};
    int count_ = 0;
    Rect printable_;
    std::vector<Photo> photos_;
    PagePreview preview_;
};

class PrintSheet : public Sheet {
    Q_OBJECT
public:
    explicit PrintSheet(ModelState& model, QWidget* parent = nullptr);
    const PrintLayout& layout() const { return layout_; }
    // Closes the sheet and starts the job with the sheet's layout.
    void print();

    QLabel* title() const { return title_; }
    QComboBox* gridPicker() const { return grid_; }
    QSlider* marginSlider() const { return margin_; }
    QSlider* gapSlider() const { return gap_; }
    QLabel* marginLabel() const { return marginValue_; }
    QCheckBox* fillBox() const { return fill_; }
    QCheckBox* captionsBox() const { return captions_; }
    QCheckBox* proofBox() const { return proof_; }
    QLabel* proofLabel() const { return proofLabel_; }
    QPushButton* printButton() const { return printButton_; }
    QProgressBar* progress() const { return progress_; }
    PagePreviewView* pagePreview() const { return preview_; }

private:
    void refresh();
    ModelState& model_;
    PrintLayout layout_;
    QLabel* title_;
    PagePreviewView* preview_;
    QComboBox* grid_;
    QSlider* margin_;
    QSlider* gap_;
    QLabel* marginValue_;
    QLabel* gapValue_;
    QCheckBox* fill_;
    QCheckBox* captions_;
    QCheckBox* proof_;
    ClickLabel* proofLabel_;
    QWidget* progressRow_;
    QProgressBar* progress_;
    QPushButton* printButton_;
    std::map<QUrl, std::string> captionOf_;  // the targets' captions, read once a sheet
};

}  // namespace k58
