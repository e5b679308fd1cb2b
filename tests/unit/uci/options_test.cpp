#include "uci/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../startup_tables.h"
#include "board/piece_values.h"
#include "search/thread_pool.h"
#include "tt/transposition_table.h"

namespace {

class OptionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { init_options(); }
  void TearDown() override { init_options(); }
};

std::vector<std::string> option_lines() {
  std::ostringstream out;
  print_options(out);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

struct AssignCase {
  const char* name;
  const char* value;
  bool known;
  const char* current_after;  // current text of the option afterwards
};

// Each row starts from the defaults.
// clang-format off
const AssignCase AssignCases[] = {
    {"Hash",            "64",      true, "64"},
    {"hash",            "32",      true, "32"},        // names are case-insensitive
    {"HASH",            "16.5",    true, "16.5"},      // fractions within bounds
    {"Hash",            "0",       true, "16.000000"}, // below the minimum
    {"Hash",            "131072",  true, "131072"},
    {"Hash",            "131073",  true, "16.000000"}, // above the maximum
    {"Hash",            "abc",     true, "16.000000"}, // not a number
    {"Hash",            "nan",     true, "16.000000"},
    {"Hash",            "",        true, "16.000000"}, // empty value
    {"Optimism",        "-100",    true, "-100"},
    {"Optimism",        "-101",    true, "25.000000"},
    {"Ponder",          "TRUE",    true, "false"},     // check values are exact
    {"Ponder",          "true",    true, "true"},
    {"Ponder",          "1",       true, "false"},
    {"Analysis_Opt",    "white",   true, "white"},     // stored as typed
    {"Analysis_Opt",    "Off",     true, "Off"},
    {"Analysis_Opt",    "var",     true, "Both"},      // the separator is no choice
    {"Analysis_Opt",    "VAR",     true, "Both"},
    {"Analysis_Opt",    "Purple",  true, "Both"},
    {"HashFile",        "",        true, "hash.hsh"},  // empty value for a string
    {"HashFile",        "my file.hsh", true, "my file.hsh"},
    {"Move Overhead",   "100",     true, "100"},
    {"SyzygyPath",      "/nowhere", true, "/nowhere"},
    {"Clear_Hash",      "",        true, ""},          // buttons run without a value
    {"NoSuch",          "1",       false, nullptr},
};
// clang-format on

TEST_F(OptionRegistryTest, AssignmentRules) {
  for (const AssignCase& c : AssignCases) {
    init_options();
    SCOPED_TRACE(std::string(c.name) + " = '" + c.value + "'");
    EXPECT_EQ(set_option(c.name, c.value), c.known);
    if (c.known) {
      EXPECT_EQ(option_registry().at(c.name).current_text, c.current_after);
    }
  }
}

TEST_F(OptionRegistryTest, NumericValues) {
  EXPECT_DOUBLE_EQ(option_value("Hash"), 16.0);
  EXPECT_DOUBLE_EQ(option_value("Ponder"), 0.0);
  EXPECT_DOUBLE_EQ(option_value("LargePages"), 1.0);
  set_option("Hash", "16.5");
  EXPECT_DOUBLE_EQ(option_value("Hash"), 16.5);
  set_option("Hash", "100 200");  // a number followed by words reads as the number
  EXPECT_DOUBLE_EQ(option_value("Hash"), 100.0);
  EXPECT_EQ(option_text("SyzygyPath"), "<empty>");
  EXPECT_EQ(option_text("Book1File"), "book1.bin");
}

TEST_F(OptionRegistryTest, MissingNamesReadAsZeroAndAreAcceptedLater) {
  EXPECT_FALSE(set_option("Never Looked Up", "1"));
  EXPECT_DOUBLE_EQ(option_value("Looked Up Once"), 0.0);
  EXPECT_TRUE(set_option("looked up once", "1"));
  EXPECT_DOUBLE_EQ(option_value("Looked Up Once"), 0.0);
  EXPECT_FALSE(contains("Looked Up Once"));
  // The list printed for "uci" never shows such a name.
  for (const std::string& line : option_lines())
    EXPECT_EQ(line.find("Looked Up Once"), std::string::npos);
}

TEST_F(OptionRegistryTest, EqualsTextIgnoresCase) {
  set_option("Analysis_Opt", "white");
  EXPECT_TRUE(equals_text(option_registry().at("Analysis_Opt"), "White"));
  EXPECT_FALSE(equals_text(option_registry().at("Analysis_Opt"), "Whit"));
  EXPECT_FALSE(equals_text(option_registry().at("Analysis_Opt"), "Black"));
}

TEST_F(OptionRegistryTest, NameOrderIsCaseInsensitive) {
  CaseInsensitiveLess less;
  EXPECT_FALSE(less("Hash", "hASH"));
  EXPECT_FALSE(less("hASH", "Hash"));
  EXPECT_TRUE(less("Hash", "HashFile"));  // a prefix is smaller
  EXPECT_TRUE(less("a", "B"));
  EXPECT_TRUE(less("_", "a"));  // '_' sorts below the lower-case letters
}

TEST_F(OptionRegistryTest, ListInRegistrationOrder) {
  std::vector<std::string> lines = option_lines();
  ASSERT_EQ(lines.size(), 51u);  // leading empty line, then 50 options
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "option name Debug Log File type string default ");
  EXPECT_EQ(lines[2], "option name Optimism type spin default 25 min -100 max 100");
  EXPECT_EQ(lines[4], "option name Null Move Heuristic type check default true");
  EXPECT_EQ(
      lines[7],
      "option name Analysis_Opt type combo default Both var Off var White var Black var Both");
  EXPECT_EQ(lines[11], "option name SaveHashtoFile type button");
  EXPECT_EQ(lines[32], "option name Hash type spin default 16 min 1 max 131072");
  EXPECT_EQ(lines[47], "option name SyzygyPath type string default <empty>");
  EXPECT_EQ(lines[50], "option name SyzygyProbeLimit type spin default 7 min 0 max 7");
}

TEST_F(OptionRegistryTest, ReRegisteringReplacesTheOption) {
  register_option("hash", spin_option(8, 1, 64));
  EXPECT_DOUBLE_EQ(option_value("Hash"), 8.0);
  EXPECT_EQ(option_registry().size(), 50u);
}

TEST_F(OptionRegistryTest, PieceValueOptionsRereadAllTen) {
  EXPECT_EQ(KnightValueMg, 782);
  set_option("KnightValueMg", "800");
  EXPECT_EQ(KnightValueMg, 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][WhiteKnight], 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackKnight], 800);
  set_option("KnightValueMg", "900");  // above the bound
  EXPECT_EQ(KnightValueMg, 800);
  init_options();
  EXPECT_EQ(KnightValueMg, 782);
}

// A value set through its option reaches both colours' entries of the value
// table and nothing else, while the piece-square sums keep the material they
// were built with.
TEST_F(OptionRegistryTest, ChangedValueReachesTheTableButNotThePieceSquareSums) {
  init_test_tables();
  init_options();
  ASSERT_TRUE(set_option(OptionName::KnightValueMg, "800"));
  EXPECT_EQ(KnightValueMg, 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][WhiteKnight], 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackKnight], 800);
  EXPECT_EQ(PieceValueTable[EndGame][BlackKnight], 865);
  EXPECT_EQ(PieceValueTable[MiddleGame][WhiteBishop], 830);
  EXPECT_EQ(score_mg(PieceSquareTable[WhiteKnight][SqA1]), 613);
  // A fresh registry sets the defaults again through the same handler.
  init_options();
  EXPECT_EQ(KnightValueMg, 782);
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackKnight], 782);
}

// The handlers hand the values on: "Threads" makes the pool and then sizes
// the table from "Hash", cleared by one worker per thread; "LargePages" off
// keeps the size in ordinary pages.
TEST_F(OptionRegistryTest, HandlersHandTheirValuesToTheSubsystems) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(set_option(OptionName::Hash, "2"));
  ASSERT_TRUE(set_option(OptionName::Threads, "3"));
  EXPECT_EQ(Threads.threads.size(), 3u);
  EXPECT_EQ(TT.size_mb, 2u);
  EXPECT_EQ(table_clear_workers().count, 3u);
  ASSERT_TRUE(set_option(OptionName::LargePages, "false"));
  EXPECT_EQ(TT.size_mb, 2u);
  EXPECT_FALSE(TT.in_large_pages);
  set_thread_count(0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
