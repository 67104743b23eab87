#include "input/model_section.h"

namespace varnik {

void readModelSection(RunSettings&) {}
void allocateItemStore(RunSettings&) {}

}  // namespace varnik
