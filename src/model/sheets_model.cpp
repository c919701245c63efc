// The generated setters of the sheets' flags.
#include "model/sheets_model.h"

namespace k58 {

#define K58_SHEETS_SETTER(...) K58_ROW_SETTER(SheetsModel, __VA_ARGS__)
K58_SHEETS_ROWS(K58_SHEETS_SETTER)
#undef K58_SHEETS_SETTER

}  // namespace k58

#include "moc_sheets_model.cpp"  // here, so the target's shared meta-object unit skips this header
