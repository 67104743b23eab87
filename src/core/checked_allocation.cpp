/*
 * Compares each request with the limit before asking the allocator, and turns an allocator failure
 * into the same RunError. The limit applies to each call separately and no running total is kept,
 * so arrays held together need requireStorage with their combined count.
 */
#include "core/checked_allocation.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "core/run_error.h"

namespace varnik {

namespace {

[[noreturn]] void failMemory() { failRun(kNoMemoryText); }

template <typename T>
std::vector<T> allocateChecked(std::size_t limit, std::size_t count) {
  // Dividing the limit avoids a byte product that could wrap; with 4-byte elements, 1024 bytes
  // admit 256 entries.
  if (count > limit / sizeof(T)) failMemory();
  try {
    return std::vector<T>(count, T(0));
  } catch (const std::bad_alloc&) {
    failMemory();
  }
}

template <typename T>
void reserveChecked(std::size_t limit, std::vector<T>& values, std::size_t count) {
  if (count > limit / sizeof(T)) failMemory();
  try {
    values.reserve(count);
  } catch (const std::bad_alloc&) {
    failMemory();
  } catch (const std::length_error&) {
    failMemory();
  }
}

}  // namespace

void reserveInts(std::size_t limit, std::vector<int>& values, std::size_t count) {
  reserveChecked(limit, values, count);
}

void reserveFloats(std::size_t limit, std::vector<float>& values, std::size_t count) {
  reserveChecked(limit, values, count);
}

std::vector<int> allocateInts(std::size_t limit, std::size_t count) {
  return allocateChecked<int>(limit, count);
}

std::vector<float> allocateFloats(std::size_t limit, std::size_t count) {
  return allocateChecked<float>(limit, count);
}

std::size_t checkedProduct(std::size_t count1, std::size_t count2) {
  // The zero test guards the division; a zero factor gives 0.
  if (count1 != 0 && count2 > std::numeric_limits<std::size_t>::max() / count1) failMemory();
  return count1 * count2;
}

std::size_t checkedSum(std::size_t count1, std::size_t count2) {
  // Subtracting from the maximum cannot wrap, whereas testing the sum itself would come too late.
  if (count2 > std::numeric_limits<std::size_t>::max() - count1) failMemory();
  return count1 + count2;
}

void requireStorage(std::size_t limit, std::size_t count) {
  static_assert(sizeof(float) == sizeof(int), "one element size for both kinds");
  if (count > limit / sizeof(float)) failMemory();
}

}  // namespace varnik
