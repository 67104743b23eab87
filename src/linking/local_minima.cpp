#include "linking/local_minima.h"

namespace varnik {

void runLocalMinimaSearch(RunSettings&) {}
int isNewSolution(int, double, const double*, const double*, double, double) { return 0; }

}  // namespace varnik
