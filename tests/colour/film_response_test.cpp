/*
 * Exercises the film response that make() builds from a dye, a film exposure, a push and a
 * separation, and that apply() then runs on an encoded colour. make() gives no value when the
 * settings would do nothing, so the tests that need a response go through made(), which reports a
 * failure in that case. printerLights() is static and needs no built response. Colours go in and
 * come out encoded, so checks on amounts of light convert with toLinear and toEncoded. Two tables
 * hold reference outputs to 1e-12, while the other tests state single rules.
 */
#include "colour/film_response.h"

#include <cmath>

#include <gtest/gtest.h>

using k58::CS::toEncoded;
using k58::CS::toLinear;
using k58::DyeResponse;
using k58::FilmResponse;
using k58::Vec3;

namespace film_response_test {
namespace {

// Call it with settings that do something. The check is an EXPECT because the fatal ASSERT forms
// need a function that returns void; after a failure the caller goes on with a default response
// instead of reading an empty optional.
FilmResponse made(DyeResponse dye, double filmExposure, double push, double separation) {
    auto r = FilmResponse::make(dye, filmExposure, push, separation);
    EXPECT_TRUE(r.has_value());
    return r.value_or(FilmResponse{});
}

// Takes an amount of light, not an encoded value, so grey(0.18) is mid grey and its encoded
// channels are about 0.46.
Vec3 grey(double linear) { double e = toEncoded(linear); return {e, e, e}; }

// A NaN in either colour fails here, since no difference with NaN lies within the tolerance.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", channel " << i;
}

}  // namespace

TEST(FilmResponse, NothingToDoGivesNoResponse) {
    EXPECT_FALSE(FilmResponse::make(DyeResponse::none, 0, 0, 0));
    // Sizes of 1e-7 count as zero whatever their sign, while 2e-6 below is already a setting. The
    // cut-off lies between the two, so rounding noise from a slider or a blend builds no response.
    EXPECT_FALSE(FilmResponse::make(DyeResponse::none, 1e-7, -1e-7, 0));
    EXPECT_FALSE(FilmResponse::make(DyeResponse::none, 0, 0, -0.5)) << "negative separation acts as none";
    EXPECT_TRUE(FilmResponse::make(DyeResponse::none, 2e-6, 0, 0));
    // A dye has a curve of its own, so it gives a response even with every other setting at zero.
    EXPECT_TRUE(FilmResponse::make(DyeResponse::negative, 0, 0, 0));
    EXPECT_TRUE(FilmResponse::make(DyeResponse::slide, 0, 0, 0));
}

TEST(FilmResponse, SettingsOutsideTheirRangeActAsTheNearestEnd) {
    // Each case pairs settings with the in-range settings they must act as. Together they fix the
    // ranges: −2 to 3 for exposure and for push, 0 to 1 for separation.
    struct Case { double fe, push, sep, feAs, pushAs, sepAs; };
    const Case cases[] = {
        {5, 0, 0, 3, 0, 0}, {-9, 0, 0, -2, 0, 0}, {0, 4, 0, 0, 3, 0},
        {0, -3, 0, 0, -2, 0}, {0, 0, 2, 0, 0, 1}, {1, 1, -1, 1, 1, 0},
    };
    // Whole responses are compared, so a value outside its range must not leak into any field that
    // takes part in the comparison.
    for (auto dye : {DyeResponse::none, DyeResponse::negative, DyeResponse::slide})
        for (const auto& c : cases)
            EXPECT_EQ(made(dye, c.fe, c.push, c.sep), made(dye, c.feAs, c.pushAs, c.sepAs))
                << c.fe << " " << c.push << " " << c.sep;
    // The comparisons above would also pass if both sides were held to some tighter limit; this
    // one fixes the upper end of the exposure at 3.
    EXPECT_EQ(made(DyeResponse::none, 7, 0, 0).exposure, 3);
}

TEST(FilmResponse, CurveWeightOfTheNoDyeResponseGrowsWithExposureOrPush) {
    // With no dye the weight is twice the size of the exposure or the push: 0.25 gives 0.5, and a
    // push of −0.1 gives 0.2, so the sign does not count. Separation by itself leaves the weight
    // at 0, which keeps the curve out of a response that should just spread colours.
    EXPECT_EQ(made(DyeResponse::none, 0, 0, 0.4).curveWeight, 0);
    EXPECT_EQ(made(DyeResponse::none, 0.25, 0, 0).curveWeight, 0.5);
    EXPECT_EQ(made(DyeResponse::none, 0.5, 0, 0).curveWeight, 1);
    EXPECT_EQ(made(DyeResponse::none, 0, 0.5, 0).curveWeight, 1);
    EXPECT_EQ(made(DyeResponse::none, 0, -0.1, 0).curveWeight, 0.2);
    // The neutral member is filled for the no-dye response and empty for the negative one, so code
    // that reads it has to check first.
    EXPECT_TRUE(made(DyeResponse::none, 0.1, 0, 0).neutral.has_value());
    EXPECT_FALSE(made(DyeResponse::negative, 0.1, 0, 0).neutral.has_value());
}

TEST(FilmResponse, PushSteepensAndPullFlattensTheCurve) {
    auto push = made(DyeResponse::slide, 0, 1, 0);
    auto pull = made(DyeResponse::slide, 0, -1, 0);
    // The slide's own gammas per channel. Push and pull scale these and do not replace them, so
    // the differences between the channels survive.
    const Vec3 slideGamma{1.12, 1.1, 1.12};
    for (int i = 0; i < 3; ++i) {
        // One unit of push steepens by 0.16, but one unit of pull flattens by 0.12: the two
        // directions have different rates.
        EXPECT_DOUBLE_EQ(push.gamma[i], 1.16 * slideGamma[i]);
        EXPECT_DOUBLE_EQ(pull.gamma[i], 0.88 * slideGamma[i]);
    }
    EXPECT_EQ(push.kind, FilmResponse::Kind::slide);
    // A push of 2 gives 1 + 2 × 0.16 = 1.32 on top of the third channel's 0.965. The comparison is
    // exact, so the expected value is left as the expression and not rounded to a literal.
    EXPECT_EQ(made(DyeResponse::negative, 0, 2, 0).gamma[2], (1 + 2 * 0.16) * 0.965);
}

TEST(FilmResponse, NegativeKeepsMidGreyAboveItsBlackFloor) {
    auto out = made(DyeResponse::negative, 0, 0, 0).apply(grey(0.18));
    // The black floor b is added as b + v × (1 − b), which lifts dark values and leaves 1 at 1.
    // For the first channel that is 0.0085 + 0.18 × 0.9915 = 0.18697, and for the third 0.19025.
    // The formula holds for v = 0.18 itself, so the curve before the floor must leave mid grey
    // where it is.
    expectNear(toLinear(out), {0.0085 + 0.18 * 0.9915, 0.0085 + 0.18 * 0.9915, 0.0125 + 0.18 * 0.9875}, 1e-12,
               "mid grey");
}

TEST(FilmResponse, SeparationAloneLeavesGreysAndSpreadsColours) {
    // The channels' curves differ only slightly away from mid grey, so greys move by far
    // less than a level of 8-bit output while colours spread visibly.
    auto r = made(DyeResponse::none, 0, 0, 1);
    // Mid grey has to hold to rounding error; the greys on the next line get 1e-3, which is still
    // about a quarter of an 8-bit level (1/255 ≈ 0.0039).
    expectNear(r.apply(grey(0.18)), grey(0.18), 1e-12, "mid grey");
    for (double v : {0.0001, 0.001, 0.02, 0.5, 0.9, 1.0, 2.0}) expectNear(r.apply(grey(v)), grey(v), 1e-3, "grey");
    const Vec3 colour{0.7, 0.45, 0.3};
    auto out = r.apply(colour);
    // The strongest channel must rise and the weakest must fall, each by at least 0.03, so a plain
    // change of brightness cannot pass.
    EXPECT_GT(out[0] - colour[0], 0.03);
    EXPECT_LT(out[2] - colour[2], -0.03);
}

TEST(FilmResponse, BlackAndNegativeChannelsCountAsTheFloor) {
    auto r = made(DyeResponse::slide, 0.5, 0, 0.3);
    // The floor is an amount of light, 1e-7. Encoded it lies on the linear foot of the curve,
    // 12.92 × 1e-7 ≈ 1.29e-6.
    const double floorEncoded = toEncoded(1e-7);
    auto fromFloor = r.apply({floorEncoded, 0.4, floorEncoded});
    // Zero, negative and NaN channels must all give what the floor gives. The separation is above
    // zero here, so the channels influence one another, and a NaN let through in red could also
    // spoil the valid green.
    for (const Vec3& in : {Vec3{0, 0.4, 0}, Vec3{-0.3, 0.4, -5}, Vec3{NAN, 0.4, 0}})
        expectNear(r.apply(in), fromFloor, 1e-15, "floored input");
}

TEST(FilmResponse, BrightColoursRollOffTowardsWhite) {
    // Far above the shoulder the log output is held, and the negative's print shoulder
    // brings it to white (the black floor changes nothing at 1).
    auto out = made(DyeResponse::negative, 3, 3, 0).apply(grey(5000));
    expectNear(out, {1, 1, 1}, 1e-7, "very bright");
    for (const auto& r : {made(DyeResponse::negative, 0, 0, 0), made(DyeResponse::none, 2, 0, 0),
                          made(DyeResponse::slide, 3, 3, 1)}) {
        // An encoded value of 1e6 stands for more than 1e14 in light, which could overflow an
        // exponential in a later step. The rows promise finite output but no particular value,
        // since colours above white may stay above 1.
        auto o = r.apply({50, 20, 1e6});
        for (double c : o) EXPECT_TRUE(std::isfinite(c));
    }
}

TEST(FilmResponse, ColoursThroughEachDyeMatchTheReference) {
    // Nine groups of settings each run the same seven encoded colours, among them black, white and
    // one with channels above 1 and below 0. The rows also show how the channels depend on each
    // other. With separation 0 a channel sees just its own input: for the plain negative, blue 0.5
    // gives 0.50900… both in grey and beside 1.3 and −0.1. With separation 0.3 the same blue gives
    // 0.51168… in grey and 0.53883… in the other colour.
    struct Case { DyeResponse dye; double fe, push, sep; Vec3 in, out; };
    // Reference values from an independent evaluation of the model in double precision.
    const Case cases[] = {
    {DyeResponse::negative, 0.0, 0.0, 0.0, {0.5, 0.5, 0.5}, {0.50707633275600628, 0.50703560137582604, 0.50900303075881226}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {0.9, 0.3, 0.1}, {0.89831000854392662, 0.31601307944155776, 0.16915203250127675}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {0.05, 0.2, 0.6}, {0.1196799913352907, 0.22618411569228009, 0.60137370973033832}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {1.0, 1.0, 1.0}, {0.97702629892152293, 0.97646337277164819, 0.96030086854659336}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {0.0, 0.02, 0.004}, {0.10468405696504976, 0.11490696389380556, 0.13221796570592576}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {0.75, 0.6, 0.45}, {0.75149795601608937, 0.60444163243961491, 0.46297217733657631}},
    {DyeResponse::negative, 0.0, 0.0, 0.0, {1.3, -0.1, 0.5}, {0.99999009069500555, 0.1116802990659663, 0.50900303075881226}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {0.5, 0.5, 0.5}, {0.51018823591895657, 0.5101346518062867, 0.51168604849448274}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {0.9, 0.3, 0.1}, {0.9950494095297483, 0.30327734169157827, 0.14931689764063269}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {0.05, 0.2, 0.6}, {0.1054430550283417, 0.21262151661221546, 0.69220924363966829}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {1.0, 1.0, 1.0}, {0.99272862806067741, 0.99212252216353491, 0.98190241086896657}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {0.0, 0.02, 0.004}, {0.094947099629450887, 0.10169310892104702, 0.12155749520243628}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {0.75, 0.6, 0.45}, {0.80204362388111261, 0.61767709485903821, 0.44747445132257452}},
    {DyeResponse::negative, 1.0, 0.5, 0.3, {1.3, -0.1, 0.5}, {0.9999999999450514, 0.094673388994972074, 0.53883712248981852}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {0.5, 0.5, 0.5}, {0.50496269602962784, 0.50416052316470594, 0.5050947998892279}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {0.9, 0.3, 0.1}, {0.94523936722137181, 0.28812581467164788, 0.085396084390598176}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {0.05, 0.2, 0.6}, {0.042386774372463416, 0.18469663382715695, 0.6178581324332646}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {1.0, 1.0, 1.0}, {1.0368376253080733, 1.0254758810470197, 1.0323391785259626}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {0.0, 0.02, 0.004}, {0.02590984869905601, 0.028222301200758557, 0.025106460576389798}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {0.75, 0.6, 0.45}, {0.78679768855083665, 0.61473541186512792, 0.44929079721351334}},
    {DyeResponse::slide, 0.0, 0.0, 0.0, {1.3, -0.1, 0.5}, {1.2076339715010094, 0.025909848699057103, 0.5050947998892279}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {0.5, 0.5, 0.5}, {0.33546859631285919, 0.33789278470764661, 0.33578595821495749}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {0.9, 0.3, 0.1}, {0.98904884915957736, 0.1649469054163426, 0.023357818741073535}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {0.05, 0.2, 0.6}, {0.019003835087300677, 0.089598262534106271, 0.56333108489890038}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {1.0, 1.0, 1.0}, {0.83242521214347143, 0.82279849072217015, 0.83127716031741494}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {0.0, 0.02, 0.004}, {0.02591827573820343, 0.025946414220805236, 0.025068090979368171}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {0.75, 0.6, 0.45}, {0.62165370029888434, 0.43221482977725806, 0.26639592114601152}},
    {DyeResponse::slide, -1.0, 1.0, 0.6, {1.3, -0.1, 0.5}, {1.5172190230062621, 0.015313045142758587, 0.35687832729807289}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {0.5, 0.5, 0.5}, {0.49995327332025014, 0.49993593412596765, 0.49991365250471037}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {0.9, 0.3, 0.1}, {0.89796475718278357, 0.30020948335567021, 0.10138375763353394}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {0.05, 0.2, 0.6}, {0.052794823683645985, 0.20049042741846251, 0.59955402999422647}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {1.0, 1.0, 1.0}, {0.98700411999627657, 0.98637008246553692, 0.9847405945851383}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {0.0, 0.02, 0.004}, {0.00016427046032495965, 0.028299025727459012, 0.010295058895746622}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {0.75, 0.6, 0.45}, {0.74917371479507822, 0.59968831295556135, 0.45002131234451143}},
    {DyeResponse::none, 0.25, 0.0, 0.0, {1.3, -0.1, 0.5}, {1.1563507284864079, 0.00020223878810965686, 0.49991365250471037}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {0.5, 0.5, 0.5}, {0.49277287855962099, 0.49273902432695454, 0.49272672750503183}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {0.9, 0.3, 0.1}, {0.79800612772114021, 0.32530852873622679, 0.14261220749780201}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {0.05, 0.2, 0.6}, {0.095678159672465318, 0.23613098844702296, 0.57205283224667192}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {1.0, 1.0, 1.0}, {0.86959386532480476, 0.86871794182763751, 0.86681607280520401}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {0.0, 0.02, 0.004}, {0.061142772948155101, 0.085975948685586251, 0.070475429339729279}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {0.75, 0.6, 0.45}, {0.68731714277437339, 0.57215425360614269, 0.45205533400801429}},
    {DyeResponse::none, 0.0, -1.5, 0.0, {1.3, -0.1, 0.5}, {0.99602977115128655, 0.078858788856218748, 0.49272672750503183}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {0.5, 0.5, 0.5}, {0.50001054499495567, 0.49999715877388545, 0.49999229639207282}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {0.9, 0.3, 0.1}, {1.2280914506745713, 0.29299960761154048, 0.062686611154617961}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {0.05, 0.2, 0.6}, {0.026526698194692343, 0.19642199063519872, 0.81624394901788022}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {1.0, 1.0, 1.0}, {1.0001464174116135, 1.0000411936899403, 0.99981241654047259}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {0.0, 0.02, 0.004}, {1.2547835235581605e-06, 0.02068040098140397, 0.0039831323574857982}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {0.75, 0.6, 0.45}, {0.80967458409202464, 0.60375869413472461, 0.41246543578483824}},
    {DyeResponse::none, 0.0, 0.0, 0.8, {1.3, -0.1, 0.5}, {1.9096179143455281, 4.2766102696926935e-07, 0.55176710504294046}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {0.5, 0.5, 0.5}, {0.52486500317822493, 0.52422637479886802, 0.52293805722404174}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {0.9, 0.3, 0.1}, {0.99999999999999989, 0.25694736585080974, 0.12012995546513897}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {0.05, 0.2, 0.6}, {0.091000102711791458, 0.16552694004056581, 0.9993894457296385}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {1.0, 1.0, 1.0}, {0.99996872964721406, 0.99991509566525039, 0.99813639384823893}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {0.0, 0.02, 0.004}, {0.089807291028233066, 0.090989583327810181, 0.11518365202314274}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {0.75, 0.6, 0.45}, {0.98654486385954299, 0.67691186881548548, 0.39930926979413423}},
    {DyeResponse::negative, 3.0, 3.0, 1.0, {1.3, -0.1, 0.5}, {0.99999999999999989, 0.089724859684544467, 0.77023760836317146}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {0.5, 0.5, 0.5}, {0.28203006293524691, 0.28460484568526656, 0.28243445346756124}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {0.9, 0.3, 0.1}, {0.47830693265673202, 0.18004486460154698, 0.066367660285464869}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {0.05, 0.2, 0.6}, {0.038536608473647538, 0.12483986478558232, 0.33294571017210639}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {1.0, 1.0, 1.0}, {0.52515190742114171, 0.52395531580292609, 0.52526176646420664}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {0.0, 0.02, 0.004}, {0.025909848700194776, 0.028815745995286388, 0.025180677999769131}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {0.75, 0.6, 0.45}, {0.40649767990229663, 0.3346166875954103, 0.25672325217922209}},
    {DyeResponse::slide, -2.0, -2.0, 0.0, {1.3, -0.1, 0.5}, {0.66094865413989623, 0.025909848701194053, 0.28243445346756124}},
    };
    for (const auto& c : cases) {
        // Each row goes through the whole path, from make() with its range limits to the encoded
        // output. A change to any constant that moves a result by more than 1e-12 shows up here,
        // so new constants need new reference rows.
        auto out = made(c.dye, c.fe, c.push, c.sep).apply(c.in);
        // The label repeats the settings and the input, because the loop gives a failing row no
        // other name.
        expectNear(out, c.out, 1e-12,
                   std::string(k58::rawValue(c.dye)) + " " + std::to_string(c.fe) + " " + std::to_string(c.push) +
                       " " + std::to_string(c.sep) + " in " + std::to_string(c.in[0]) + "," +
                       std::to_string(c.in[1]) + "," + std::to_string(c.in[2]));
    }
}

TEST(FilmResponse, PrinterLightsMatchTheReference) {
    // Points are given per channel, and the colours are encoded. In the first row 12 points double
    // the light of red: 0.5 is 0.214 in light, 0.428 after doubling and 0.6858 encoded. White
    // moves just to 1.0188 with the same points, because the effect fades in the highlights. Black
    // with points comes out at the 1e-7 floor, 1.292e-06, whereas black with zero points stays
    // exactly 0.
    struct Case { Vec3 points, in, out; };
    const Case cases[] = {
    {{12.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, {0.68583611906436914, 0.5, 0.5}},
    {{12.0, 0.0, 0.0}, {0.9, 0.3, 0.1}, {0.99376446477442359, 0.29999999999999999, 0.10000000000000001}},
    {{12.0, 0.0, 0.0}, {0.05, 0.2, 0.6}, {0.074403598493343437, 0.20000000000000001, 0.59999999999999998}},
    {{12.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1.0188429882505927, 1, 1}},
    {{12.0, 0.0, 0.0}, {0.0, 0.02, 0.004}, {1.2919999999999997e-06, 0.02, 0.0040000000000000001}},
    {{12.0, 0.0, 0.0}, {0.75, 0.6, 0.45}, {0.98022196975425924, 0.59999999999999998, 0.45000000000000001}},
    {{-6.0, 4.0, 24.0}, {0.5, 0.5, 0.5}, {0.42537279135840944, 0.5560865214764944, 0.9338975771357767}},
    {{-6.0, 4.0, 24.0}, {0.9, 0.3, 0.1}, {0.85630987324015395, 0.33587516238586573, 0.22117860262350519}},
    {{-6.0, 4.0, 24.0}, {0.05, 0.2, 0.6}, {0.039573317823402253, 0.22576948284055148, 1.1120773207638446}},
    {{-6.0, 4.0, 24.0}, {1.0, 1.0, 1.0}, {0.99070286186266154, 1.0062439685407156, 1.0380225245639456}},
    {{-6.0, 4.0, 24.0}, {0.0, 0.02, 0.004}, {1.2919999999999997e-06, 0.021021108998484479, 0.0040000000000000001}},
    {{-6.0, 4.0, 24.0}, {0.75, 0.6, 0.45}, {0.65486715224192482, 0.66619220102180865, 0.84480770532174276}},
    {{0.0, 0.0, -12.0}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.36078021383327918}},
    {{0.0, 0.0, -12.0}, {0.9, 0.3, 0.1}, {0.90000000000000002, 0.29999999999999999, 0.061118798457942831}},
    {{0.0, 0.0, -12.0}, {0.05, 0.2, 0.6}, {0.050000000000000003, 0.20000000000000001, 0.4356955676771132}},
    {{0.0, 0.0, -12.0}, {1.0, 1.0, 1.0}, {1, 1, 0.98148765432015239}},
    {{0.0, 0.0, -12.0}, {0.0, 0.02, 0.004}, {0, 0.02, 0.0040000000000000001}},
    {{0.0, 0.0, -12.0}, {0.75, 0.6, 0.45}, {0.75, 0.59999999999999998, 0.32332253691136215}},
    {{3.0, -3.0, 9.0}, {0.5, 0.5, 0.5}, {0.54155470365598657, 0.46133990665444141, 0.63423108570078368}},
    {{3.0, -3.0, 9.0}, {0.9, 0.3, 0.1}, {0.92262437134737907, 0.27527147182401196, 0.13748796087139006}},
    {{3.0, -3.0, 9.0}, {0.05, 0.2, 0.6}, {0.055631439334233167, 0.1822372544087974, 0.75841686690813204}},
    {{3.0, -3.0, 9.0}, {1.0, 1.0, 1.0}, {1.004679520423414, 0.99534114423129594, 1.0141009222785606}},
    {{3.0, -3.0, 9.0}, {0.0, 0.02, 0.004}, {1.2919999999999997e-06, 0.019266852576694738, 0.0040000000000000001}},
    {{3.0, -3.0, 9.0}, {0.75, 0.6, 0.45}, {0.80224563084785216, 0.55437412406965592, 0.5721381950971095}},
    };
    for (const auto& c : cases) {
        auto out = FilmResponse::printerLights(c.in, c.points);
        // The label names the points alone; the channel is added by expectNear, and the input has
        // to be found from the expected value.
        expectNear(out, c.out, 1e-12, "points " + std::to_string(c.points[0]) + "," + std::to_string(c.points[1]) +
                                          "," + std::to_string(c.points[2]));
    }
}

TEST(FilmResponse, TwelvePrinterPointsMakeOneStopAndZeroPointsChangeNothing) {
    const Vec3 in = grey(0.18);
    auto out = FilmResponse::printerLights(in, {12, 0, 0});
    // One stop doubles the light, so 0.18 becomes 0.36.
    EXPECT_NEAR(toLinear(out[0]), 0.36, 1e-12);
    // Exact equality: a channel with zero points must skip the conversion to light and back, which
    // could change its last bits.
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2], in[2]);
    // Values that would be floored or rounded if they were processed: a negative, one above white
    // and a NaN. With zero points each must come back as it went in.
    const Vec3 odd{-0.25, 1.7, NAN};
    auto same = FilmResponse::printerLights(odd, {0, 0, 0});
    EXPECT_EQ(same[0], odd[0]);
    EXPECT_EQ(same[1], odd[1]);
    EXPECT_TRUE(std::isnan(same[2])) << "untouched, bit for bit";
}

TEST(FilmResponse, PrinterLightsFadeOutInDeepShadowsAndHighlights) {
    // Stops are counted from mid grey at 0.18. At −8 and below, and at 2.7 and above, even 24
    // points must do nothing. The tolerance is scaled by v because the light runs from about
    // 0.00004 to 11.5 over these stops.
    for (double stops : {-12.0, -8.0, 2.7, 3.5, 6.0}) {
        const double v = 0.18 * std::exp2(stops);
        auto out = FilmResponse::printerLights(grey(v), {24, -24, 12});
        expectNear(toLinear(out), {v, v, v}, v * 1e-12, "at " + std::to_string(stops) + " stops");
    }
    // In between they act, fully from −4.2 to +1.2 stops.
    for (double stops : {-4.2, -2.0, 1.2}) {
        // The stops tested include both ends of the full range, which is 0.0098 to 0.41 in light.
        // There 12 points double the value and −12 halve it, with no fading yet.
        const double v = 0.18 * std::exp2(stops);
        auto out = FilmResponse::printerLights(grey(v), {12, -12, 0});
        EXPECT_NEAR(toLinear(out[0]), 2 * v, v * 1e-9) << stops;
        EXPECT_NEAR(toLinear(out[1]), v / 2, v * 1e-9) << stops;
    }
    // −6 stops lies on the lower ramp, between no effect at −8 and full effect at −4.2.
    auto partial = FilmResponse::printerLights(grey(0.18 * std::exp2(-6.0)), {12, 0, 0});
    // The ratio of output to input light, as a power of two, gives the stops moved. Full effect
    // would be 1 and none would be 0. The wide bounds accept different ramp shapes but rule out a
    // hard switch between the two.
    const double moved = std::log2(toLinear(partial[0]) / (0.18 * std::exp2(-6.0)));
    EXPECT_GT(moved, 0.1);
    EXPECT_LT(moved, 0.9);
}
}  // namespace film_response_test
