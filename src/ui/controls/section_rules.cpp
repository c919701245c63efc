#include "ui/controls/section_rules.h"

#include "model/app_model.h"

namespace k58 {

EditSettings resettingFilm(const EditSettings& settings, std::string_view id) {
    EditSettings s = settings;
    const EditSettings d;
    if (id == "fexposure") {
        s.format = d.format;
        s.filmExposure = d.filmExposure;
    } else if (id == "grain") {
        s.grain = d.grain;
        s.grainSize = d.grainSize;
        s.grainColor = d.grainColor;
        s.grainType = d.grainType;
        s.grainTone = d.grainTone;
        s.grainSoftness = d.grainSoftness;
        s.grainDensity = d.grainDensity;
        s.grainLayers = d.grainLayers;
        s.dissolve = d.dissolve;
        s.grainFocus = d.grainFocus;
    } else if (id == "dust") {
        s.dust = d.dust;
        s.scratches = d.scratches;
        s.dustLight = d.dustLight;
    } else if (id == "glow") {
        s.halation = d.halation;
        s.bloom = d.bloom;
        s.vignette = d.vignette;
        s.halationSize = d.halationSize;
        s.halationProtect = d.halationProtect;
        s.halationHue = d.halationHue;
        s.halationRange = d.halationRange;
        s.halationFalloff = d.halationFalloff;
        s.halationNoBacking = d.halationNoBacking;
    } else if (id == "filmcolour") {
        s.colorUnity = d.colorUnity;
        s.density = d.density;
        s.dye = d.dye;
        s.colorSeparation = d.colorSeparation;
        s.stock = d.stock;
        s.stockAmount = d.stockAmount;
    } else if (id == "lab") {
        s.push = d.push;
        s.crossProcess = d.crossProcess;
        s.crossAmount = d.crossAmount;
        s.expired = d.expired;
        s.scanner = d.scanner;
        s.edgeEffect = d.edgeEffect;
    } else if (id == "print") {
        s.paper = d.paper;
        s.rolloff = d.rolloff;
        s.paperTone = d.paperTone;
        s.shadowGrade = d.shadowGrade;
        s.highlightGrade = d.highlightGrade;
        s.toning = d.toning;
        s.toningAmount = d.toningAmount;
        s.printerRed = d.printerRed;
        s.printerGreen = d.printerGreen;
        s.printerBlue = d.printerBlue;
    }
    return s;
}

bool isBypassed(const AppModel& model, const std::string& id) { return model.bypassed().count(id) > 0; }

void setBypassed(AppModel& model, const std::string& id, bool bypassed) {
    SectionSet set = model.bypassed();
    bool changed = bypassed ? set.insert(id).second : set.erase(id) > 0;
    if (changed) model.setBypassed(std::move(set));
}

void resetFilmSection(AppModel& model, std::string_view id) {
    model.commit();
    model.setSettings(resettingFilm(model.settings(), id));
    model.commit();
}

}  // namespace k58
