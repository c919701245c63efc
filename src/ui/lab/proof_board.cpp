#include "ui/lab/proof_board.h"

#include "looks/look_builder.h"

namespace k58 {

ProofBoard::ProofBoard(LookBuilder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {}

}  // namespace k58
