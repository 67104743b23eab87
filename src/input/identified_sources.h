// Item-parameter files that name every item (NE ID, OL ID): each form's file as read,
// line by line, and which of its items the run links. Without ID blocks it stays empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "input/source_item.h"

namespace varnik {

struct IdentifiedItems {
  bool used = false;  // both blocks are ID blocks
  SourceFile newFile;
  SourceFile oldFile;
  // Common identifiers in the Old file's order (before EX), and, for each linked item
  // (store index j, the items NI counts), its index in newFile.items and oldFile.items.
  std::vector<std::string> common;
  std::vector<std::size_t> newIndex;
  std::vector<std::size_t> oldIndex;
  // Every item of the New file, in its order, stored as the item store holds items, with
  // identifiers: the New Form that option TP transforms.
  LinkingProblem wholeNewForm;
  // Every item of the Old file likewise, in whole.oldForm; only with option EQ.
  LinkingProblem wholeOldForm;

  // The identifier of linked item j (0-based, as the store holds it).
  const std::string& identifierOf(std::size_t j) const { return oldFile.items[oldIndex[j]].identifier; }
};

}  // namespace varnik
