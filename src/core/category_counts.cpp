/*
 * Keeps item counts as a map from each segment's first item to its last item and count, with a
 * fallback count for the gaps. Assigning a range cuts away whatever it overlaps, so segments stay
 * disjoint and the queries can walk them once in item order. In a gap the queries use the
 * fallback, where 0 means that none has been given.
 */
#include "core/category_counts.h"

#include <algorithm>

namespace varnik {

void CategoryCounts::assign(int first, int last, int count) {
  if (first > last) return;
  // A segment reaching into the range from the left keeps its part before it.
  auto at = assigned_.lower_bound(first);
  if (at != assigned_.begin()) {
    auto before = std::prev(at);
    if (before->second.last >= first) {
      const Segment cut = before->second;
      before->second.last = first - 1;
      // A segment that spans the whole new range splits: 1-10 overwritten at 4-6 leaves 1-3 and
      // 7-10 with the old count.
      if (cut.last > last) assigned_[last + 1] = Segment{cut.last, cut.count};
    }
  }
  // Segments starting inside the range go, but for a part beyond it.
  at = assigned_.lower_bound(first);
  while (at != assigned_.end() && at->first <= last) {
    const Segment cut = at->second;
    at = assigned_.erase(at);
    if (cut.last > last) {
      assigned_[last + 1] = Segment{cut.last, cut.count};
      // Segments are disjoint, so one reaching past the range is the last that starts inside it.
      break;
    }
  }
  assigned_[first] = Segment{last, count};
}

void CategoryCounts::assignRest(int count) {
  // The first nonzero count stays; later calls change nothing.
  if (rest_ == 0) rest_ = count;
}

int CategoryCounts::firstUncounted(int items) const {
  if (rest_ != 0) return 0;
  int item = 1;
  for (const auto& segment : assigned_) {
    if (item > items) return 0;
    if (segment.first > item) return item;
    if (segment.second.last + 1 > item) item = segment.second.last + 1;
  }
  return item <= items ? item : 0;
}

int CategoryCounts::firstOtherThan(int first, int last, int count) const {
  int item = first;
  auto at = assigned_.upper_bound(first);
  // The segment starting at or before the first item may still cover it, so the walk begins there.
  if (at != assigned_.begin()) --at;
  while (item <= last) {
    while (at != assigned_.end() && at->second.last < item) ++at;
    if (at == assigned_.end() || at->first > item) {
      // Items up to the next segment have the rest's count.
      if (rest_ != count) return item;
      // No segment is left and the fallback matches, so all remaining items match too.
      if (at == assigned_.end()) return 0;
      item = at->first;
      continue;
    }
    if (at->second.count != count) return item;
    if (at->second.last >= last) return 0;
    item = at->second.last + 1;
  }
  return 0;
}

void CategoryCounts::forEachRun(int items, const std::function<void(int, int)>& run) const {
  int item = 1;
  for (const auto& entry : assigned_) {
    if (item > items) return;
    if (entry.first > item) {
      // A gap is cut off at the last item asked for, and its run carries 0 while no fallback is
      // set.
      run(rest_, std::min(entry.first - 1, items) - item + 1);
      item = entry.first;
      if (item > items) return;
    }
    const int last = std::min(entry.second.last, items);
    run(entry.second.count, last - item + 1);
    item = last + 1;
  }
  if (item <= items) run(rest_, items - item + 1);
}

void CategoryCounts::extend(std::vector<int>& counts, int items) const {
  int item = static_cast<int>(counts.size()) + 1;
  auto at = assigned_.upper_bound(item);
  if (at != assigned_.begin()) --at;
  for (; item <= items; ++item) {
    while (at != assigned_.end() && at->second.last < item) ++at;
    counts.push_back(at != assigned_.end() && at->first <= item ? at->second.count : rest_);
  }
}

}  // namespace varnik
