/*
 * Tests how tuning parameters are split into names, given ranges and published as spin options.
 * The first two tests call the name splitter and the range rule directly. The registry tests go
 * through register_with_output, which rebuilds the options and records console lines through a
 * temporary sink. The parameters outlive a test, so the one that changes them also writes their
 * defaults back.
 */
#include "search/tune.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "uci/options.h"

namespace {

// Builds the registry with the tuning options and collects the description
// lines printed on the way.
std::vector<std::string> register_with_output() {
  init_options();
  std::vector<std::string> lines;
  // Swapped in after init_options, so the vector holds just what the tuning registration prints.
  // The old sink must return before this function does, because the lambda refers to a local
  // vector.
  ConsoleSink saved = set_console_sink([&](const std::string& line) { lines.push_back(line); });
  register_tune_options();
  set_console_sink(saved);
  return lines;
}

TEST(TuneNames, SplitAtCommasKeepingBracketedExpressionsWhole) {
  std::string names = Tune::strip_parentheses("(Alpha, Beta(1, 2), Gamma , f(g(1,2),3))");
  // Each call cuts one name off the front of the string, so the order of the calls matters.
  EXPECT_EQ(Tune::next_name(names), "Alpha");
  EXPECT_EQ(Tune::next_name(names), "Beta(1, 2)");
  EXPECT_EQ(Tune::next_name(names), "Gamma");
  EXPECT_EQ(Tune::next_name(names), "f(g(1,2),3)");
  EXPECT_EQ(names, "");
  // An unbalanced name takes the rest of the list and ends there.
  std::string open = "a(b, c";
  EXPECT_EQ(Tune::next_name(open), "a(b, c");
  EXPECT_EQ(Tune::next_name(open), "");
}

TEST(TuneRanges, DefaultRule) {
  // The range runs between zero and twice the default. For -7 the doubled value, -14, becomes the
  // lower bound, so the pair stays ordered.
  EXPECT_EQ(default_tune_range(38), std::make_pair(0, 76));
  EXPECT_EQ(default_tune_range(1), std::make_pair(0, 2));
  EXPECT_EQ(default_tune_range(0), std::make_pair(0, 0));
  EXPECT_EQ(default_tune_range(-7), std::make_pair(-14, 0));
}

TEST(TuneRegistry, PublishesTwelveOptionsAndLines) {
  std::vector<std::string> lines = register_with_output();
  // clang-format off
  const std::vector<std::string> expected = {
      "NullSearchDepthFactor,38,0,76,3.8,0.0020",
      "NullSearchValue,249,0,498,24.9,0.0020",
      "NullReductionDepthValue,1000,0,2000,100,0.0020",
      "NullReductionDepthFactor,66,0,132,6.6,0.0020",
      "NullReductionDepth,256,0,512,25.6,0.0020",
      "NullReductionPawnValue,200,0,400,20,0.0020",
      "ExtensionSearchDepthFactor1,19,0,38,1.9,0.0020",
      "ExtensionSearchValue1,177,0,354,17.7,0.0020",
      "ExtensionSearchDepthFactor2,80,0,160,8,0.0020",
      "ExtensionSearchValue2,1,0,2,0.1,0.0020",
      "FutilityPruningValue,256,0,512,25.6,0.0020",
      "FutilityPruningFactor,200,0,400,20,0.0020",
  };
  // clang-format on
  EXPECT_EQ(lines, expected);

  std::ostringstream list;
  print_options(list);
  const std::string text = list.str();
  const std::string last =
      "\noption name FutilityPruningFactor type spin default 200 min 0 max 400";
  // Stops the test before the unsigned subtraction below could wrap on a short text.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_NE(text.find("\noption name SyzygyProbeLimit type spin default 7 min 0 max 7"
                      "\noption name NullSearchDepthFactor type spin default 38 min 0 max 76"),
            std::string::npos);
}

TEST(TuneRegistry, SetOptionUpdatesTheParameters) {
  register_with_output();
  EXPECT_TRUE(set_option("ExtensionSearchValue2", "2"));
  EXPECT_EQ(ExtensionSearchValue2, 2);
  set_option("ExtensionSearchValue2", "3");  // above the bound
  EXPECT_EQ(ExtensionSearchValue2, 2);
  set_option("NullSearchValue", "100.9");  // truncated
  EXPECT_EQ(NullSearchValue, 100);
  // Refused, not clamped: the value stays 100 instead of moving to the lower bound 0.
  set_option("nullsearchvalue", "-1");
  EXPECT_EQ(NullSearchValue, 100);

  // Back to the defaults for whoever registers next.
  set_option("ExtensionSearchValue2", "1");
  set_option("NullSearchValue", "249");
  EXPECT_EQ(ExtensionSearchValue2, 1);
  EXPECT_EQ(NullSearchValue, 249);
  init_options();
}

}  // namespace
