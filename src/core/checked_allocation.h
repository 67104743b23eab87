// Checked allocation and size arithmetic: every array sized by the input goes
// through these, so a size beyond the allocation limit (or beyond size_t) ends
// the run with the memory message instead of an exception or a wrapped size.
#pragma once

#include <cstddef>
#include <vector>

namespace varnik {

// A zero-filled array of count entries, or the run ends with the memory message
// (also when count entries exceed limit bytes).
std::vector<int> allocateInts(std::size_t limit, std::size_t count);
std::vector<float> allocateFloats(std::size_t limit, std::size_t count);

// Room for count entries in values, which stays as it is: the memory is taken but not
// touched until entries are added. The run ends with the memory message as above.
void reserveInts(std::size_t limit, std::vector<int>& values, std::size_t count);
void reserveFloats(std::size_t limit, std::vector<float>& values, std::size_t count);

// count1 * count2 for sizing arrays; ends the run with the memory message on overflow.
std::size_t checkedProduct(std::size_t count1, std::size_t count2);
// count1 + count2, likewise.
std::size_t checkedSum(std::size_t count1, std::size_t count2);

// Ends the run with the memory message unless count floats (or ints), held at once,
// fit limit bytes. For storage made of several arrays that each fit.
void requireStorage(std::size_t limit, std::size_t count);

}  // namespace varnik
