#include "linux/support/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linux/support/unicode_tables.h"

namespace {

// Debian's unicode-data package.
constexpr char unicode_data_path[] = "/usr/share/unicode/UnicodeData.txt";

struct character {
  bool assigned = false;
  bool format = false;
  uint32_t upper = 0;  // 0: no simple upper-case mapping
};

// Every code point's entry in the installed UnicodeData.txt.
std::vector<character> read_unicode_data() {
  std::vector<character> table(0x110000);
  std::ifstream file(unicode_data_path);
  std::string line;
  uint32_t range_first = 0;
  bool in_range = false;
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::stringstream fields_in(line);
    for (std::string field; std::getline(fields_in, field, ';');) {
      fields.push_back(field);
    }
    fields.resize(15);
    const uint32_t code = std::stoul(fields[0], nullptr, 16);
    if (fields[1].find(", First>") != std::string::npos) {
      range_first = code, in_range = true;
      continue;
    }
    const uint32_t first = in_range ? range_first : code;
    in_range = false;
    for (uint32_t c = first; c <= code; ++c) {
      table[c].assigned = true;
      table[c].format = fields[2] == "Cf";
      table[c].upper =
          fields[12].empty() ? 0 : std::stoul(fields[12], nullptr, 16);
    }
  }
  return table;
}

// The tables may be of a later Unicode than the installed file (Debian 12
// has 15.0): they may then map a character to one the file does not have yet,
// and know code points it leaves unassigned. Anything else the file says,
// they must say.
TEST(UnicodeTables, AgreeWithUnicodeData) {
  const std::vector<character> data = read_unicode_data();
  ASSERT_TRUE(data['A'].assigned)
      << "no " << unicode_data_path << ": install unicode-data";
  SCOPED_TRACE(std::string("tables of Unicode ") + unicode_tables_version);
  int mismatches = 0;
  for (uint32_t c = 0; c < 0x110000 && mismatches < 20; ++c) {
    if (!data[c].assigned) continue;
    if (c < 0x10000) {
      const uint32_t expected =
          data[c].upper != 0 && data[c].upper < 0x10000 ? data[c].upper : c;
      const uint32_t upper = simple_upper_case(c);
      const bool later_mapping =
          expected == c && upper != c && !data[upper].assigned;
      if (upper != expected && !later_mapping) {
        ++mismatches;
        ADD_FAILURE() << std::hex << "U+" << c << " upper U+" << upper
                      << ", UnicodeData.txt U+" << expected;
      }
    } else {
      EXPECT_EQ(simple_upper_case(c), c) << std::hex << "U+" << c;
    }
    if (is_format_character(c) != data[c].format) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "U+" << c << " format "
                    << is_format_character(c) << ", UnicodeData.txt "
                    << data[c].format;
    }
  }
}

}  // namespace
