/*
 * Looks code points up in static tables: upper-casing adds a stored delta, and format characters
 * are searched in sorted ranges.
 */
#include "linux/support/unicode.h"

#include <algorithm>
#include <iterator>

#include "linux/support/unicode_tables.h"

uint32_t simple_upper_case(uint32_t code) {
  if (code >= 0x10000) return code;
  return (code + upper_deltas[upper_chunk_of[code >> 5]][code & 31]) & 0xffff;
}

bool is_format_character(uint32_t code) {
  if (code < format_ranges[0].first) return false;
  const code_range* range = std::upper_bound(
      std::begin(format_ranges), std::end(format_ranges), code,
      [](uint32_t c, const code_range& r) { return c < r.first; });
  // The first check guarantees that a range precedes this one.
  return code <= (range - 1)->last;
}
