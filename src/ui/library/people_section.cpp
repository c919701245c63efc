/*
 * Shows the model's face groups as rows with a round picture, a name and a photo count, or a hint
 * text while there are none. refresh turns the model's groups into rows_ and hint_ when the groups
 * or the indexing progress change, and painting, sizing and hit-testing work from those. Face
 * pictures are fetched afterwards by makeMissingThumbs and kept in thumbs_ by group id. Clicks and
 * the context menu look the group up in the model by row number, so rows and groups must stay in
 * the same order.
 */
#include "ui/library/people_section.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "model/model_row_type.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

// Side margin, picture diameter, gap beside the picture and the count, and space between rows.
// sizeHint, rowAt and paintEvent must agree on the row spacing, or clicks land on the wrong row.
constexpr int kPad = 8, kFace = 20, kGap = 8, kSpacing = 2;

QString qPeopleSection(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Takes the first maxRows groups without reordering or skipping any, which keeps row i on group i.
std::vector<PeopleRow> PeopleRows::of(const std::vector<FaceGroup>& groups) {
    std::vector<PeopleRow> out;
    for (std::size_t i = 0; i < groups.size() && i < std::size_t(maxRows); ++i) {
        const FaceGroup& g = groups[i];
        out.push_back({g.id, g.name.value_or("Unnamed"), g.name.has_value(), std::int64_t(g.photoKeys().size()),
                       g.name ? "Rename\u2026" : "Name\u2026"});
    }
    return out;
}

std::optional<std::string> PeopleRows::hint(const std::vector<FaceGroup>& groups,
                                            const std::optional<Progress>& indexing) {
    if (!groups.empty()) return std::nullopt;
    return indexing ? "Reading faces\u2026" : "People appear here once K-58 has read your photos.";
}

PeopleSection::PeopleSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::faceGroupsRow() || p == library_model_calls::searchIndexProgressRow()) refresh();
    });
    refresh();
}

void PeopleSection::refresh() {
    auto rows = PeopleRows::of(library_model_calls::faceGroups(model_));
    auto hint = PeopleRows::hint(library_model_calls::faceGroups(model_), library_model_calls::searchIndexProgress(model_));
    // Compared before the old rows are replaced. A new name or count needs only a repaint; another
    // number of rows, or a hint coming or going, also has the layout ask for the size again.
    const bool resized = rows.size() != rows_.size() || hint.has_value() != hint_.has_value();
    rows_ = std::move(rows);
    hint_ = std::move(hint);
    if (resized) {
        updateGeometry();
        Q_EMIT heightChanged();
    }
    update();
    // Face pictures are made after this paint, one event-loop turn later, not inside it.
    if (!thumbsQueued_) {
        // Several refreshes in one turn share a single queued run. makeMissingThumbs clears the
        // flag first, so a refresh during it can queue another.
        thumbsQueued_ = true;
        QTimer::singleShot(0, this, [this] { makeMissingThumbs(); });
    }
}

void PeopleSection::makeMissingThumbs() {
    thumbsQueued_ = false;
    bool made = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (thumbs_.contains(rows_[i].id)) continue;
        const auto& groups = library_model_calls::faceGroups(model_);
        // The model may have moved on since rows_ was made. Comparing the ids keeps a picture from
        // being stored under another group's id, and the loop ends at the first mismatch.
        if (i >= groups.size() || groups[i].id != rows_[i].id) break;
        // A failed picture leaves no entry: the next refresh tries again.
        if (auto thumb = core_calls::searchModel(model_).faceThumb(groups[i])) {
            thumbs_[rows_[i].id] = std::move(*thumb);
            made = true;
        }
    }
    if (made) update();
}

QSize PeopleSection::sizeHint() const {
    if (hint_) {
        // A widget without a width yet is measured at 180. At 228 pixels wide the text gets 228 -
        // 16 = 212, the same margins and font that paintEvent draws with.
        const int w = std::max(80, width() > 0 ? width() - 2 * kPad : 180);
        const QRect text =
            QFontMetrics(Fonts::p(11)).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, qPeopleSection(*hint_));
        return QSize(200, text.height() + 6);
    }
    const int n = int(rows_.size());
    return QSize(200, n * PeopleRows::rowHeight + std::max(0, n - 1) * kSpacing);
}

std::optional<int> PeopleSection::rowAt(const QPoint& at) const {
    // Negative y is refused first because integer division rounds towards zero, so y = -1 would
    // count as row 0. It can occur when the mouse is pressed inside and released above the widget.
    if (hint_ || at.y() < 0) return std::nullopt;
    const int step = PeopleRows::rowHeight + kSpacing;
    const int i = at.y() / step;
    // The second test leaves the 2 pixels between rows belonging to no row.
    if (i >= int(rows_.size()) || at.y() - i * step >= PeopleRows::rowHeight) return std::nullopt;
    return i;
}

void PeopleSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hint_) {
        p.setFont(Fonts::p(11));
        p.setPen(Theme::dim());
        p.drawText(rect().adjusted(kPad, 0, -kPad, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, qPeopleSection(*hint_));
        return;
    }
    const QFont nameFont = Fonts::p(12.5), countFont = Fonts::p(10.5);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const PeopleRow& r = rows_[i];
        const QRect row(kPad, int(i) * (PeopleRows::rowHeight + kSpacing), width() - 2 * kPad, PeopleRows::rowHeight);
        const QRectF face(row.left(), row.center().y() - kFace / 2.0 + 0.5, kFace, kFace);
        if (auto it = thumbs_.find(r.id); it != thumbs_.end()) {
            // Filled and cropped to the circle, keeping the picture's proportions.
            QPainterPath circle;
            circle.addEllipse(face);
            p.save();
            p.setClipPath(circle);
            const QImage& img = it->second;
            // The larger factor covers the circle on both axes: a 200 x 100 picture gives max(0.1,
            // 0.2) = 0.2 and is drawn 40 x 20, centred, with 10 pixels cut off on each side.
            const double scale = std::max(face.width() / img.width(), face.height() / img.height());
            const QSizeF size(img.width() * scale, img.height() * scale);
            p.drawImage(QRectF(face.center().x() - size.width() / 2, face.center().y() - size.height() / 2,
                               size.width(), size.height()),
                        img);
            // Lifts the clip; otherwise the name and the rows after it would be cut to this
            // circle.
            p.restore();
        } else {
            symbolIcon("person.crop.circle", Theme::dim()).paint(&p, face.adjusted(1, 1, -1, -1).toRect());
        }
        const QString count = QString::number(r.photos);
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        // The count is measured first, so a long name is elided before it instead of running under
        // it.
        QRect name = row.adjusted(kFace + kGap, 0, -(countWidth + kGap), 0);
        QColor fg = Theme::fg();
        if (!r.named) fg.setAlphaF(0.6f);
        p.setFont(nameFont);
        p.setPen(fg);
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(nameFont).elidedText(qPeopleSection(r.title), Qt::ElideRight, name.width()));
        p.setFont(countFont);
        p.setPen(Theme::dim());
        p.drawText(row, Qt::AlignVCenter | Qt::AlignRight, count);
    }
}

void PeopleSection::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    auto i = rowAt(event->position().toPoint());
    const auto& groups = library_model_calls::faceGroups(model_);
    if (i && std::size_t(*i) < groups.size()) core_calls::searchModel(model_).openFaceGroup(groups[std::size_t(*i)]);
}

void PeopleSection::contextMenuEvent(QContextMenuEvent* event) {
    auto i = rowAt(event->pos());
    const auto& groups = library_model_calls::faceGroups(model_);
    if (!i || std::size_t(*i) >= groups.size()) return;
    // A copy, because menu.exec runs an event loop in which the model may replace its groups while
    // the menu or the name dialog is open.
    const FaceGroup group = groups[std::size_t(*i)];
    QMenu menu(this);
    menu.addAction(qPeopleSection(rows_[std::size_t(*i)].menuTitle), this, [this, group] { askName(group); });
    menu.exec(event->globalPos());
}

void PeopleSection::askName(const FaceGroup& group) {
    QDialog dialog(this);
    dialog.setWindowTitle("Who is this?");
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel("Who is this?", &dialog);
    title->setFont(Fonts::p(13, FontWeight::semibold));
    auto* message = new QLabel("Giving two groups the same name puts them together.", &dialog);
    message->setWordWrap(true);
    // An unnamed group starts with an empty field, so the "Unnamed" shown in its row isn't saved
    // as a name.
    auto* name = new QLineEdit(qPeopleSection(group.name.value_or("")), &dialog);
    name->setPlaceholderText("Name");
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("Save", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(name);
    layout->addWidget(buttons);
    // Trimming and empty names are the model's business.
    if (dialog.exec() == QDialog::Accepted) core_calls::searchModel(model_).nameFaceGroup(group, name->text().toStdString());
}

}  // namespace k58
