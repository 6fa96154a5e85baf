#include "apidoc/ApiReference.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace quill::apidoc {

namespace lua = platform::lua;

namespace {

const char* KindText(lua::MemberKind kind) {
  switch (kind) {
    case lua::MemberKind::Method: return "method";
    case lua::MemberKind::Static: return "static";
    case lua::MemberKind::Constructor: return "constructor";
    case lua::MemberKind::Property: return "property";
    case lua::MemberKind::StaticProperty: return "static property";
    case lua::MemberKind::Constant: return "constant";
  }
  return "";
}

bool IsCallable(lua::MemberKind kind) {
  return kind == lua::MemberKind::Method || kind == lua::MemberKind::Static ||
         kind == lua::MemberKind::Constructor;
}

using lua::SplitTypeList;

// The anchor a Markdown renderer gives a heading: lower case, dots and spaces dropped.
std::string Anchor(const std::string& heading) {
  std::string out;
  for (char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::string Cell(std::string text) {
  for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) {
    text.replace(at, 1, "\\|");
  }
  return text;
}

// "(name: string, normalizedTime: number or nil)": each parameter by its name and type, the
// type a registration gave in place of the binding's where there is one.
std::string NamedSignature(const std::vector<lua::ParameterDescription>& parameters) {
  std::string out;
  for (const lua::ParameterDescription& p : parameters) {
    if (p.type.empty()) continue;
    std::string type = p.type;
    if (!p.shape.empty()) type = p.shape + (p.type.ends_with(" or nil") ? " or nil" : "");
    out += (out.empty() ? "" : ", ") + (p.name.empty() ? type : p.name + ": " + type);
  }
  return "(" + out + ")";
}

// A raw function's parameters as its registration names them ("(value: any)"); "(...)" when it
// names none, for the binding cannot tell them.
std::string RawSignature(const lua::MemberDescription& m) {
  if (m.parameters.empty() || m.parameters.front().empty()) return "(...)";
  std::string out;
  for (const lua::ParameterDescription& p : m.parameters.front()) {
    out += (out.empty() ? "" : ", ") + p.name + (p.shape.empty() ? "" : ": " + p.shape);
  }
  return "(" + out + ")";
}

// The member's line on its first overload's row; a later overload's row shows a line of its own.
std::string OverloadMeaning(const lua::MemberDescription& m, size_t overload, const std::string& meaning) {
  if (overload == 0) return meaning;
  if (overload < m.overloadDescriptions.size() && m.overloadDescriptions[overload] != meaning) {
    return m.overloadDescriptions[overload];
  }
  return "";
}

std::string MemberUsage(const std::string& cls, const lua::MemberDescription& m,
                        const std::string& signature) {
  switch (m.kind) {
    case lua::MemberKind::Method: return "obj:" + m.name + signature;
    case lua::MemberKind::Static: return cls + "." + m.name + signature;
    case lua::MemberKind::Constructor: return cls + signature;
    case lua::MemberKind::Property: return "obj." + m.name;
    case lua::MemberKind::StaticProperty:
    case lua::MemberKind::Constant: return cls + "." + m.name;
  }
  return m.name;
}

void WriteClassMarkdown(std::ostringstream& out, const lua::ClassDescription& cls) {
  out << "## " << cls.name << "\n\n";
  if (!cls.base.empty()) out << "Inherits the members of `" << cls.base << "`.\n\n";
  if (cls.members.empty()) {
    out << "No members of its own.\n\n";
    return;
  }
  out << "| Member | Kind | Returns | Meaning |\n|---|---|---|---|\n";
  for (const lua::MemberDescription& m : cls.members) {
    const std::string& meaning = m.description;
    std::string kind = KindText(m.kind);
    if (m.kind == lua::MemberKind::Property || m.kind == lua::MemberKind::StaticProperty) {
      kind += m.writable ? ", read-write" : ", read-only";
    }
    if (!IsCallable(m.kind) || m.signatures.empty()) {
      const std::string usage =
          IsCallable(m.kind) ? MemberUsage(cls.name, m, RawSignature(m)) : MemberUsage(cls.name, m, "");
      const std::string type = m.results.empty() ? "" : m.results.front();
      out << "| `" << Cell(usage) << "` | " << kind << " | " << Cell(type) << " | "
          << Cell(meaning) << " |\n";
      continue;
    }
    for (size_t i = 0; i < m.signatures.size(); ++i) {
      const std::string signature =
          i < m.parameters.size() ? NamedSignature(m.parameters[i]) : m.signatures[i];
      out << "| `" << Cell(MemberUsage(cls.name, m, signature)) << "` | " << kind << " | "
          << Cell(m.results[i]) << " | " << Cell(OverloadMeaning(m, i, meaning)) << " |\n";
    }
  }
  out << "\n";
}

std::string StubName(const std::string& cls) { return cls; }

// A parameter the registration does not name is argN in the annotations.
std::string StubParameterName(const lua::ParameterDescription& p, int position) {
  return p.name.empty() ? "arg" + std::to_string(position) : p.name;
}

std::string StubParameterType(const lua::ParameterDescription& p) {
  if (p.shape.empty()) return LuaLsType(p.type);
  return p.type.ends_with(" or nil") ? "(" + p.shape + ")?" : p.shape;
}

void WriteFunctionStub(std::ostringstream& out, const std::string& cls,
                       const lua::MemberDescription& m, const std::string& meaning) {
  if (!meaning.empty()) out << "---" << meaning << "\n";
  const bool method = m.kind == lua::MemberKind::Method;
  const std::string name = m.kind == lua::MemberKind::Constructor ? "New" : m.name;
  if (m.signatures.empty()) {
    // A raw function: the names its registration gives, typed by their shapes, else any number of
    // anything.
    std::string names = "...";
    if (!m.parameters.empty() && !m.parameters.front().empty()) {
      names.clear();
      for (const lua::ParameterDescription& p : m.parameters.front()) {
        out << "---@param " << p.name << " " << (p.shape.empty() ? "any" : p.shape) << "\n";
        names += (names.empty() ? "" : ", ") + p.name;
      }
    } else {
      out << "---@param ... any\n";
    }
    out << "---@return any\nfunction " << cls << (method ? ":" : ".") << name << "(" << names << ") end\n\n";
    return;
  }
  // Later overloads as ---@overload lines, the first as the declared function.
  for (size_t i = 1; i < m.signatures.size(); ++i) {
    std::string params;
    if (method) params = "self: " + cls;
    int n = 0;
    for (const lua::ParameterDescription& p : m.parameters[i]) {
      if (p.type.empty()) continue;
      const std::string stubName = StubParameterName(p, ++n);
      params += (params.empty() ? "" : ", ") + stubName + ": " + StubParameterType(p);
    }
    std::string results;
    for (const std::string& type : SplitTypeList(m.results[i])) {
      results += (results.empty() ? "" : ", ") + LuaLsType(type);
    }
    out << "---@overload fun(" << params << ")" << (results.empty() ? "" : ": " + results) << "\n";
  }
  std::string names;
  int n = 0;
  for (const lua::ParameterDescription& p : m.parameters.front()) {
    if (p.type.empty()) continue;
    const std::string arg = StubParameterName(p, ++n);
    out << "---@param " << arg << " " << StubParameterType(p) << "\n";
    names += (names.empty() ? "" : ", ") + arg;
  }
  for (const std::string& type : SplitTypeList(m.results.front())) {
    out << "---@return " << LuaLsType(type) << "\n";
  }
  out << "function " << cls << (method ? ":" : ".") << name << "(" << names << ") end\n\n";
}

void WriteClassStub(std::ostringstream& out, const lua::ClassDescription& cls) {
  const std::string name = StubName(cls.name);
  if (!cls.description.empty()) out << "---" << cls.description << "\n";
  out << "---@class " << name << (cls.base.empty() ? "" : " : " + cls.base) << "\n";
  for (const lua::MemberDescription& m : cls.members) {
    if (IsCallable(m.kind)) continue;
    const std::string type = m.results.empty() ? "any" : LuaLsType(m.results.front());
    out << "---@field " << m.name << " " << type;
    std::string meaning = m.description;
    std::string note = m.kind == lua::MemberKind::Property ? "" : KindText(m.kind);
    if ((m.kind == lua::MemberKind::Property || m.kind == lua::MemberKind::StaticProperty) &&
        !m.writable) {
      note += note.empty() ? "read-only" : ", read-only";
    }
    if (!note.empty()) meaning = "(" + note + ")" + (meaning.empty() ? "" : " " + meaning);
    if (!meaning.empty()) out << " " << meaning;
    out << "\n";
  }
  out << name << " = {}\n\n";
  for (const lua::MemberDescription& m : cls.members) {
    if (IsCallable(m.kind)) WriteFunctionStub(out, name, m, m.description);
  }
}

}  // namespace

std::string LuaLsType(const std::string& bindingType) {
  static const std::string kOrNil = " or nil";
  if (bindingType.size() > kOrNil.size() &&
      bindingType.compare(bindingType.size() - kOrNil.size(), kOrNil.size(), kOrNil) == 0) {
    const std::string inner = LuaLsType(bindingType.substr(0, bindingType.size() - kOrNil.size()));
    return inner.back() == '?' ? inner : inner + "?";
  }
  if (bindingType.rfind("list of ", 0) == 0) {
    const std::string element = LuaLsType(bindingType.substr(8));
    return (element.back() == '?' ? "(" + element + ")" : element) + "[]";
  }
  if (bindingType.rfind("map of ", 0) == 0) {
    const std::string rest = bindingType.substr(7);
    const size_t to = rest.find(" to ");
    if (to != std::string::npos) {
      return "table<" + LuaLsType(rest.substr(0, to)) + ", " + LuaLsType(rest.substr(to + 4)) +
             ">";
    }
  }
  if (bindingType.rfind("int", 0) == 0 || bindingType.rfind("uint", 0) == 0) return "integer";
  if (bindingType == "string (bytes)") return "string";
  if (bindingType == "nil") return "nil";
  // An enumeration is named "Path (A=0, B=1)".
  if (const size_t paren = bindingType.find(" ("); paren != std::string::npos) {
    return bindingType.substr(0, paren);
  }
  if (bindingType.empty()) return "any";
  return bindingType;
}

std::string MarkdownReference(const lua::ExportDescription& exports) {
  std::ostringstream out;
  out << "# Lua API reference\n\n"
      << "Generated by `quill-apidoc` from the binding registry of `quill`; do not edit by hand "
         "(`quill-apidoc docs` writes it again, and a test fails while it differs).\n\n"
      << "`obj:Member(...)` is called on an object (for a singleton, `X.Instance`), "
         "`X.Member(...)` on the class table. Argument and result types are the binding's: "
         "`int32` is a Lua integer in range, `X or nil` accepts nil, `list of T` is a sequence.\n\n"
      << "The Lua standard library the scripts get, and what is left out of it, is listed under "
         "[Standard library](#standard-library) at the end.\n\n";
  out << "## Classes\n\n";
  for (const auto& cls : exports.classes) {
    out << "- [" << cls.name << "](#" << Anchor(cls.name) << ")";
    if (!cls.description.empty()) out << ": " << cls.description;
    out << "\n";
  }
  out << "\n";
  for (const auto& cls : exports.classes) WriteClassMarkdown(out, cls);
  out << "## Enumerations\n\n";
  for (const auto& e : exports.enums) {
    out << "### " << e.name << "\n\n";
    for (const auto& [name, value] : e.values) out << "- `" << name << "` = " << value << "\n";
    out << "\n";
  }
  return out.str();
}

std::string LibrariesMarkdown(const std::vector<lua::LibraryDescription>& libraries) {
  std::ostringstream out;
  out << "## Standard library\n\n"
      << "Scripts run with the standard library of Lua " << LUA_VERSION_MAJOR << "."
      << LUA_VERSION_MINOR
      << ", less what would let content from the update service start a process or run native "
         "code. `require` finds script modules in the loaded bundles and the native module `pb`, "
         "never files on disk.\n\n"
      << "| Left out | Why |\n|---|---|\n";
  for (const lua::LeftOutFunction& left : lua::kLeftOutOfScripts) {
    out << "| " << Cell(std::string(left.name)) << " | " << Cell(std::string(left.reason)) << " |\n";
  }
  out << "\nWhat a script has, by library (`_G`: the basic functions):\n\n";
  for (const lua::LibraryDescription& library : libraries) {
    out << "- `" << library.name << "`:";
    for (size_t i = 0; i < library.members.size(); ++i) {
      out << (i == 0 ? " " : ", ") << library.members[i];
    }
    out << "\n";
  }
  out << "\n";
  return out.str();
}

std::string GlobalsMarkdown(const std::vector<GlobalDoc>& globals) {
  std::ostringstream out;
  out << "## Globals and modules of the shell\n\n"
      << "Besides the classes, the shell replaces `print` and offers the built-in module `pb` "
         "(`local pb = require \"pb\"`).\n\n"
      << "| Name | Signature | Description |\n|---|---|---|\n";
  for (const GlobalDoc& global : globals) {
    out << "| `" << global.name << "` | `" << Cell(global.signature) << "` | " << Cell(global.description) << " |\n";
  }
  out << "\n";
  return out.str();
}

// The module's functions as annotated stubs; print keeps the editor's own annotation.
std::string GlobalsStubs(const std::vector<GlobalDoc>& globals) {
  std::ostringstream out;
  out << "\n-- What `require \"pb\"` returns (not a global).\n---@class pb\npb = {}\n";
  for (const GlobalDoc& global : globals) {
    if (!global.name.starts_with("pb.")) continue;
    // "(typeName: string, message: table) -> string": the parameters and the result.
    const std::string& sig = global.signature;
    const size_t close = sig.find(')');
    const std::string parameters = sig.substr(1, close - 1);
    const size_t arrow = sig.find("-> ");
    out << "\n--- " << global.description << "\n";
    std::string names;
    size_t at = 0;
    while (at < parameters.size()) {
      size_t comma = parameters.find(", ", at);
      if (comma == std::string::npos) comma = parameters.size();
      const std::string parameter = parameters.substr(at, comma - at);
      const size_t colon = parameter.find(": ");
      out << "---@param " << parameter.substr(0, colon) << " " << parameter.substr(colon + 2) << "\n";
      names += (names.empty() ? "" : ", ") + parameter.substr(0, colon);
      at = comma + 2;
    }
    if (arrow != std::string::npos) {
      std::string results = sig.substr(arrow + 3);
      for (size_t from = 0; from < results.size();) {
        size_t comma = results.find(", ", from);
        if (comma == std::string::npos) comma = results.size();
        out << "---@return " << results.substr(from, comma - from) << "\n";
        from = comma + 2;
      }
    }
    out << "function " << global.name << "(" << names << ") end\n";
  }
  return out.str();
}

std::string LuaLsStubs(const lua::ExportDescription& exports) {
  std::ostringstream out;
  out << "---@meta\n"
      << "-- Editor annotations of the classes `quill` exports to scripts. Generated by "
         "`quill-apidoc` from the binding registry; do not edit by hand.\n\n";
  // Namespaces (GameChannel.X) need their table declared before the classes in them.
  std::map<std::string, bool> namespaces;
  auto declareNamespaces = [&](const std::string& path) {
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
      const std::string prefix = path.substr(0, dot);
      if (!namespaces[prefix]) {
        namespaces[prefix] = true;
        out << prefix << " = " << prefix << " or {}\n\n";
      }
    }
  };
  for (const auto& e : exports.enums) {
    declareNamespaces(e.name);
    out << "---@enum " << e.name << "\n" << e.name << " = {\n";
    for (const auto& [name, value] : e.values) out << "  " << name << " = " << value << ",\n";
    out << "}\n\n";
  }
  for (const auto& cls : exports.classes) {
    declareNamespaces(cls.name);
    WriteClassStub(out, cls);
  }
  return out.str();
}

}  // namespace quill::apidoc
