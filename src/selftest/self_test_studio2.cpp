// The second studio group: brush sizing by scrolling, and the film switch (film settings kept
// out of the picture while it is off, what turns it on, and the inspector's tabs).
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "colour/color_pipeline.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "model/app_model.h"
#include "selftest/self_test.h"
#include "ui/controls/vocabularies.h"
#include "ui/window_frame.h"

namespace k58 {

namespace {

double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Vec3 throughPipeline(const EditSettings& s, const Vec3& colour) {
    return ColorPipeline(s, nullptr, LUTDomain::displayP3, false, true, nullptr).apply(colour);
}

std::string listOf(const std::set<std::string>& ids) {
    std::string out = "[";
    for (const std::string& id : ids) out += (out.size() > 1 ? ", \"" : "\"") + id + "\"";
    return out + "]";
}

}  // namespace

void SelfTest::brushScrollTests(AppModel& m) {
    const BrushScroll up{0, 40, true};
    const BrushScroll down{0, -40, true};
    const BrushScroll side{60, 0, true};
    const bool mode = m.brushMode();
    const double size = m.brushSize();
    const PanelTab tab = m.tab();

    m.setBrushMode(false);
    check(!m.scrollBrushSize(up), "scrolling does nothing to a brush when not painting");
    m.setBrushMode(true);
    m.setBrushSize(6);
    m.scrollBrushSize(up);
    const double upSize = m.brushSize();
    m.scrollBrushSize(down);
    const double downSize = m.brushSize();
    check(upSize != 6 && std::abs(downSize - 6) < 0.01,
          format("two fingers change the brush size while painting (6%% → %.1f%% → %.1f%%)", upSize, downSize));
    m.scrollBrushSize(side);
    check(std::abs(m.brushSize() - 6) < 0.01, "a sideways swipe leaves the brush size alone");
    for (int i = 0; i < 120; ++i) m.scrollBrushSize(up);
    const double top = m.brushSize();
    for (int i = 0; i < 120; ++i) m.scrollBrushSize(down);
    const double bottom = m.brushSize();
    const double lo = std::min(top, bottom), hi = std::max(top, bottom);
    check(lo >= 0.1 && hi <= 30 && std::set<double>{top, bottom} == std::set<double>{0.1, 30},
          format("brush size runs from 0.1%% to 30%% (%.1f%%, %.1f%%)", lo, hi));
    const double one = BrushScale::position(1);
    check(std::abs(BrushScale::size(BrushScale::position(0.4)) - 0.4) < 1e-9 && BrushScale::size(0) == 0.1 &&
              BrushScale::size(100) == 30 && one > 35,
          format("the Size slider gives small brushes room (1%% sits at %.0f%% of the slider)", one));

    m.setBrushMode(mode);
    m.setBrushSize(size);
    m.setTab(tab);
}

void SelfTest::filmSwitchTests(AppModel& m) {
    {
        EditSettings fresh;
        check(!fresh.filmOn && fresh == EditSettings::defaults(),
              "a new photo starts with film off and counts as untouched");
    }
    {
        auto old = EditSettings::decode("{\"grain\":31}");
        check(old && old->grain == 31 && old->filmOn, "an edit saved before the switch opens with its film on");
    }
    EditSettings film;
    {
        EditSettings reference;
        reference.sharpening = 0;
        reference.grain = 0;
        reference.halation = 0;
        reference.bloom = 0;
        reference.vignette = 0;
        film.sharpening = 0;
        film.grain = 60;
        film.halation = 0;
        film.bloom = 0;
        film.vignette = 0;
        film.printerRed = 6;
        EditSettings on = film;
        on.filmOn = true;
        const Vec3 grey{0.45, 0.45, 0.45};
        const Vec3 r = throughPipeline(reference, grey);
        const double dFilm = distance(throughPipeline(film, grey), r);
        const double dOn = distance(throughPipeline(on, grey), r);
        bool ok = dFilm < 0.000001 && dOn > 0.005 && !film.filmOn &&
                  film.bypassing(EditSettings::filmSections()).grain == 0;
        check(ok, format("film off keeps its settings out of the picture; on, they show (%.3f)", dOn));
    }
    {
        const auto& keys = EditSettings::filmKeys();
        auto holds = [&keys](double EditSettings::*key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        check(holds(&EditSettings::grain) && holds(&EditSettings::vignette) && !holds(&EditSettings::exposure),
              "film's sliders (and only film's) turn film on");
    }
    {
        EditSettings on = film;
        on.filmOn = true;
        EditSettings colour = merging(EditSettings(), on, {EditGroup::filmColour}, false);
        bool ok = colour.filmOn && !merging(EditSettings(), on, {EditGroup::light}, false).filmOn;
        check(ok, "pasting film colour from an edit with film on brings film on; pasting light doesn't");
    }
    {
        std::vector<std::string> tabs;
        for (InspectorTab t : {InspectorTab::adjust, InspectorTab::film, InspectorTab::colour, InspectorTab::masks})
            tabs.emplace_back(rawValue(t));
        check(tabs == std::vector<std::string>{"Adjust", "Film", "Colour", "Masks"},
              "the tabs are Adjust · Film · Colour · Masks");
    }
    const EditSettings savedSettings = m.settings();
    const PanelTab savedTab = m.tab();
    const SectionSet savedSections = m.editSections();
    m.setTab(PanelTab::edit);
    m.commit();
    {
        EditSettings s;
        s.exposure = 0.5;
        m.setSettings(s);
    }
    m.commit();
    m.setEditSections({"detail", "grain", "pins"});
    m.openEditedSections();
    {
        const SectionSet& open = m.editSections();
        const std::set<std::string> ids(open.begin(), open.end());
        check(ids == std::set<std::string>{"light", "grain", "pins"},
              "Edited opens Adjust's changed sections and closes the rest, leaving other tabs alone (" + listOf(ids) +
                  ")");
    }
    m.setTab(PanelTab::film);
    m.commit();
    change(m, [](EditSettings& s) {
        s.grain = 40;
        s.filmOn = true;
    });
    m.commit();
    m.openEditedSections();
    {
        const SectionSet& open = m.editSections();
        check(m.settings().filmOn && m.filmIsOn() && open.count("grain") && !open.count("glow") && open.count("light"),
              "a film control turns film on, and Edited works in the Film tab too");
    }
    for (const Look& look : m.looks()) {
        if (!look.film) continue;
        m.commit();
        m.setSettings(EditSettings());
        m.commit();
        m.selectLook(look.id);
        check(m.settings().filmOn, "picking a film look turns film on");
        break;
    }
    m.setSettings(savedSettings);
    m.setTab(savedTab);
    m.setEditSections(savedSections);
}

Task SelfTest::studio2Tests(AppModel& m) {
    const auto folder = workFolder("studio2");
    (void)folder;
    print("SKIP  studio, second set: film colour, grain density, dust, gamut views, cutouts, colour spaces, "
          "workspaces, drag speed, rulers, snapshot crops, zoomed masks and switching checks: not built yet");
    brushScrollTests(m);
    filmSwitchTests(m);
    co_return;
}

}  // namespace k58
