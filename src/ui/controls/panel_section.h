#pragma once
// A collapsible block of a panel: a header with the chevron, the title, the changed dot, the
// bypass eye, Auto and Reset, the content below while open (half opacity while bypassed),
// and a glow while find-a-control points at it.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace k58 {

class ModelState;

// Which header pieces a section shows.
struct SectionHeaderState {
    bool open = false, changed = false;
    std::optional<bool> bypassed;  // none: no bypass switch
    bool hasAuto = false, hasReset = false;
    bool showsEye() const { return bypassed && (changed || *bypassed); }
    bool showsAuto() const { return open && hasAuto; }
    bool showsReset() const { return hasReset && open && (changed || !bypassed); }
    friend bool operator==(const SectionHeaderState&, const SectionHeaderState&) = default;
};

// Whether a paint of `dirty` reaches what a section of `size` draws itself: its header, its
// bottom rule, or the glow over all of it.
bool sectionDrawsIn(const QRegion& dirty, QSize size, bool glowing);

// The heading of an inspector section, as the section table gives it (edit/section_table.h).
QString sectionHeading(std::string_view id);

class PanelSection : public QWidget {
    Q_OBJECT
public:
    PanelSection(const QString& title, std::string anchor, QWidget* parent = nullptr);
    // Binds the section to the model's open, changed and bypassed sets under its anchor id;
    // film sections reset through the film rules.
    void bindToModel(ModelState& model, bool bypassable, std::function<void()> onReset,
                     std::function<void()> onAuto = {});
    // The Reset offered only while `when` holds (asked again by refreshHeader()).
    void setResetOffered(std::function<bool()> when) { resetOffered_ = std::move(when); }
    // Whether the changed dot may show (on by default).
    void setChangedShown(bool shown) { changedShown_ = shown; }
    void refreshHeader() {
        if (refresh_) refresh_();
    }
    QVBoxLayout* content() const { return contentLayout_; }
    const std::string& anchor() const { return anchor_; }
    const SectionHeaderState& state() const { return state_; }
    void setState(const SectionHeaderState& state);
    bool glowing() const;

Q_SIGNALS:
    void openToggled(bool open);
    void bypassToggled(bool bypassed);
    void resetClicked();
    void autoClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    // The content's opacity (a bypassed section's is half).
    void setFade(double opacity);
    QRectF eyeRect() const;
    QRectF autoRect() const;
    QRectF resetRect() const;
    QString title_;
    std::string anchor_;
    SectionHeaderState state_;
    QWidget* body_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    std::function<void()> onReset_, onAuto_;
    std::function<bool()> resetOffered_;
    bool changedShown_ = true;
    std::function<void()> refresh_;
};

}  // namespace k58
