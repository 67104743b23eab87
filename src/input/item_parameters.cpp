#include "input/item_parameters.h"

namespace varnik {

void readItemParametersDR(RunSettings&) {}
void readItemParametersGRPC(RunSettings&) {}
void readItemParametersNR(RunSettings&) {}
void readItemParametersMC(RunSettings&) {}

}  // namespace varnik
