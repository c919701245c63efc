/*
 * Builds both kinds of box layout through one template, so a column and a row differ only in their
 * Qt class.
 */
#include "ui/controls/box_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace k58 {

namespace {

template <class Layout>
Layout* boxLayout(QWidget* parent, const QMargins& margins, int spacing) {
    // A layout given a parent is installed on it at once; otherwise the caller must place it.
    auto* layout = parent ? new Layout(parent) : new Layout;
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

QVBoxLayout* columnLayout(QWidget* parent, const QMargins& margins, int spacing) {
    return boxLayout<QVBoxLayout>(parent, margins, spacing);
}

QHBoxLayout* rowLayout(QWidget* parent, const QMargins& margins, int spacing) {
    return boxLayout<QHBoxLayout>(parent, margins, spacing);
}

}  // namespace k58
