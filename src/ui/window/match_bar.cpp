#include "ui/window/match_bar.h"

#include "model/match_model.h"
#include "model/model_handle.h"
#include "model/match_session.h"
#include "model/snapshots_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"
#include "ui/controls/wrap_layouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

namespace {

long wholeMatchBar(double v) { return std::isfinite(v) ? std::lround(v) : 0; }

}  // namespace

QString matchScoreText(double overall) { return QString::number(wholeMatchBar(overall)) + "%"; }

QString matchPartsText(double tone, double colour, double saturation) {
    return QString("Tone %1 \u00B7 Colour %2 \u00B7 Sat %3").arg(wholeMatchBar(tone)).arg(wholeMatchBar(colour)).arg(wholeMatchBar(saturation));
}

QString matchPointTitle(bool pickingPhoto, bool pending) {
    if (pickingPhoto) return "Click your photo";
    if (pending) return "Click the reference";
    return "Point";
}

MatchBar::MatchBar(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("matchBar");
    // One row while it fits; on a narrower window the sliders go under the score and buttons,
    // never cut.
    auto* bar = new BarLayout(12, 1, this);
    bar->setContentsMargins(12, 7, 12, 7);
    ModelHandle m(model);
    auto group = [this, bar](QLayout* inside) {
        auto* w = new QWidget(this);
        inside->setContentsMargins(0, 0, 0, 0);
        w->setLayout(inside);
        bar->addWidget(w);
        return w;
    };

    auto* scoreBlock = new QVBoxLayout;
    scoreBlock->setSpacing(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(5);
    score_ = new QLabel(this);
    score_->setFont(Fonts::p(17, FontWeight::bold));
    auto* of = new QLabel("of the reference's grade", this);
    of->setFont(Fonts::p(11.5, FontWeight::regular));
    first->addWidget(score_, 0, Qt::AlignBaseline);
    first->addWidget(of, 0, Qt::AlignBaseline);
    parts_ = new QLabel(this);
    parts_->setFont(Fonts::p(10.5, FontWeight::regular));
    scoreBlock->addLayout(first);
    scoreBlock->addWidget(parts_);
    const QString scoreHelp =
        "How much of the reference's grade is on the photo: its tone, the tint of its greys and its colours' hues, "
        "and its saturation. The reference's content (a different scene) isn't counted";
    for (QWidget* w : {static_cast<QWidget*>(score_), static_cast<QWidget*>(of), static_cast<QWidget*>(parts_)})
        w->setToolTip(scoreHelp);
    followTheme(this, [this, of] {
        of->setStyleSheet(QString("color: %1;").arg(Theme::soft().name()));
        parts_->setStyleSheet(QString("color: %1;").arg(Theme::dim().name()));
        score_->setStyleSheet(QString("color: %1;").arg(Theme::fg().name()));
    });
    for (QLabel* l : {score_, of, parts_}) l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    group(scoreBlock);

    struct Strength {
        const char* title;
        MatchModel::MatchStrength which;
        double GradeMatch::Strengths::*field;
        double reset;
        const char* help;
    };
    const Strength strengths[] = {
        {"Tone", MatchModel::MatchStrength::tone, &GradeMatch::Strengths::tone, 100,
         "The reference's black and white points (a matte black, rolled-off whites); the photo keeps its exposure"},
        {"Colour", MatchModel::MatchStrength::colour, &GradeMatch::Strengths::colour, 30,
         "The tint of its greys in shadows, midtones and highlights, and how it shifts each colour's hue"},
        {"Saturation", MatchModel::MatchStrength::saturation, &GradeMatch::Strengths::saturation, 25,
         "How rich or quiet its colours are"},
    };
    auto percent = [](double v) { return std::to_string(wholeMatchBar(v)) + "%"; };
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    auto* sliders = group(sliderRow);
    for (const auto& s : strengths) {
        auto* slider = new ValueSlider(s.title, ValueRange{0, 150}, s.reset, percent, false, sliders);
        slider->setMaximumWidth(170);
        slider->setHelp(s.help);
        const auto field = s.field;
        const auto which = s.which;
        slider->setSource({[m, field] { return m && snapshots_calls::matchSession(*m) ? snapshots_calls::matchSession(*m)->strengths.*field * 100 : 0.0; },
                           [m, which](double v) {
                               if (m) core_calls::matchModel(*m).setMatchStrength(which, v / 100, false);
                           },
                           holdOf(*m)});
        sliders_.push_back(slider);
        sliderRow->addWidget(slider, 1);
    }
    // Each slider as wide as its whole title and value asks, or a little more.
    for (ValueSlider* slider : sliders_) slider->setMinimumWidth(slider->minimumSizeHint().width());

    auto* points = new QHBoxLayout;
    points->setSpacing(6);
    auto* pointGroup = group(points);
    auto* divider = new QWidget(pointGroup);
    divider->setFixedSize(1, 30);
    followTheme(divider, [divider] { divider->setStyleSheet(QString("background: %1;").arg(Theme::line().name())); });
    points->addWidget(divider);
    point_ = new GlassButton("Point", ButtonLook::glass, pointGroup);
    point_->setCompact(true);
    point_->setIcon(symbolIcon("scope", Theme::soft()));
    point_->setToolTip("Match point: pair a spot on your photo with one on the reference that should look alike "
                       "(skin with skin, sky with sky)");
    connect(point_, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::matchModel(*m).startMatchPoint();
    });
    point_->setMinimumWidth(point_->sizeHint().width());
    points->addWidget(point_);
    chipRow_ = new QHBoxLayout;
    chipRow_->setSpacing(6);
    points->addLayout(chipRow_);

    auto* enders = new QHBoxLayout;
    enders->setSpacing(6);
    auto* enderGroup = group(enders);
    struct Ender {
        const char* title;
        const char* help;
        bool prominent;
        std::function<void(ModelState&)> run;
    };
    const Ender list[] = {
        {"Cancel", "Put the edit back as it was before matching", false, [](ModelState& a) { core_calls::matchModel(a).cancelMatch(); }},
        {"Keep", "Keep the match on this photo, as its curve, colour grading and mixer", false,
         [](ModelState& a) { core_calls::matchModel(a).finishMatch(false); }},
        {"Save Look", "Save the match to My Looks, to use on other photos and edit later", true,
         [](ModelState& a) { core_calls::matchModel(a).finishMatch(true); }},
    };
    for (const auto& e : list) {
        auto* b = new GlassButton(e.title, ButtonLook::glass, enderGroup);
        b->setCompact(true);
        b->setProminent(e.prominent);
        b->setToolTip(e.help);
        connect(b, &QAbstractButton::clicked, this, [m, run = e.run] {
            if (m) run(*m);
        });
        b->setMinimumWidth(b->sizeHint().width());
        enders->addWidget(b);
        enders_.push_back(b);
    }

    ModelBinder::of(model).watch(this, snapshots_calls::matchSessionRow(), [this] { refresh(); });
    refresh();
}

GlassButton* MatchBar::button(const QString& title) const {
    for (GlassButton* b : enders_)
        if (b->text() == title) return b;
    return nullptr;
}

void MatchBar::refresh() {
    const auto& session = snapshots_calls::matchSession(model_);
    const GradeMatch::Score score = session ? session->score : GradeMatch::Score{};
    score_->setText(matchScoreText(score.overall));
    parts_->setText(matchPartsText(score.tone, score.colour, score.saturation));
    const GradeMatch::Strengths st = session ? session->strengths : GradeMatch::Strengths{0, 0, 0};
    const double values[] = {st.tone, st.colour, st.saturation};
    for (std::size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->showValue(values[i] * 100);
    const bool picking = session && session->pickingPhoto, pending = session && session->pendingPhoto;
    point_->setText(matchPointTitle(picking, pending));
    point_->setMinimumWidth(point_->sizeHint().width());
    point_->setProminent(picking || pending);
    const std::size_t count = session ? session->points.size() : 0;
    while (chips_.size() > count) {
        delete chips_.back();
        chips_.pop_back();
    }
    ModelHandle m(model_);
    while (chips_.size() < count) {
        auto* chip = new GlassButton(QString(), ButtonLook::ghost, this);
        chip->setCompact(true);
        chip->setFixedHeight(22);
        chip->setFont(Fonts::p(10.5, FontWeight::bold));
        const std::size_t index = chips_.size();
        connect(chip, &QAbstractButton::clicked, this, [m, index] {
            if (m && snapshots_calls::matchSession(*m) && index < snapshots_calls::matchSession(*m)->points.size())
                core_calls::matchModel(*m).removeMatchPoint(snapshots_calls::matchSession(*m)->points[index].id);
        });
        chipRow_->addWidget(chip);
        chips_.push_back(chip);
    }
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const QString n = QString::number(i + 1);
        chips_[i]->setText(n + " \u2715");
        chips_[i]->setToolTip("Remove match point " + n);
        chips_[i]->setAccessibleName("Remove match point " + n);
    }
}

void MatchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
}

}  // namespace k58
