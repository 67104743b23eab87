#include "criteria/framework.h"

namespace varnik::criteria {

namespace {

struct SymmetryWeights {
  double s1;
  double s2;
};

SymmetryWeights symmetryWeights(Symmetry symmetry) {
  switch (symmetry) {
    case Symmetry::NewToOld: return SymmetryWeights{1.0, 0.0};
    case Symmetry::OldToNew: return SymmetryWeights{0.0, 1.0};
    case Symmetry::Both: break;
  }
  return SymmetryWeights{1.0, 1.0};
}

}  // namespace

long long categoryTermCount(const LinkingProblem& problem) {
  long long terms = 0;
  for (int j = 0; j < problem.itemCount; ++j) terms += problem.categoryCount[j];
  return terms;
}

// The divisors are formed afresh on every call, only for the directions in use,
// so an unused grid (even one whose weights sum to 0) cannot spoil the result.
Frame makeFrame(const LinkingProblem& problem, const CriterionOptions& options,
                double termsPerPoint) {
  const SymmetryWeights s = symmetryWeights(options.symmetry);
  Frame frame;
  frame.newToOld = s.s1 != 0.0;
  frame.oldToNew = s.s2 != 0.0;
  double d1 = 1.0;
  double d2 = 1.0;
  if (options.standardize) {
    if (frame.newToOld) d1 = termsPerPoint * weightSum(problem.oldGrid);
    if (frame.oldToNew) d2 = termsPerPoint * weightSum(problem.newGrid);
  }
  frame.newToOldFactor = frame.newToOld ? s.s1 / d1 : 0.0;
  frame.oldToNewFactor = frame.oldToNew ? s.s2 / d2 : 0.0;
  return frame;
}

}  // namespace varnik::criteria
