#pragma once
// The studio's, retail's, print's and soft proofing's state: the ghost overlay's picture, the
// live check's reference, the retail tools' and printing's progress, the proof sheet asked
// for and the soft proof's settings. Owned by the window's model (ModelState::studioModel());
// the work is the retail, print and camera models', which write here. Writes are announced
// with `changed`, so views of these rows include this and the core and no other feature.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <optional>

#include "model/feature_rows.h"
#include "print/proof_settings.h"

namespace k58 {

class ModelState;
enum class ProofKind : std::uint8_t;

// The studio's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads
// it. `proof` is read from the defaults as the model is made; the print model saves it.
#define K58_STUDIO_ROWS(X)                                                                         \
    X(ghostImage, setGhostImage, QImage, {}, obs, no)                                              \
    X(retailProgress, setRetailProgress, std::optional<double>, std::nullopt, obs, no)             \
    X(consistencyRunning, setConsistencyRunning, std::optional<double>, std::nullopt, obs, no)     \
    X(lintSearching, setLintSearching, bool, false, obs, no)                                       \
    X(liveReference, setLiveReference, std::optional<QUrl>, std::nullopt, obs, no)                 \
    X(liveCheckGeneration, setLiveCheckGeneration, int, 0, plain, no)                              \
    X(proofing, setProofing, bool, false, obs, old)                                                \
    X(proofSheet, setProofSheet, std::optional<ProofKind>, std::nullopt, obs, no)                  \
    X(printing, setPrinting, std::optional<double>, std::nullopt, obs, no)                         \
    X(proof, setProof, ProofSettings, {}, obs, old)

K58_FEATURE_STATE(StudioProp, StudioState, K58_STUDIO_ROWS)

class StudioModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Studio, K58_STUDIO_ROWS)

Q_SIGNALS:
    // Every write of an observed row.
    void changed(StudioProp prop);

private:
    // A change of what the preview shows asks for a render.
    K58_STUDIO_ROWS(K58_ROW_HANDLER)
    ModelState& m_;
    StudioState state_;
};

namespace core_calls {
// The core's StudioModel (ModelState::studioModel), for a view that holds only the core.
StudioModel& studioModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
