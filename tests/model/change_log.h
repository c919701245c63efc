#pragma once
// A recorder of a test model's change notices, apart from the model fixture: only the tests that
// count notices read the rows' type.
#include <vector>

#include <QObject>

#include "model/model_row_type.h"

namespace k58::test {

// Records every change notice of a model, in order.
class ChangeLog : public QObject {
public:
    explicit ChangeLog(ModelState& model);
    std::vector<ModelRow> props;
    int count(ModelRow p) const;
    void clear() { props.clear(); }
};

}  // namespace k58::test
