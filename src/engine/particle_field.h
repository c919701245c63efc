#pragma once
// Particle grain: discs scattered by a Poisson process whose density follows each pixel's
// tone, sampled six times around every pixel, supersampled where the grain is finer than a
// pixel. The field is costly, so while a control is dragged the last few fields are kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "platform/image.h"

namespace k58 {

// What one particle field depends on besides the picture's colours (which a live drag
// reuses from the field it already has).
struct ParticleKey {
    std::array<double, 4> frame{};  // min x, min y, width, height of the picture
    double size = 0;
    double softness = 0;
    double focus = 0;
    double seed = 0;
    bool mono = false;
    bool slide = false;
    bool onePerPixel = false;  // a mono field kept as one value a pixel (rows of a quarter-wide image)
    bool operator==(const ParticleKey&) const = default;  // −0 equals 0
};

// The fields of interactive renders: at most three, emptied whole before a fourth is
// stored. The lock is held only to look up, store or empty, never while a field is made;
// two renders that miss at once both make the field and the later store wins.
class ParticleFieldCache {
public:
    static constexpr std::size_t capacity = 3;

    std::optional<Image> find(const ParticleKey& key) const;
    bool holds(const ParticleKey& key) const;
    void store(const ParticleKey& key, const Image& field);
    // A field made ahead of a drag, for its first live frame: kept as the others are, in place
    // of the one made ahead before it (made for another grain or frame).
    void storeAhead(const ParticleKey& key, const Image& field);
    // The field made ahead goes (its photo's grain changed).
    void dropAhead();
    // Called when a drag ends: the fields of the drag are of no more use.
    void clear();
    std::size_t size() const;

private:
    void storeLocked(const ParticleKey& key, const Image& flat);
    // Removes the field made ahead from the kept ones and hands it back (to be let go outside
    // the lock).
    Image takeAheadLocked();
    mutable std::mutex lock_;
    std::vector<std::pair<ParticleKey, Image>> kept_;
    std::optional<ParticleKey> ahead_;  // the key of the field made ahead, while it is kept
};

struct ParticleOptions {
    double size = 1;      // grain size in pixels
    double softness = 0;  // 0…1
    double focus = 0;     // 0…1: how much grain softens where the picture is blurred
    double seed = 0;
    bool mono = true;
    bool slide = false;
    bool interactive = false;  // cheaper supersampling while a control is dragged
    // A supersampled mono field's values one a pixel, as a kept mono field holds them: row y of
    // an image a quarter as wide (its width rounded up) holds the field's row y. Other fields
    // are RGBA whatever this says.
    bool onePerPixel = false;
    // When the image is a band of rows of a larger picture: that picture's extent and the
    // band's first row in it. Rows asked for are then the picture's; the field is the whole
    // picture's wherever the band holds the rows its values read (a few around each).
    Extent frame;
    int top = 0;
    // Once set, the rows still to be made are left undone: the field is only fit to be thrown away.
    std::stop_token stop;
};

// How many times finer than the picture the discs are drawn: enough that a disc covers
// about a pixel, at most 3 (1.25 while dragging); 1 when the grain is large enough.
double particleSupersampling(double size, bool interactive);

// The buffers the threads making a field work in, kept from one band of a picture's rows to
// the next and freed with this (thread-local ones would stay beside every later stage).
class ParticleScratch {
public:
    ParticleScratch();
    ~ParticleScratch();
    ParticleScratch(const ParticleScratch&) = delete;
    ParticleScratch& operator=(const ParticleScratch&) = delete;
    struct Threads;
    std::unique_ptr<Threads> threads;
};

// Rows [y0, y1) of the particle field of `image` (values around 0.5, alpha 1). `sharp` is
// the sharpness map at any size (stretched over the picture), or null for all in focus.
// Any band of rows equals the same rows of the whole field.
// `reuse`, when it is a buffer of the rows' size that no other value holds, is written over
// instead of a new one; `scratch`, when given, lends its buffers (else the call has its own).
Image particleFieldRows(const Image& image, const Image* sharp, const ParticleOptions& options, int y0, int y1,
                        Image reuse = {}, ParticleScratch* scratch = nullptr);

// Where a mono field that is not supersampled may go instead of into a picture: each run of
// `n` field values of picture row y from column x0 on, as soon as they are made (from any
// thread, each value once). The grain then goes on while the picture's rows are still in the
// processor's caches, and no field is held. `logs` holds log(max(v, 1e-30)) of the run's
// pixels' red, green and blue, in three planes `logPitch` floats apart, as the disc cover
// worked them out.
struct ParticleSink {
    virtual void values(int y, int x0, int n, const float* field, const float* logs, std::size_t logPitch) const = 0;

protected:
    ~ParticleSink() = default;
};
// Whether particleFieldRows can hand the field of these options to a sink.
bool particleSinkable(const ParticleOptions& options);
// Rows [y0, y1) of the field handed to `sink` (particleSinkable must hold).
void particleFieldRowsInto(const Image& image, const Image* sharp, const ParticleOptions& options, int y0, int y1,
                           const ParticleSink& sink, ParticleScratch* scratch = nullptr);
Image particleField(const Image& image, const Image* sharp, const ParticleOptions& options);

// The hashes that place the discs: a value in [0, 1) of a point, and a pair of them.
float particleHash(float x, float y);
std::array<float, 2> particleHash2(float x, float y);
// Whether point (x, y) lies in one of the random discs of radius about r whose expected
// covered share is u (the 3 × 3 cells around it, each with a Poisson number of discs).
bool particleCovered(float x, float y, float u, float r, float seed, float density);

}  // namespace k58
