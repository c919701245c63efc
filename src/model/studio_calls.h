#pragma once
// What views ask of the studio's, retail's, print's and proofing's state, without the studio
// model's table: an edit to that table then recompiles only the model's own files and its
// tests, not the views that show the rows.
#include <QImage>
#include <QUrl>

#include <cstdint>
#include <optional>

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "print/proof_settings.h"

namespace k58 {
enum class ProofKind : std::uint8_t;
struct PresentedRow;
}  // namespace k58

// The rows views read and write, each X(name, setter, type) as the studio model's table has
// them (its source checks that each type is the table's).
#define K58_STUDIO_CALL_ROWS(X)                                      \
    X(ghostImage, setGhostImage, QImage)                             \
    X(retailProgress, setRetailProgress, std::optional<double>)      \
    X(consistencyRunning, setConsistencyRunning, std::optional<double>) \
    X(lintSearching, setLintSearching, bool)                         \
    X(liveReference, setLiveReference, std::optional<QUrl>)          \
    X(proofing, setProofing, bool)                                   \
    X(proofSheet, setProofSheet, std::optional<ProofKind>)           \
    X(printing, setPrinting, std::optional<double>)                  \
    X(proof, setProof, ProofSettings)

namespace k58::studio_calls {

// Each row's getter, setter and id (`proofRow()`).
K58_STUDIO_CALL_ROWS(K58_CALL_DECLARE)

// The proof sheet's row as the sheet presenter reads it, named by its kind.
PresentedRow presentedProofSheet();

}  // namespace k58::studio_calls
