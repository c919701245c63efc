#pragma once
// The stage's proof board: the look on several test photos and a test chart, with the
// clipping it adds and the look checks; the header chooses, makes, renames and deletes the
// sets of test photos.
#include <QWidget>

namespace k58 {

class LookBuilder;

class ProofBoard : public QWidget {
    Q_OBJECT
public:
    explicit ProofBoard(LookBuilder& builder, QWidget* parent = nullptr);

private:
    LookBuilder& builder_;
};

}  // namespace k58
