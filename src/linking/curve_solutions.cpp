#include "linking/curve_solutions.h"

namespace varnik {

void selectHaebaraCriterion(RunSettings&) {}
void selectStockingLordCriterion(RunSettings&) {}
void listMomentSolutions(RunSettings&) {}
void findFirstSolutions(RunSettings&) {}

}  // namespace varnik
