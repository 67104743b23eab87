// The category counts of NC as read, before the item store holds one per item: the
// counts the lists of NC BL give (a later list over an earlier one) and the count of
// every item no list names (NC AL, or the first NC BL block without a list). Held as
// ranges of items, so its size follows the words read, whatever NI promises.
#pragma once

#include <functional>
#include <map>
#include <vector>

namespace varnik {

class CategoryCounts {
public:
  // Items first ... last (numbered from 1) have count categories.
  void assign(int first, int last, int count);
  // Every item without a count so far has count categories (its list may come later).
  void assignRest(int count);

  // The first of items 1 ... items without a count; 0 when each has one.
  int firstUncounted(int items) const;
  // The first of the items first ... last whose count is not count; 0 when there is none.
  int firstOtherThan(int first, int last, int count) const;
  // run(count, length) for the runs of equal counts of items 1 ... items, in order.
  void forEachRun(int items, const std::function<void(int, int)>& run) const;
  // The counts of items 1 ... items, in order, appended to counts from entry
  // counts.size() + 1 on.
  void extend(std::vector<int>& counts, int items) const;

private:
  struct Segment {
    int last;
    int count;
  };
  std::map<int, Segment> assigned_;  // by first item; the segments do not overlap
  int rest_ = 0;
};

}  // namespace varnik
