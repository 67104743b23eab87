// Item-parameter files that name every item (NE ID, OL ID): each form's file as read,
// line by line, and which of its items the run links. Without ID blocks it stays empty.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/link_plan.h"
#include "core/linking_problem.h"
#include "input/source_item.h"

namespace varnik {

struct IdentifiedItems {
  bool used = false;  // both blocks are ID blocks
  bool categoriesGiven = false;  // a mixed run's NC, a check of the counts its lines give
  SourceFile newFile;
  SourceFile oldFile;
  // Common identifiers in the Old file's order (before EX), and, for each linked item
  // (store index j, the items NI counts), its index in newFile.items and oldFile.items.
  std::vector<std::string> common;
  std::unordered_set<std::string> commonSet;  // the same, for lookups
  std::vector<std::size_t> newIndex;
  std::vector<std::size_t> oldIndex;
  // Every item of the New file, in its order, stored as the item store holds items, with
  // identifiers: the New Form that option TP transforms.
  LinkingProblem wholeNewForm;
  // Every item of the Old file likewise, in whole.oldForm; only with option EQ.
  LinkingProblem wholeOldForm;

  // The groups of IG by name and the group of every grouped item, as indices into the
  // run's item groups: each word of IG and EX costs one lookup, however many groups.
  std::unordered_map<std::string, std::size_t> groupByName;
  std::unordered_map<std::string, std::size_t> groupOfItem;

  // FM blocks: the forms of a run of several forms in the order given, each with its name
  // and layout; then, once the options are read, the plan of their links and one problem
  // per link of the plan (Old side the form nearer the base), in the plan's order.
  struct NamedForm {
    std::string name;
    bool layoutLC = false;
    SourceFile file;
  };
  bool formsRun = false;
  std::vector<NamedForm> forms;
  LinkPlan plan;
  std::vector<LinkingProblem> linkProblems;

  // Adds an identifier to common (and commonSet) unless it is there already.
  void addCommon(const std::string& identifier) {
    if (commonSet.insert(identifier).second) common.push_back(identifier);
  }

  // The identifier of linked item j (0-based, as the store holds it).
  const std::string& identifierOf(std::size_t j) const { return oldFile.items[oldIndex[j]].identifier; }
};

}  // namespace varnik
