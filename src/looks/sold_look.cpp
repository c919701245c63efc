#include "looks/sold_look.h"

#include "colour/color_pipeline.h"
#include "colour/look.h"

namespace k58::LookPack {

EditSettings soldEdit(const Look& look) {
    EditSettings s;
    s.lookID = look.id;
    if (look.film) {
        look.film->apply(s);
        s.filmOn = true;
    }
    return s;
}

std::vector<float> soldCube(const Look& look, int n) {
    const ColorPipeline pipeline(soldEdit(look), &look, LUTDomain::sRGB, /*creativeOnly*/ true, /*filmColor*/ true,
                                 nullptr);
    return LUTBuilder::bake(pipeline, n);
}

}  // namespace k58::LookPack
