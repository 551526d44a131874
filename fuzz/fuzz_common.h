// What every fuzz target does when a check fails: say what went wrong and
// stop, so libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarvel::fuzz {

inline void require(const std::string& problem, const char* what) {
  if (problem.empty()) return;
  std::fprintf(stderr, "\n%s: %s\n", what, problem.c_str());
  std::abort();
}

}  // namespace quarvel::fuzz
