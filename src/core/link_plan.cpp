#include "core/link_plan.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace varnik {

namespace {

// The better of two paths of one form: more common items in all, then the earlier forms
// (compared in path order). Both have the same number of links.
bool betterPath(int sum, const std::vector<int>& path, int otherSum, const std::vector<int>& other) {
  if (sum != otherSum) return sum > otherSum;
  return path < other;
}

// The form's path among the links of at least `threshold` common items: fewest links, then
// most common items in all, then the earlier forms. Empty when there is none.
std::vector<int> pathAtThreshold(const LinkPlan& plan, int form, std::size_t threshold) {
  const int n = plan.formCount;
  std::vector<int> layer(n, -1);
  std::vector<int> sums(n, 0);
  std::vector<std::vector<int>> paths(n);
  layer[plan.base] = 0;
  paths[plan.base] = {plan.base};
  std::vector<int> frontier = {plan.base};
  for (int depth = 1; !frontier.empty() && layer[form] < 0; ++depth) {
    std::vector<int> next;
    for (int v = 0; v < n; ++v) {
      if (layer[v] >= 0) continue;
      bool reached = false;
      for (int u : frontier) {
        const int link = plan.linkBetween(u, v);
        if (link < 0 || plan.links[link].common.size() < threshold) continue;
        const int sum = sums[u] + static_cast<int>(plan.links[link].common.size());
        std::vector<int> path = paths[u];
        path.push_back(v);
        if (!reached || betterPath(sum, path, sums[v], paths[v])) {
          sums[v] = sum;
          paths[v] = std::move(path);
        }
        reached = true;
      }
      if (reached) next.push_back(v);
    }
    for (int v : next) layer[v] = depth;
    frontier = std::move(next);
  }
  return paths[form];
}

}  // namespace

int LinkPlan::linkBetween(int i, int j) const {
  for (std::size_t k = 0; k < links.size(); ++k) {
    const PlanLink& link = links[k];
    if ((link.oldForm == i && link.newForm == j) || (link.oldForm == j && link.newForm == i)) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::vector<std::string> commonIdentifiers(const std::vector<std::string>& first,
                                           const std::vector<std::string>& second) {
  std::vector<std::string> common;
  for (const std::string& identifier : first) {
    if (std::find(second.begin(), second.end(), identifier) != second.end()) {
      common.push_back(identifier);
    }
  }
  return common;
}

LinkPlan planLinks(const std::vector<std::vector<std::string>>& identifiers, int base,
                   const std::vector<std::vector<int>>& givenPaths) {
  LinkPlan plan;
  plan.formCount = static_cast<int>(identifiers.size());
  plan.base = base;
  const int n = plan.formCount;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      std::vector<std::string> common = commonIdentifiers(identifiers[i], identifiers[j]);
      if (common.size() >= 2) plan.links.push_back(PlanLink{i, j, std::move(common)});
    }
  }
  plan.paths.assign(n, {});
  for (const std::vector<int>& given : givenPaths) {
    for (std::size_t k = 1; k <= given.size(); ++k) {
      plan.paths[given[k - 1]] = std::vector<int>(given.begin(), given.begin() + k);
    }
  }
  plan.paths[base] = {base};
  // The weakest link's size, from the largest down: the first that reaches the form wins.
  std::vector<std::size_t> sizes;
  for (const PlanLink& link : plan.links) sizes.push_back(link.common.size());
  std::sort(sizes.rbegin(), sizes.rend());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  for (int form = 0; form < n; ++form) {
    if (!plan.paths[form].empty()) continue;
    for (std::size_t threshold : sizes) {
      plan.paths[form] = pathAtThreshold(plan, form, threshold);
      if (!plan.paths[form].empty()) break;
    }
  }
  // Each link's Old side is the form with the shorter path; ties: the form given first.
  auto depth = [&plan](int form) {
    return plan.paths[form].empty() ? plan.formCount : static_cast<int>(plan.paths[form].size());
  };
  for (PlanLink& link : plan.links) {
    if (depth(link.newForm) < depth(link.oldForm)) {
      std::swap(link.oldForm, link.newForm);
      link.common = commonIdentifiers(identifiers[link.oldForm], identifiers[link.newForm]);
    }
  }
  // Links on some path form the tree; every other link between two reached forms closes a
  // cycle: from the base-most common form of the two paths down one, across, and back up.
  std::vector<bool> onPath(plan.links.size(), false);
  for (const std::vector<int>& path : plan.paths) {
    for (std::size_t k = 1; k < path.size(); ++k) onPath[plan.linkBetween(path[k - 1], path[k])] = true;
  }
  for (std::size_t k = 0; k < plan.links.size(); ++k) {
    const PlanLink& link = plan.links[k];
    const std::vector<int>& down = plan.paths[link.oldForm];
    const std::vector<int>& other = plan.paths[link.newForm];
    if (onPath[k] || down.empty() || other.empty()) continue;
    std::size_t shared = 0;
    while (shared < down.size() && shared < other.size() && down[shared] == other[shared]) ++shared;
    std::vector<int> cycle(down.begin() + static_cast<std::ptrdiff_t>(shared) - 1, down.end());
    for (std::size_t m = other.size(); m-- > shared - 1;) cycle.push_back(other[m]);
    plan.cycles.push_back(std::move(cycle));
  }
  return plan;
}

LinkingSolution invertedLink(const LinkingSolution& link) {
  return LinkingSolution{1.0 / link.slope, -link.intercept / link.slope};
}

LinkingSolution composedLink(const LinkingSolution& outer, const LinkingSolution& inner) {
  return LinkingSolution{outer.slope * inner.slope, outer.slope * inner.intercept + outer.intercept};
}

std::optional<LinkingSolution> composedAlong(const LinkPlan& plan, const std::vector<int>& forms,
                                             const std::vector<std::optional<LinkingSolution>>& links) {
  // Starting from the identity, so that a path of one link gives that link's own bits.
  std::optional<LinkingSolution> total;
  for (std::size_t k = 1; k < forms.size(); ++k) {
    const int index = plan.linkBetween(forms[k - 1], forms[k]);
    if (index < 0 || !links[index]) return std::nullopt;
    const LinkingSolution step =
        plan.links[index].oldForm == forms[k - 1] ? *links[index] : invertedLink(*links[index]);
    total = total ? composedLink(*total, step) : step;
  }
  if (!total) return LinkingSolution{1.0, 0.0};
  return total;
}

}  // namespace varnik
