#include "ui/lab/ingredients_column.h"

#include "looks/look_builder.h"
#include "model/app_model.h"

namespace k58 {

IngredientsColumn::IngredientsColumn(AppModel& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-ingredients");
}

}  // namespace k58
