#pragma once
// How much of what the shell exports says what it is: the counts the reference reports and the
// list of what still lacks a description, a parameter name or a callback's type.
#include <string>
#include <vector>

#include "apidoc/ApiReference.h"

namespace quill::apidoc {

struct Coverage {
  int members = 0;
  int membersDescribed = 0;
  int classes = 0;
  int classesDescribed = 0;
  int parameters = 0;
  int parametersNamed = 0;
  // One line per gap, sorted: "class X", "member X:m", "parameter X:m #2" (its second parameter
  // has no name), "callback X:m #1" (a function parameter whose arguments are not given),
  // "extra name X:m #3 (name)"; "X.m[2]" is the second overload of X.m.
  std::vector<std::string> missing;
};

Coverage ComputeCoverage(const platform::lua::ExportDescription& exports);

// "members described 415/664, classes described 59/89, parameters named 10/278"
std::string CoverageSummary(const Coverage& coverage);

}  // namespace quill::apidoc
