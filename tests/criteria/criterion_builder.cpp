/*
 * Builds small synthetic linking problems with reproducible parameters and evaluates criteria on
 * them. A setup starts as a zero-filled store for one model; seeded draws fill the New Form, and
 * the Old Form is derived from it either by small perturbations or by an exact scale change.
 * Per-category arrays are flat rows of one stride per setup, so code that indexes them must agree
 * on that stride and on the columns an item uses. Grids and options can be replaced afterwards
 * without touching the item parameters.
 */
#include "criteria/criterion_builder.h"

#include <cmath>
#include <random>

#include "criteria/criterion.h"
#include "support/problem_builder.h"

namespace varnik::testing {

double valueOf(const CriterionSetup& setup, Method method, const Vector2& x) {
  return criterionValue(setup.problem, setup.options(method), method, x);
}

Vector2 gradientOf(const CriterionSetup& setup, Method method, const Vector2& x) {
  return criterionGradient(setup.problem, setup.options(method), method, x);
}

CriterionSetup makeModelSetup(ModelKind model, int itemCount, const std::vector<int>& categories) {
  CriterionSetup setup;
  setup.problem = makeProblem(model, itemCount, categories);
  return setup;
}

int strideOf(const CriterionSetup& setup) {
  if (setup.problem.model == ModelKind::DR) return 1;
  return setup.problem.model == ModelKind::MC ? setup.problem.maxCategories + 1 : setup.problem.maxCategories;
}

// Only the flat index is bounds-checked: a k beyond the stride lands in the next item's row
// instead of throwing.
float& entry(std::vector<float>& values, const CriterionSetup& setup, int j, int k) {
  return values.at(static_cast<std::size_t>(j) * strideOf(setup) + k);
}

namespace {

// Category range of item j in the per-category arrays.
int firstColumn(const CriterionSetup& setup) {
  // GR and PC hold K - 1 boundaries in columns 1 to K - 1, so their column 0 carries no parameter.
  return (setup.problem.model == ModelKind::GR || setup.problem.model == ModelKind::PC) ? 1 : 0;
}
// One past the last used column. For an item with K = 3, GR and PC use columns 1 to 2, NR 0 to 2,
// and MC 0 to 3, because MC adds category 0 to the observed ones.
int endColumn(const CriterionSetup& setup, int j) {
  const int K = setup.problem.categoryCount[j];
  return setup.problem.model == ModelKind::MC ? K + 1 : K;
}

}  // namespace

// Every draw comes from one engine in sequence, so adding or reordering a draw changes all later
// values for the same seed.
void fillSampleForms(CriterionSetup& setup, unsigned seed) {
  std::mt19937 engine(seed);
  auto uniform = [&engine](double low, double high) {
    return static_cast<float>(std::uniform_real_distribution<double>(low, high)(engine));
  };
  Form& form = setup.problem.newForm;
  const int n = setup.problem.itemCount;
  for (int j = 0; j < n; ++j) {
    switch (setup.problem.model) {
      case ModelKind::DR:
        form.a[j] = uniform(0.6, 1.8);
        form.b[j] = uniform(-2.0, 2.0);
        form.c[j] = uniform(0.0, 0.25);
        break;
      case ModelKind::GR: {
        form.a[j] = uniform(0.6, 1.8);
        // Each boundary lies at least 0.5 above the one before. The Old Form later shifts each by
        // at most 0.2, which still leaves a gap of about 0.1, so the boundaries stay in ascending
        // order on both forms.
        double boundary = uniform(-2.0, -1.0);
        for (int k = 1; k < setup.problem.categoryCount[j]; ++k) {
          entry(form.b, setup, j, k) = static_cast<float>(boundary);
          boundary += uniform(0.5, 1.2);
        }
        break;
      }
      case ModelKind::PC:
        form.a[j] = uniform(0.6, 1.8);
        for (int k = 1; k < setup.problem.categoryCount[j]; ++k) entry(form.b, setup, j, k) = uniform(-1.5, 1.5);
        break;
      case ModelKind::NR:
        for (int k = 0; k < setup.problem.categoryCount[j]; ++k) {
          entry(form.a, setup, j, k) = uniform(-1.5, 1.5);
          entry(form.b, setup, j, k) = uniform(-1.0, 1.0);
        }
        break;
      default: {
        const int K = setup.problem.categoryCount[j];
        for (int h = 0; h <= K; ++h) {
          entry(form.a, setup, j, h) = uniform(-1.5, 1.5);
          entry(form.b, setup, j, h) = uniform(-1.0, 1.0);
          // Category 0 has no such value. The K others are each at most 1 / K, so on the New Form
          // they sum to no more than 1.
          if (h > 0) entry(form.c, setup, j, h) = uniform(0.0, 1.0 / K);
        }
        break;
      }
    }
  }
  // Old Form: the New values perturbed, keeping slopes positive and asymptotes in range.
  setup.problem.oldForm = setup.problem.newForm;
  // Runs over the whole vector, so columns an item does not use are shifted too and consume draws.
  auto perturb = [&](std::vector<float>& values, double size) {
    for (float& value : values) value = static_cast<float>(value + uniform(-size, size));
  };
  perturb(setup.problem.oldForm.b, 0.2);
  if (setup.problem.model == ModelKind::NR || setup.problem.model == ModelKind::MC) {
    perturb(setup.problem.oldForm.a, 0.2);
  } else {
    // A positive factor cannot change a slope's sign: the smallest slope, 0.6, becomes no less
    // than 0.51. NR and MC slopes may have either sign, so they take an additive shift instead.
    for (float& a : setup.problem.oldForm.a) a = static_cast<float>(a * uniform(0.85, 1.15));
  }
  if (setup.problem.model == ModelKind::DR) {
    for (float& c : setup.problem.oldForm.c) c = static_cast<float>(c * uniform(0.5, 1.5));
  }
  if (setup.problem.model == ModelKind::MC) {
    for (int j = 0; j < n; ++j) {
      for (int k = 1; k <= setup.problem.categoryCount[j]; ++k) {
        float& d = entry(setup.problem.oldForm.c, setup, j, k);
        d = static_cast<float>(d * uniform(0.5, 1.5));
      }
    }
  }
}

// A0 must not be zero. Since a / A0 times (A0 t + B0) - (A0 b + B0) equals a (t - b), the curves
// are unchanged at the transformed ability. With A0 = 1.25 and B0 = -0.4, a = 1 and b = 0.5 become
// 0.8 and 0.225.
void placeOldFromNew(CriterionSetup& setup, double A0, double B0) {
  const Form& from = setup.problem.newForm;
  Form& to = setup.problem.oldForm;
  to = from;
  for (int j = 0; j < setup.problem.itemCount; ++j) {
    switch (setup.problem.model) {
      case ModelKind::DR:
        to.a[j] = static_cast<float>(from.a[j] / A0);
        to.b[j] = static_cast<float>(A0 * from.b[j] + B0);
        break;
      case ModelKind::GR:
      case ModelKind::PC:
        to.a[j] = static_cast<float>(from.a[j] / A0);
        for (int k = firstColumn(setup); k < endColumn(setup, j); ++k) {
          const std::size_t at = static_cast<std::size_t>(j) * strideOf(setup) + k;
          to.b[at] = static_cast<float>(A0 * from.b[at] + B0);
        }
        break;
      default:
        // Here b is an intercept, so it must absorb the shift of the scale. With A0 = 1.25 and B0
        // = -0.4, a = 1 and b = 0 become 0.8 and 0.32; ability 1 maps to 0.85, and 0.8 * 0.85 +
        // 0.32 is again 1.
        for (int h = 0; h < endColumn(setup, j); ++h) {
          const std::size_t at = static_cast<std::size_t>(j) * strideOf(setup) + h;
          to.a[at] = static_cast<float>(from.a[at] / A0);
          to.b[at] = static_cast<float>(from.b[at] - B0 * from.a[at] / A0);
        }
        break;
    }
  }
}

// The index removed must name an existing item, because the result has room for exactly one item
// fewer.
CriterionSetup withoutItem(const CriterionSetup& setup, int removed) {
  std::vector<int> categories;
  for (int j = 0; j < setup.problem.itemCount; ++j) {
    if (j != removed) categories.push_back(setup.problem.categoryCount[j]);
  }
  CriterionSetup result = makeModelSetup(setup.problem.model, setup.problem.itemCount - 1, categories);
  const int fromStride = strideOf(setup);
  const int toStride = strideOf(result);
  // Rows are read and written with separate strides, since removing the item with the most
  // categories narrows the rows. When the stride drops from 4 to 3, item 1 moves from entries 4 to
  // 6 to entries 3 to 5.
  auto copyRows = [&](const std::vector<float>& from, std::vector<float>& to, bool perCategory) {
    if (from.empty()) return;
    int target = 0;
    for (int j = 0; j < setup.problem.itemCount; ++j) {
      if (j == removed) continue;
      if (perCategory) {
        for (int k = 0; k < toStride; ++k) to[target * toStride + k] = from[j * fromStride + k];
      } else {
        to[target] = from[j];
      }
      ++target;
    }
  };
  // GR and PC have one slope per item but a row of b values, so slopes need their own flag.
  const bool slopesPerCategory = setup.problem.model == ModelKind::NR || setup.problem.model == ModelKind::MC;
  const bool perCategory = setup.problem.model != ModelKind::DR;
  for (int form = 0; form < 2; ++form) {
    const Form& from = form == 0 ? setup.problem.newForm : setup.problem.oldForm;
    Form& to = form == 0 ? result.problem.newForm : result.problem.oldForm;
    copyRows(from.a, to.a, slopesPerCategory);
    copyRows(from.b, to.b, perCategory);
    copyRows(from.c, to.c, perCategory);
  }
  copyRows(setup.problem.categoryWeights, result.problem.categoryWeights, true);
  result.problem.scaleConstant = setup.problem.scaleConstant;
  result.haebara = setup.haebara;
  result.stockingLord = setup.stockingLord;
  result.problem.oldGrid = setup.problem.oldGrid;
  result.problem.newGrid = setup.problem.newGrid;
  return result;
}

void useSinglePoints(CriterionSetup& setup, float oldTheta, float newTheta) {
  setGrid(setup.problem.oldGrid, {oldTheta}, {1.0f});
  setGrid(setup.problem.newGrid, {newTheta}, {1.0f});
  // With one point of weight 1, standardizing would still divide Haebara by its number of terms.
  setup.haebara.standardize = false;
  setup.stockingLord.standardize = false;
}

// The count comes from theta alone, so weight must have as many entries.
void setGrid(AbilityGrid& grid, const std::vector<float>& theta, const std::vector<float>& weight) {
  grid.count = static_cast<int>(theta.size());
  grid.theta = theta;
  grid.weight = weight;
}

CriterionSetup sampleSetup(ModelKind model, unsigned seed) {
  // Unequal category counts leave unused columns in the shorter rows, so stride mistakes can show
  // up.
  CriterionSetup setup = model == ModelKind::DR   ? makeModelSetup(model, 3)
                         : model == ModelKind::MC ? makeModelSetup(model, 2, {2, 3})
                                                  : makeModelSetup(model, 3, {2, 3, 4});
  fillSampleForms(setup, seed);
  return setup;
}

const std::vector<Criterion>& allCriteria() {
  static const std::vector<Criterion> criteria = {
      {ModelKind::DR, Method::Haebara}, {ModelKind::DR, Method::StockingLord},
      {ModelKind::GR, Method::Haebara}, {ModelKind::GR, Method::StockingLord},
      {ModelKind::PC, Method::Haebara}, {ModelKind::PC, Method::StockingLord},
      {ModelKind::NR, Method::Haebara}, {ModelKind::MC, Method::Haebara}};
  return criteria;
}

std::string criterionName(const Criterion& criterion) {
  const char* model = "";
  switch (criterion.model) {
    case ModelKind::DR: model = "Dr"; break;
    case ModelKind::GR: model = "Gr"; break;
    case ModelKind::PC: model = "Pc"; break;
    case ModelKind::NR: model = "Nr"; break;
    case ModelKind::MC: model = "Mc"; break;
    case ModelKind::None:
    case ModelKind::MX: model = "None"; break;
  }
  return std::string(model) + (criterion.method == Method::Haebara ? "Haebara" : "StockingLord");
}

// Positive and negative zero also agree, since the comparison is by value.
bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace varnik::testing
