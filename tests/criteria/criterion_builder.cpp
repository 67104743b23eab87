#include "criteria/criterion_builder.h"

#include <random>

#include "support/problem_builder.h"

namespace varnik::testing {

RunSettings makeModelSettings(ModelKind model, int itemCount, const std::vector<int>& categories) {
  RunSettings settings;
  setDefaultSettings(settings);
  settings.problem = makeProblem(model, itemCount, categories);
  return settings;
}

int strideOf(const RunSettings& settings) {
  if (settings.problem.model == ModelKind::DR) return 1;
  return settings.problem.model == ModelKind::MC ? settings.problem.maxCategories + 1 : settings.problem.maxCategories;
}

float& entry(std::vector<float>& values, const RunSettings& settings, int j, int k) {
  return values.at(static_cast<std::size_t>(j) * strideOf(settings) + k);
}

namespace {

// Category range of item j in the per-category arrays.
int firstColumn(const RunSettings& settings) {
  return (settings.problem.model == ModelKind::GR || settings.problem.model == ModelKind::PC) ? 1 : 0;
}
int endColumn(const RunSettings& settings, int j) {
  const int K = settings.problem.categoryCount[j];
  return settings.problem.model == ModelKind::MC ? K + 1 : K;
}

}  // namespace

void fillSampleForms(RunSettings& settings, unsigned seed) {
  std::mt19937 engine(seed);
  auto uniform = [&engine](double low, double high) {
    return static_cast<float>(std::uniform_real_distribution<double>(low, high)(engine));
  };
  FormParameters& form = settings.problem.newForm;
  const int n = settings.problem.itemCount;
  for (int j = 0; j < n; ++j) {
    switch (settings.problem.model) {
      case ModelKind::DR:
        form.a[j] = uniform(0.6, 1.8);
        form.b[j] = uniform(-2.0, 2.0);
        form.c[j] = uniform(0.0, 0.25);
        break;
      case ModelKind::GR: {
        form.a[j] = uniform(0.6, 1.8);
        double boundary = uniform(-2.0, -1.0);
        for (int k = 1; k < settings.problem.categoryCount[j]; ++k) {
          entry(form.b, settings, j, k) = static_cast<float>(boundary);
          boundary += uniform(0.5, 1.2);
        }
        break;
      }
      case ModelKind::PC:
        form.a[j] = uniform(0.6, 1.8);
        for (int k = 1; k < settings.problem.categoryCount[j]; ++k) entry(form.b, settings, j, k) = uniform(-1.5, 1.5);
        break;
      case ModelKind::NR:
        for (int k = 0; k < settings.problem.categoryCount[j]; ++k) {
          entry(form.a, settings, j, k) = uniform(-1.5, 1.5);
          entry(form.b, settings, j, k) = uniform(-1.0, 1.0);
        }
        break;
      default: {
        const int K = settings.problem.categoryCount[j];
        for (int h = 0; h <= K; ++h) {
          entry(form.a, settings, j, h) = uniform(-1.5, 1.5);
          entry(form.b, settings, j, h) = uniform(-1.0, 1.0);
          if (h > 0) entry(form.c, settings, j, h) = uniform(0.0, 1.0 / K);
        }
        break;
      }
    }
  }
  // Old Form: the New values perturbed, keeping slopes positive and asymptotes in range.
  settings.problem.oldForm = settings.problem.newForm;
  auto perturb = [&](std::vector<float>& values, double size) {
    for (float& value : values) value = static_cast<float>(value + uniform(-size, size));
  };
  perturb(settings.problem.oldForm.b, 0.2);
  if (settings.problem.model == ModelKind::NR || settings.problem.model == ModelKind::MC) {
    perturb(settings.problem.oldForm.a, 0.2);
  } else {
    for (float& a : settings.problem.oldForm.a) a = static_cast<float>(a * uniform(0.85, 1.15));
  }
  if (settings.problem.model == ModelKind::DR) {
    for (float& c : settings.problem.oldForm.c) c = static_cast<float>(c * uniform(0.5, 1.5));
  }
  if (settings.problem.model == ModelKind::MC) {
    for (int j = 0; j < n; ++j) {
      for (int k = 1; k <= settings.problem.categoryCount[j]; ++k) {
        float& d = entry(settings.problem.oldForm.c, settings, j, k);
        d = static_cast<float>(d * uniform(0.5, 1.5));
      }
    }
  }
}

void placeOldFromNew(RunSettings& settings, double A0, double B0) {
  const FormParameters& from = settings.problem.newForm;
  FormParameters& to = settings.problem.oldForm;
  to = from;
  for (int j = 0; j < settings.problem.itemCount; ++j) {
    switch (settings.problem.model) {
      case ModelKind::DR:
        to.a[j] = static_cast<float>(from.a[j] / A0);
        to.b[j] = static_cast<float>(A0 * from.b[j] + B0);
        break;
      case ModelKind::GR:
      case ModelKind::PC:
        to.a[j] = static_cast<float>(from.a[j] / A0);
        for (int k = firstColumn(settings); k < endColumn(settings, j); ++k) {
          const std::size_t at = static_cast<std::size_t>(j) * strideOf(settings) + k;
          to.b[at] = static_cast<float>(A0 * from.b[at] + B0);
        }
        break;
      default:
        for (int h = 0; h < endColumn(settings, j); ++h) {
          const std::size_t at = static_cast<std::size_t>(j) * strideOf(settings) + h;
          to.a[at] = static_cast<float>(from.a[at] / A0);
          to.b[at] = static_cast<float>(from.b[at] - B0 * from.a[at] / A0);
        }
        break;
    }
  }
}

RunSettings withoutItem(const RunSettings& settings, int removed) {
  std::vector<int> categories;
  for (int j = 0; j < settings.problem.itemCount; ++j) {
    if (j != removed) categories.push_back(settings.problem.categoryCount[j]);
  }
  RunSettings result = makeModelSettings(settings.problem.model, settings.problem.itemCount - 1, categories);
  const int fromStride = strideOf(settings);
  const int toStride = strideOf(result);
  auto copyRows = [&](const std::vector<float>& from, std::vector<float>& to, bool perCategory) {
    if (from.empty()) return;
    int target = 0;
    for (int j = 0; j < settings.problem.itemCount; ++j) {
      if (j == removed) continue;
      if (perCategory) {
        for (int k = 0; k < toStride; ++k) to[target * toStride + k] = from[j * fromStride + k];
      } else {
        to[target] = from[j];
      }
      ++target;
    }
  };
  const bool slopesPerCategory = settings.problem.model == ModelKind::NR || settings.problem.model == ModelKind::MC;
  const bool perCategory = settings.problem.model != ModelKind::DR;
  for (int form = 0; form < 2; ++form) {
    const FormParameters& from = form == 0 ? settings.problem.newForm : settings.problem.oldForm;
    FormParameters& to = form == 0 ? result.problem.newForm : result.problem.oldForm;
    copyRows(from.a, to.a, slopesPerCategory);
    copyRows(from.b, to.b, perCategory);
    copyRows(from.c, to.c, perCategory);
  }
  copyRows(settings.problem.categoryWeights, result.problem.categoryWeights, true);
  result.problem.scaleConstant = settings.problem.scaleConstant;
  result.haebaraOptions = settings.haebaraOptions;
  result.stockingLordOptions = settings.stockingLordOptions;
  result.problem.oldGrid = settings.problem.oldGrid;
  result.problem.newGrid = settings.problem.newGrid;
  result.criterion = settings.criterion;
  return result;
}

void useSinglePoints(RunSettings& settings, float oldTheta, float newTheta) {
  setGrid(settings.problem.oldGrid, {oldTheta}, {1.0f});
  setGrid(settings.problem.newGrid, {newTheta}, {1.0f});
  settings.haebaraOptions.standardize = false;
  settings.stockingLordOptions.standardize = false;
}

void setGrid(AbilityGrid& grid, const std::vector<float>& theta, const std::vector<float>& weight) {
  grid.count = static_cast<int>(theta.size());
  grid.theta = theta;
  grid.weight = weight;
}

ModelKind modelOf(CriterionCode code) { return static_cast<ModelKind>(static_cast<int>(code) / 10); }

bool isStockingLord(CriterionCode code) { return static_cast<int>(code) % 10 == 5; }

RunSettings sampleSettings(CriterionCode code, unsigned seed) {
  const ModelKind model = modelOf(code);
  RunSettings settings = model == ModelKind::DR   ? makeModelSettings(model, 3)
                         : model == ModelKind::MC ? makeModelSettings(model, 2, {2, 3})
                                                  : makeModelSettings(model, 3, {2, 3, 4});
  fillSampleForms(settings, seed);
  settings.criterion = code;
  return settings;
}

CriterionOptions& optionsOf(RunSettings& settings, CriterionCode code) {
  return isStockingLord(code) ? settings.stockingLordOptions : settings.haebaraOptions;
}
CriterionOptions& otherOptionsOf(RunSettings& settings, CriterionCode code) {
  return isStockingLord(code) ? settings.haebaraOptions : settings.stockingLordOptions;
}
Symmetry& symmetryOf(RunSettings& settings, CriterionCode code) {
  return optionsOf(settings, code).symmetry;
}
bool& standardizeOf(RunSettings& settings, CriterionCode code) {
  return optionsOf(settings, code).standardize;
}
Symmetry& otherSymmetryOf(RunSettings& settings, CriterionCode code) {
  return otherOptionsOf(settings, code).symmetry;
}
bool& otherStandardizeOf(RunSettings& settings, CriterionCode code) {
  return otherOptionsOf(settings, code).standardize;
}

const std::vector<CriterionCode>& allCriterionCodes() {
  static const std::vector<CriterionCode> codes = {
      CriterionCode::DrHaebara, CriterionCode::DrStockingLord, CriterionCode::GrHaebara,
      CriterionCode::GrStockingLord, CriterionCode::PcHaebara, CriterionCode::PcStockingLord,
      CriterionCode::NrHaebara, CriterionCode::McHaebara};
  return codes;
}

const char* codeName(CriterionCode code) {
  switch (code) {
    case CriterionCode::DrHaebara: return "DrHaebara";
    case CriterionCode::DrStockingLord: return "DrStockingLord";
    case CriterionCode::GrHaebara: return "GrHaebara";
    case CriterionCode::GrStockingLord: return "GrStockingLord";
    case CriterionCode::PcHaebara: return "PcHaebara";
    case CriterionCode::PcStockingLord: return "PcStockingLord";
    case CriterionCode::NrHaebara: return "NrHaebara";
    case CriterionCode::McHaebara: return "McHaebara";
    case CriterionCode::None: break;
  }
  return "None";
}

}  // namespace varnik::testing
