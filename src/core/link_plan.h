// A run of several forms: which pairs are links (two or more common identifiers), the
// path of links that puts each form on the base form's scale, and the composition of
// the links' constants along those paths and around the cycles of the link graph.
// Everything here works on identifiers and constants only; the links themselves are
// linked by linkForms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/run_results.h"

namespace varnik {

// One link between two forms (numbered in the order of their blocks). Its Old side is the
// form nearer the base (fewer links on its path; ties: the form given first).
struct PlanLink {
  int oldForm = 0;
  int newForm = 0;
  std::vector<std::string> common;  // in the Old side's order
};

struct LinkPlan {
  int formCount = 0;
  int base = 0;
  std::vector<PlanLink> links;  // in the order of the pairs (i < j, i first)
  // Per form, the forms of its path, base first, itself last (the base: itself alone);
  // empty when the form has no path to the base.
  std::vector<std::vector<int>> paths;
  // The cycles of the link graph, one per link outside the paths' tree: the forms
  // around it, base-most form first, ending where it began.
  std::vector<std::vector<int>> cycles;

  // The link between forms i and j, or -1.
  int linkBetween(int i, int j) const;
};

// The items common to two forms: the identifiers of `first` found in `second`, in the
// order of `first`.
std::vector<std::string> commonIdentifiers(const std::vector<std::string>& first,
                                           const std::vector<std::string>& second);

// The plan of forms given by their identifiers. Without a given path a form's path is the
// one whose weakest link has the most common items; ties: fewer links, then more common
// items in all, then the earlier forms. givenPaths (each base first) fix the paths of the
// forms they end in and of the forms they pass through. Throws nothing; a form without a
// path keeps an empty one.
LinkPlan planLinks(const std::vector<std::vector<std::string>>& identifiers, int base,
                   const std::vector<std::vector<int>>& givenPaths = {});

// theta(Old) = A theta(New) + B read the other way: 1 / A, -B / A.
LinkingSolution invertedLink(const LinkingSolution& link);

// outer after inner: for theta_Y = A1 theta_Z + B1 and theta_X = A2 theta_Y + B2,
// theta_X = A2 A1 theta_Z + (A2 B1 + B2).
LinkingSolution composedLink(const LinkingSolution& outer, const LinkingSolution& inner);

// The transformation from the last form of `forms` to the first, composed from the links'
// constants (one per plan link, empty where the method gave none): each step from forms[k]
// to forms[k+1] is the link's constants, inverted when forms[k+1] is that link's Old side.
// Empty when a link on the way has no constants.
std::optional<LinkingSolution> composedAlong(const LinkPlan& plan, const std::vector<int>& forms,
                                             const std::vector<std::optional<LinkingSolution>>& links);

}  // namespace varnik
