#include "input/option_section.h"

namespace varnik {

void readOptionSection(RunSettings&) {}

}  // namespace varnik
