/*
 * Carries the constants of single links over to the base form and prints the result. composeForms
 * is the computing half: per form and method it composes the links' final constants along the
 * form's path, then repeats that with one common item left out at a time and condenses the
 * replicates into errors. The listing functions only print, apart from the cycles, which
 * listFormsSummary composes itself from the same link outcomes. Throughout, links runs parallel to
 * plan.links, names is indexed by form, and methods count from 0 to 3 in the order of
 * kMethodNames.
 */
#include "linking/forms_report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "linking/jackknife.h"

namespace varnik {

namespace {

// Padded to 14 characters each, so that the 12-column numbers of putNumber end under the headings
// A and B. Stocking-Lord has to stay last, because listFormsSummary drops it by looping over three
// methods instead of four.
constexpr const char* kMethodNames[4] = {"Mean/Mean     ", "Mean/Sigma    ", "Haebara       ",
                                         "Stocking-Lord "};

std::vector<std::optional<LinkingSolution>> finalsOf(const std::vector<LinkOutcome>& links, int method) {
  std::vector<std::optional<LinkingSolution>> finals;
  for (const LinkOutcome& link : links) finals.push_back(link.finals[static_cast<std::size_t>(method)]);
  return finals;
}

// Replicate r of one method: each link that has item r at its replicate without it (empty
// when that replicate was left out), the others at their final constants.
std::optional<std::vector<std::optional<LinkingSolution>>> replicateLinks(
    const LinkPlan& plan, const std::vector<LinkOutcome>& links, int method,
    const std::string& item, const std::vector<int>& path) {
  std::vector<std::optional<LinkingSolution>> constants = finalsOf(links, method);
  // The loop takes the path's steps, pairs of neighbouring forms; a path of one form has no step
  // and returns the final constants as they are.
  for (std::size_t k = 1; k < path.size(); ++k) {
    const int index = plan.linkBetween(path[k - 1], path[k]);
    const std::vector<std::string>& common = plan.links[static_cast<std::size_t>(index)].common;
    const auto found = std::find(common.begin(), common.end(), item);
    if (found == common.end()) continue;
    // The item's position in the link's common list selects its replicate, so both lists must be
    // in the same order. The jackknife is read unchecked here; composeForms calls this only after
    // finding one on every link.
    const MethodJackknife& jackknife =
        links[static_cast<std::size_t>(index)].results.jackknife->methods[static_cast<std::size_t>(method)];
    const Replicate& replicate = jackknife.replicates[static_cast<std::size_t>(found - common.begin())];
    // One unusable link drops the whole replicate. Keeping that link's final constants instead
    // would mix a link that still contains the item with links that left it out.
    if (replicate.status != Replicate::Status::Used) return std::nullopt;
    constants[static_cast<std::size_t>(index)] = replicate.solution;
  }
  // An item that no link on the path has comes back as the plain final constants, and still counts
  // as a replicate in composedErrors.
  return constants;
}

// The errors and means come from jackknifeStatistic; the covariance and scale error are summed
// here with the same replicates. Example: (A, B) of (1.0, 0.0) and (1.2, 0.2) have means 1.1 and
// 0.1, products 0.01 + 0.01 = 0.02, and a covariance of 1/2 * 0.02 = 0.01.
ComposedErrors composedErrors(const std::vector<LinkingSolution>& replicates, const AbilityGrid& grid) {
  ComposedErrors errors;
  errors.used = static_cast<int>(replicates.size());
  std::vector<double> slopes;
  std::vector<double> intercepts;
  for (const LinkingSolution& replicate : replicates) {
    slopes.push_back(replicate.slope);
    intercepts.push_back(replicate.intercept);
  }
  const JackknifeStatistic slope = jackknifeStatistic(slopes);
  const JackknifeStatistic intercept = jackknifeStatistic(intercepts);
  errors.errorSlope = slope.error;
  errors.errorIntercept = intercept.error;
  errors.covariance = std::nan("");
  errors.errorScale = std::nan("");
  // Below two replicates there is no spread to measure, so the covariance and scale error stay NaN
  // and are listed as NA. The return also keeps n = 0 away from the division below.
  if (errors.used < 2) return errors;
  const double n = errors.used;
  double products = 0.0;
  double distances = 0.0;
  for (const LinkingSolution& replicate : replicates) {
    products += (replicate.slope - slope.mean) * (replicate.intercept - intercept.mean);
    // The deviations are themselves a line in theta, so its distance over the grid is how far this
    // replicate's scale lies from the mean one.
    const double distance =
        scaleDistance(grid, replicate.slope - slope.mean, replicate.intercept - intercept.mean);
    distances += distance * distance;
  }
  errors.covariance = (n - 1.0) / n * products;
  errors.errorScale = std::sqrt((n - 1.0) / n * distances);
  return errors;
}

// Both branches fill 12 columns, which keeps the table aligned when a value is missing.
void putNumber(TextOutput& listing, double value) {
  if (std::isfinite(value)) {
    listing.print(" %11.5f", value);
  } else {
    listing.put("          NA");
  }
}

std::string pathText(const std::vector<int>& path, const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (k > 0) text += " - ";
    text += names[static_cast<std::size_t>(path[k])];
  }
  return text;
}

}  // namespace

// An item shared by several links is kept once, as leaving it out everywhere is a single
// replicate. Links with X, Y and Y, Z give X, Y, Z.
std::vector<std::string> replicateItems(const LinkPlan& plan) {
  std::vector<std::string> items;
  for (const PlanLink& link : plan.links) {
    for (const std::string& item : link.common) {
      if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
  }
  return items;
}

std::vector<ComposedForm> composeForms(const LinkPlan& plan, const std::vector<LinkOutcome>& links,
                                       const AbilityGrid& baseGrid) {
  // A single link without a jackknife turns the errors off for every form, and so does an empty
  // plan.
  bool jackknife = !links.empty();
  for (const LinkOutcome& link : links) jackknife = jackknife && link.results.jackknife.has_value();
  const std::vector<std::string> items = replicateItems(plan);
  std::vector<ComposedForm> forms(static_cast<std::size_t>(plan.formCount));
  for (int f = 0; f < plan.formCount; ++f) {
    const std::vector<int>& path = plan.paths[static_cast<std::size_t>(f)];
    ComposedForm& form = forms[static_cast<std::size_t>(f)];
    for (int m = 0; m < 4; ++m) {
      form.constants[static_cast<std::size_t>(m)] = composedAlong(plan, path, finalsOf(links, m));
      // The errors then keep their zero defaults. listFormsSummary goes by its own jackknife
      // argument, so that must be true only if every link has a jackknife.
      if (!jackknife || !form.constants[static_cast<std::size_t>(m)]) continue;
      std::vector<LinkingSolution> replicates;
      for (const std::string& item : items) {
        const auto constants = replicateLinks(plan, links, m, item, path);
        // Skipped replicates make errors.used smaller than the number of items, and the factor (n
        // - 1) / n follows the smaller count.
        if (!constants) continue;
        const std::optional<LinkingSolution> composed = composedAlong(plan, path, *constants);
        if (composed) replicates.push_back(*composed);
      }
      form.errors[static_cast<std::size_t>(m)] = composedErrors(replicates, baseGrid);
    }
  }
  return forms;
}

void listLinkGraph(const LinkPlan& plan, const std::vector<std::string>& names, TextOutput& listing) {
  listing.put("\n\n===[Links of the Forms]===\n");
  listing.print("\nBase form: %s", names[static_cast<std::size_t>(plan.base)].c_str());
  listing.put("\n\nLink  Old form              New form              Common items");
  for (std::size_t k = 0; k < plan.links.size(); ++k) {
    const PlanLink& link = plan.links[k];
    listing.print("\n%4d  %-20s  %-20s  %12d", static_cast<int>(k) + 1,
                  names[static_cast<std::size_t>(link.oldForm)].c_str(),
                  names[static_cast<std::size_t>(link.newForm)].c_str(),
                  static_cast<int>(link.common.size()));
  }
}

// The link index counts from 0, while the heading shows it from 1, matching the numbers in
// listLinkGraph.
void listLinkHeading(const LinkPlan& plan, const std::vector<std::string>& names, int link,
                     TextOutput& listing) {
  const PlanLink& planLink = plan.links[static_cast<std::size_t>(link)];
  listing.print("\n\n\n===[Link %d: Form %s (New) onto Form %s (Old)]===", link + 1,
                names[static_cast<std::size_t>(planLink.newForm)].c_str(),
                names[static_cast<std::size_t>(planLink.oldForm)].c_str());
  listing.put("\n\nCommon items:");
  for (std::size_t j = 0; j < planLink.common.size(); ++j) {
    // Eight items to a row: j = 0, 8, 16 start a new line and the others follow after a space.
    listing.print("%s%s", j % 8 == 0 ? "\n  " : " ", planLink.common[j].c_str());
  }
}

void listFormsSummary(const LinkPlan& plan, const std::vector<std::string>& names,
                      const std::vector<ComposedForm>& forms, const std::vector<LinkOutcome>& links,
                      bool stockingLord, bool jackknife, const AbilityGrid& baseGrid,
                      TextOutput& listing) {
  listing.print("\n\n\n===[Forms on the Scale of Base Form %s]===\n",
                names[static_cast<std::size_t>(plan.base)].c_str());
  listing.put("\ntheta(base) = A * theta(form) + B, each form's links composed along its path.");
  if (jackknife) {
    listing.put("\nJackknife errors: each common item left out of every link that has it in turn.");
  }
  const int methods = stockingLord ? 4 : 3;
  for (int f = 0; f < plan.formCount; ++f) {
    const std::size_t form = static_cast<std::size_t>(f);
    listing.print("\n\nForm %s, path %s", names[form].c_str(), pathText(plan.paths[form], names).c_str());
    listing.put(jackknife ? "\nMethod                   A           B     SE of A     SE of B    Cov(A,B)  SE of scale"
                          : "\nMethod                   A           B");
    for (int m = 0; m < methods; ++m) {
      const std::optional<LinkingSolution>& constants = forms[form].constants[static_cast<std::size_t>(m)];
      listing.print("\n%s", kMethodNames[m]);
      // Tested before the errors are read, since a form without constants never had them computed.
      if (!constants) {
        listing.put("   ** not applied on a link of the path **");
        continue;
      }
      putNumber(listing, constants->slope);
      putNumber(listing, constants->intercept);
      if (!jackknife) continue;
      const ComposedErrors& errors = forms[form].errors[static_cast<std::size_t>(m)];
      putNumber(listing, errors.errorSlope);
      putNumber(listing, errors.errorIntercept);
      putNumber(listing, errors.covariance);
      putNumber(listing, errors.errorScale);
    }
  }
  if (plan.cycles.empty()) return;
  listing.put("\n\n\n===[Cycles of the Link Graph]===\n");
  listing.put("\nAround each cycle the links compose to theta = A * theta + B; far from A = 1, B = 0"
              "\n(RMS distance over the base grid) the links disagree.");
  for (const std::vector<int>& cycle : plan.cycles) {
    listing.print("\n\nCycle %s", pathText(cycle, names).c_str());
    listing.put("\nMethod                   A           B    RMS from identity");
    for (int m = 0; m < methods; ++m) {
      listing.print("\n%s", kMethodNames[m]);
      const std::optional<LinkingSolution> around = composedAlong(plan, cycle, finalsOf(links, m));
      if (!around) {
        listing.put("   ** not applied on a link of the cycle **");
        continue;
      }
      putNumber(listing, around->slope);
      putNumber(listing, around->intercept);
      // The identity has A = 1 and B = 0, so the difference line is (A - 1) theta + B. A cycle
      // composing to A = 1.02, B = 0.01 is off by 0.03 at theta = 1.
      putNumber(listing, scaleDistance(baseGrid, around->slope - 1.0, around->intercept));
    }
  }
}

}  // namespace varnik
