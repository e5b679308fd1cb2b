// Where the tests find their data files: the folder that TOLMARIN_DATA_DIR
// names in the environment, else the one the build names (tests/data of the
// source tree). A file a test needs and does not find fails that test: a
// folder named on purpose that lacks a file is a fault, not a reason to skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string test_data_dir() {
  const char* env = std::getenv("TOLMARIN_DATA_DIR");
  return env && *env ? env : TOLMARIN_DATA_DIR;
}

inline std::string test_data_path(const std::string& relative) {
  return test_data_dir() + "/" + relative;
}

// Fails the test (and returns from it) when the data file is missing.
#define ASSERT_TEST_DATA(relative)                                       \
  ASSERT_TRUE(std::filesystem::exists(test_data_path(relative)))         \
      << "test data " << (relative) << " missing in " << test_data_dir() \
      << " (TOLMARIN_DATA_DIR, default tests/data)"
