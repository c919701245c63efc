#pragma once
// The Film tab: the scan area (footage, or the negative banner and section), the film
// switch, the seven film sections in two halves and "Reset film"; the film sections dim
// while film is off and stay usable.
#include <QWidget>

#include "ui/controls/panel_rules.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace k58 {

class ModelState;
class PanelSection;
class DimVeil;

// "Film", its status line and the switch.
class FilmSwitch : public QWidget {
    Q_OBJECT
public:
    explicit FilmSwitch(ModelState& model, QWidget* parent = nullptr);
    QAbstractButton* toggle() const { return toggle_; }
    QLabel* status() const { return status_; }

private:
    QAbstractButton* toggle_;
    QLabel* status_;
};

// The "Film negative" section: conversion on or off, colour or black and white, contrast,
// the film-base picker and Auto.
PanelSection* negativeSection(ModelState& model, QWidget* parent);

class FilmTab : public QWidget {
    Q_OBJECT
public:
    FilmTab(ModelState& model, PanelPart part, bool showsSwitch, QWidget* parent = nullptr);
    // The opacity the film sections are drawn at (0.45 while film is off).
    double filmOpacity() const;

private:
    QWidget* scanArea();
    PanelSection* section(const char* id);
    PanelSection* formatSection();
    PanelSection* grainSection();
    PanelSection* lightSection();
    PanelSection* colourSection();
    PanelSection* labSection();
    PanelSection* printSection();
    PanelSection* dustSection();

    ModelState& model_;
    DimVeil* dim_ = nullptr;
};

}  // namespace k58
