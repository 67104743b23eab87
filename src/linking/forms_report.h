// A run of several forms after its links: the link graph, each form's constants on the
// base scale by every method composed along its path (with JK, their linking errors from
// the replicates of the whole plan), and the transformation around each cycle.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/link_plan.h"
#include "core/linking_problem.h"
#include "core/run_results.h"
#include "linking/link_forms.h"
#include "platform/platform.h"

namespace varnik {

// Jackknife errors of one form's composed constants by one method. Replicate r leaves
// common item r out of every link that has it and composes the path again; a replicate
// that a link on the path left out (no minimum, or the method not applied) is left out.
struct ComposedErrors {
  int used = 0;
  double errorSlope = 0.0;      // SE of A
  double errorIntercept = 0.0;  // SE of B
  double covariance = 0.0;      // of A and B: (n - 1) / n sum (A_r - mean A)(B_r - mean B)
  double errorScale = 0.0;      // of A theta + B, root mean square over the base grid
};

struct ComposedForm {
  // By method (MM, MS, HA, SL); empty where a link on the path has no constants.
  std::array<std::optional<LinkingSolution>, 4> constants;
  std::array<ComposedErrors, 4> errors;  // with JK
};

// Per form, the constants to the base along its path; errors only when every link has its
// jackknife. replicateItems are the identifiers common to some link, in the order the
// links first name them; baseGrid is the grid distances are measured over (OD).
std::vector<ComposedForm> composeForms(const LinkPlan& plan, const std::vector<LinkOutcome>& links,
                                       const AbilityGrid& baseGrid);

// The identifiers the replicates leave out, one each: those of every link, in the order the
// links first name them.
std::vector<std::string> replicateItems(const LinkPlan& plan);

// The listing's first table: each link's Old and New form and its common items.
void listLinkGraph(const LinkPlan& plan, const std::vector<std::string>& names, TextOutput& listing);

// The heading of link k's sections.
void listLinkHeading(const LinkPlan& plan, const std::vector<std::string>& names, int link,
                     TextOutput& listing);

// Per form and method A and B on the base scale, with JK their errors, and the path; then
// each cycle's transformation and its distance from the identity over the base grid.
void listFormsSummary(const LinkPlan& plan, const std::vector<std::string>& names,
                      const std::vector<ComposedForm>& forms, const std::vector<LinkOutcome>& links,
                      bool stockingLord, bool jackknife, const AbilityGrid& baseGrid,
                      TextOutput& listing);

}  // namespace varnik
