#pragma once
// Film grain that behaves like film rather than added noise: its size follows the format,
// push processing and under-exposure; its strength follows each pixel's tone differently
// for negative and slide film; it can be coarser where the film is thin, differ per dye
// layer, dissolve fine detail and soften where the picture is out of focus. Two models make
// the grain field (centred on 0.5): scattered discs (particle_field.h) and octaves of
// smoothed random noise (grain_noise.h); one kernel lays the field onto the picture
// (grain_apply.h).
//
// The stage works through the picture in bands of rows, each computed with enough rows
// around it for its blurs to be exact, so no full-size noise or field is ever held.
#include <stop_token>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/grain_apply.h"
#include "engine/particle_field.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// The quantities every grain render starts from.
struct GrainPlan {
    double strength = 1;  // from under-exposure, over-exposure, push and expiry
    double s0 = 0;        // grain size in pixels of this picture
    double s = 1;         // the same, at least one pixel
    double softness = 0;  // fractions of the sliders
    double focus = 0;
    bool slide = false;
    bool mono = false;  // no colour and no dye layers: one grain for all channels
};
GrainPlan grainPlan(const EditSettings& settings, double unit);
// The grain kernel's settings for a recipe (its coarse gain left at 1: the noise model measures
// it on its fields); `interactive` takes the quick powers.
GrainApply grainKernel(const EditSettings& settings, double unit, bool interactive);

// The darkest and brightest smoothed display luminance of the picture (judged on a
// 200-pixel copy); `lo` and `hi` of a flat picture are equal.
ToneRange toneRange(const Image& image);
// The same judged on a copy read from one row in four or so, for a frame while a control is
// held (within a fraction of a code of the grain the full range gives).
ToneRange toneRangeLive(const Image& image);

// Where the picture is in focus: 1 where it holds fine detail, 0 where it is blurred,
// judged on a copy of at most 900 pixels; the map is returned at that size (grey).
Image sharpnessMapSmall(const Image& image);
// The same map stretched over the picture's extent.
Image sharpnessMap(const Image& image);

// Rows [y0, y1) of the noise model's fine and coarse fields over `area` (the coarse one is
// the fine one unless grain density or dye layers ask for its own); `sharpSmall` is the
// sharpness map (any size) or empty when focus is 0. Any band equals the rows of the whole.
std::pair<Image, Image> noiseGrainRows(const EditSettings& settings, Extent area, double unit, double seed,
                                       const Image& sharpSmall, int y0, int y1);

// `low` is the blurred picture dissolve pulls detail towards; fine and coarse are fields
// over the same extent (the coarse one may be the fine one). Works in display encoding.
Image grainApplied(const Image& image, const Image& low, const Image& fine, const Image& coarse, ToneRange range,
                   const GrainApply& p);

// Plain grain (plainGrain) from a mono field's values, one a pixel, over n RGBA pixels (the
// grain kernel's pixels for a field whose red, green and blue are those values); `logs`,
// unless null, holds each channel's log(max(v, 1e-30)) in planes `logPitch` floats apart,
// so that the display powers need not work them out again. `out` may be `img`.
void applyMonoGrain(const float* img, const float* field, const float* logs, std::size_t logPitch, float* out,
                    std::size_t n, ToneRange range, const GrainApply& p);

// The grained picture; the particle model keeps its field in `cache`, but only for an
// interactive render. Deterministic for a seed: the same picture and recipe give the same
// pixels in every render. A picture handed over whole (moved in, its buffer shared with no
// other value) gets its grain in its own buffer. Once `stop` is set no further band is
// grained: the picture returned is then unfinished and only fit to be thrown away.
Image grain(Image image, const EditSettings& settings, double unit, double seed, bool interactive,
            ParticleFieldCache* cache, std::stop_token stop = {});
// The same with the tone range found by `measure` (grain takes toneRangeLive for an
// interactive render, toneRange otherwise).
Image grainMeasured(Image image, const EditSettings& settings, double unit, double seed, bool interactive,
                    ParticleFieldCache* cache, ToneRange (*measure)(const Image&), std::stop_token stop = {});

// Grain of a picture rendered a band of rows at a time, the pixels of the whole picture's
// (settled). The tone range and the focus map read the whole picture: both are gathered
// first from every band as grain takes it; each band is then grained in its place, with
// reach() rows beyond the rows it renders on each side.
class BandedGrain {
public:
    BandedGrain(const EditSettings& settings, Extent frame, double unit);
    ~BandedGrain();
    BandedGrain(const BandedGrain&) = delete;
    BandedGrain& operator=(const BandedGrain&) = delete;
    // False where a blur of the grain is too wide for a band to match the whole picture.
    bool bandable() const;
    int reach() const;
    // Rows [top, top + rows.height()) of the picture as grain takes it, each row once.
    void gather(const Image& rows, int top);
    // Once every row is in: the tone range and the focus map worked out.
    void finish();
    // A band of the picture whose first row is the picture's row `top`, grained.
    Image grained(Image band, int top, double seed, std::stop_token stop = {}) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole particle field a live frame of a picture of this extent (as the grain stage takes
// it) makes and keeps, and the key it is kept under; none where a live frame keeps none (no
// particle grain, or too large a picture).
struct LiveParticleField {
    ParticleKey key;
    ParticleOptions options;
};
std::optional<LiveParticleField> liveParticleField(Extent picture, const EditSettings& settings, double unit,
                                                   double seed);
// Such a field made ahead of a drag, with its key (Engine::makeLiveFieldAhead).
struct LiveFieldAhead {
    ParticleKey key;
    Image field;
};
// Runs fn(i) for every i below count, in any order, on any threads, and returns when all are done.
using BandRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& fn)>;
// That field of `picture`, made a band of rows at a time through `run` (the same values as a
// live frame's grain makes of the picture whole), as it is kept; empty where none is kept or
// once `stop` is set.
Image liveParticleFieldOf(const Image& picture, const EditSettings& settings, double unit, double seed,
                          const BandRunner& run, std::stop_token stop = {});

// The render stage: on while grain or dissolve is above 0.
bool grainActive(const EditSettings& settings);
// Rows [y0, y1) of a grained picture, width × 4 floats a row, handed over from any thread.
using GrainRows = std::function<void(int y0, int y1, const float* rgba)>;
// `shown`, when set, is handed every row of the picture returned, finished, where the stage
// lays a kept field's grain as the pending work is run (grainTakesPendingWork); `showedAll`
// then says whether each row was so shown (false on every other path, and once stopped).
// `film`, when given, is the glow and film vignette of a live frame to lay on before the grain,
// in the pass that lays a kept field's grain where grainTakesFilm says there is one (otherwise
// added as the work withHalation and filmVignette leave pending): the same pixels either way.
struct FilmBeforeGrain;
Image grainStage(Image image, const EditSettings& settings, const StageContext& context, const GrainRows& shown = {},
                 bool* showedAll = nullptr, const FilmBeforeGrain* film = nullptr);
// Whether the stage lays `image`'s grain as its pending work is run (a live frame's plain mono
// grain from a field kept from an earlier frame): then it need not be flattened first.
bool grainTakesPendingWork(const Image& image, const EditSettings& settings, const StageContext& context);
// Whether the stage, handed the film to lay on first, lays it with a kept field's grain in one
// pass over `image` (pending work or none).
bool grainTakesFilm(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
