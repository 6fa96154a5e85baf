/*
 * Walks the classes and members of an export description, counts how many have a description and
 * how many parameters have a name, and records each gap as a line of text. ComputeCoverage drives
 * the walk and passes function members to CountParameters, which adds to the same Coverage object.
 * The gap lines are sorted once, after the walk. CoverageSummary formats the finished counts only
 * and leaves the gap list to the caller.
 */
#include "apidoc/Coverage.h"

#include <algorithm>

namespace quill::apidoc {

namespace lua = platform::lua;

namespace {

// Members of other kinds still count as members, but their parameters are not looked at.
bool IsFunction(lua::MemberKind kind) {
  return kind == lua::MemberKind::Method || kind == lua::MemberKind::Static ||
         kind == lua::MemberKind::Constructor;
}

// "SceneObject:Find", "SceneObject.FindByPath", "Colour.New"
std::string MemberPath(const std::string& cls, const lua::MemberDescription& m) {
  return cls + (m.kind == lua::MemberKind::Method ? ":" : ".") + m.name;
}

void CountParameters(Coverage& out, const std::string& cls, const lua::MemberDescription& m) {
  for (size_t overload = 0; overload < m.parameters.size(); ++overload) {
    std::string where = MemberPath(cls, m);
    if (m.parameters.size() > 1) where += "[" + std::to_string(overload + 1) + "]";
    const auto& parameters = m.parameters[overload];
    for (size_t i = 0; i < parameters.size(); ++i) {
      const lua::ParameterDescription& p = parameters[i];
      const std::string at = where + " #" + std::to_string(i + 1);
      // A parameter without a type, in a member that has signatures, is a surplus name: it is
      // listed as a gap but kept out of both parameter counts, so it does not shift the ratio.
      if (p.type.empty() && !m.signatures.empty()) {
        out.missing.push_back("extra name " + at + " (" + p.name + ")");
        continue;
      }
      ++out.parameters;
      if (p.name.empty()) {
        out.missing.push_back("parameter " + at);
        continue;
      }
      ++out.parametersNamed;
      if (p.type.starts_with("function") && p.shape.empty()) out.missing.push_back("callback " + at);
    }
  }
}

}  // namespace

Coverage ComputeCoverage(const lua::ExportDescription& exports) {
  Coverage out;
  for (const lua::ClassDescription& cls : exports.classes) {
    ++out.classes;
    if (!cls.description.empty()) {
      ++out.classesDescribed;
    } else {
      out.missing.push_back("class " + cls.name);
    }
    for (const lua::MemberDescription& m : cls.members) {
      ++out.members;
      if (!m.description.empty()) {
        ++out.membersDescribed;
      } else {
        out.missing.push_back("member " + MemberPath(cls.name, m));
      }
      if (IsFunction(m.kind)) CountParameters(out, cls.name, m);
    }
  }
  // Text order groups the gaps by their leading word; within one member, "#10" comes before "#2".
  std::sort(out.missing.begin(), out.missing.end());
  return out;
}

std::string CoverageSummary(const Coverage& c) {
  auto ratio = [](int part, int whole) { return std::to_string(part) + "/" + std::to_string(whole); };
  return "members described " + ratio(c.membersDescribed, c.members) + ", classes described " +
         ratio(c.classesDescribed, c.classes) + ", parameters named " +
         ratio(c.parametersNamed, c.parameters);
}

}  // namespace quill::apidoc
