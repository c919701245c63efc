/*
 * Keeps one process-wide object with the inspector's scroll target, its highlighted section and a
 * cached tips preference, and announces changes by signals. The preference is read on demand from
 * the store in use and written back by setTipsShown. Tip labels made by panelText follow
 * tipsChanged for as long as they exist.
 */
#include "ui/controls/panel_find.h"

#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QPointer>
#include <QTimer>


namespace k58 {

PanelFind& PanelFind::shared() {
    static auto* find = new PanelFind;
    return *find;
}

void PanelFind::reveal(const std::string& id) {
    highlighted_ = id;
    scrollTarget_ = id;
    // Both fields are set before the first signal, so a slot that reads either one sees the new
    // section.
    Q_EMIT scrollTargetChanged();
    Q_EMIT highlightChanged();
    QTimer::singleShot(glowMillis, this, [this, id] {
        if (highlighted_ == id) {
            highlighted_.reset();
            Q_EMIT highlightChanged();
        }
    });
}

void PanelFind::scrollTo(const std::string& id) {
    // Asking for the same section again still signals, so a panel scrolled away can return to it.
    scrollTarget_ = id;
    Q_EMIT scrollTargetChanged();
}

void PanelFind::clearScrollTarget() {
    if (!scrollTarget_) return;
    scrollTarget_.reset();
    Q_EMIT scrollTargetChanged();
}

DefaultsStore& PanelFind::defaults() const { return defaults_ ? *defaults_ : Prefs::shared(); }

void PanelFind::forgetDefaults(const DefaultsStore& store) {
    if (defaults_ != &store) return;
    defaults_ = nullptr;
    tips_.reset();  // read again from the process's defaults
}

void PanelFind::useDefaults(DefaultsStore& store) {
    defaults_ = &store;
    const bool shown = store.boolean("showPanelTips").value_or(false);
    // An empty tips_ differs from both values, so a store handed over before any read signals even
    // when tips stay off.
    const bool changed = tips_ != shown;
    tips_ = shown;
    if (changed) Q_EMIT tipsChanged(shown);
}

DefaultsStore& panelTipsDefaults() { return PanelFind::shared().defaults(); }

bool PanelFind::tipsShown() const {
    if (!tips_) tips_ = defaults().boolean("showPanelTips").value_or(false);
    return *tips_;
}

void PanelFind::setTipsShown(bool shown) {
    // tipsShown() fills an empty cache first, so the comparison is with the stored preference.
    if (tipsShown() == shown) return;
    tips_ = shown;
    defaults().set("showPanelTips", shown);
    Q_EMIT tipsChanged(shown);
}

QLabel* panelText(PanelText kind, const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(kind != PanelText::eyebrow);
    QPalette pal = label->palette();
    switch (kind) {
        case PanelText::tip:
            label->setFont(Fonts::p(11));
            pal.setColor(QPalette::WindowText, Theme::dim());
            label->setVisible(PanelFind::shared().tipsShown());
            // The label is the receiver, so the connection ends with it; the PanelFind object
            // itself is never deleted.
            QObject::connect(&PanelFind::shared(), &PanelFind::tipsChanged, label, &QLabel::setVisible);
            break;
        case PanelText::hint:
            label->setFont(Fonts::p(11.5));
            pal.setColor(QPalette::WindowText, Theme::soft());
            break;
        case PanelText::eyebrow: {
            QFont f = Fonts::p(11, FontWeight::semibold);
            f.setCapitalization(QFont::AllUppercase);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
            label->setFont(f);
            pal.setColor(QPalette::WindowText, Theme::dim());
            break;
        }
    }
    label->setPalette(pal);
    label->setText(text);
    return label;
}

}  // namespace k58
