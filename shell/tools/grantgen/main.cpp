// grantgen: compiles the permission data of config/grants/ into C++ source.
//
//   grantgen <catalogue dir> <grants.json> <output .cpp>
//
// Catalogue files list a service's operations (each gets its "allow-<name>" and "deny-<name>"
// permission, underscores turned into hyphens), further permissions (which replace a formed one
// of the same identifier), bundles and the default bundle. grants.json names rule groups and,
// per wire name, the groups it is granted through ("group@id" attaches operation scope id).
// Every reference is checked here so that a typo fails the build, not a call.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "url_pattern.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string string_list(const json& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", " : "") + quote(list[i].get<std::string>());
  return out + "}";
}

std::string scope_list(const json& list) {
  std::string out = "ScopeList{";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", " : "") + std::string("ScopeValue::parse(") + quote(list[i].dump()) + ")";
  return out + "}";
}

std::string hyphenate(std::string name) {
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

json read_json(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  try {
    return json::parse(in);
  } catch (const json::exception& error) {
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

struct Catalogue {
  std::string key;
  std::set<std::string> operations;
  std::map<std::string, json> permissions;  // identifier -> {allow, deny, scopeAllow?, ...}
  std::map<std::string, json> bundles;
  json defaultBundle;
};

Catalogue load_catalogue(const json& doc) {
  Catalogue c;
  c.key = doc.at("key").get<std::string>();
  for (const auto& op : doc.at("operations")) {
    const std::string name = op.get<std::string>();
    c.operations.insert(name);
    c.permissions["allow-" + hyphenate(name)] = {{"allow", {name}}, {"deny", json::array()}};
    c.permissions["deny-" + hyphenate(name)] = {{"allow", json::array()}, {"deny", {name}}};
  }
  for (const auto& p : doc.value("permissions", json::array())) {
    json entry = p;
    entry["allow"] = p.value("allow", json::array());
    entry["deny"] = p.value("deny", json::array());
    for (const auto& list : {entry["allow"], entry["deny"]})
      for (const auto& op : list)
        if (!c.operations.count(op.get<std::string>()))
          throw std::runtime_error(c.key + ": unknown operation " + op.dump());
    c.permissions[p.at("identifier").get<std::string>()] = entry;
  }
  for (const auto& b : doc.value("bundles", json::array()))
    c.bundles[b.at("identifier").get<std::string>()] = b;
  c.defaultBundle = doc.value("defaultBundle", json());
  return c;
}

void check_references(const std::map<std::string, Catalogue>& all) {
  auto known = [&](const std::string& from, const std::string& ref) {
    std::string key = from, id = ref;
    if (auto colon = ref.rfind(':'); colon != std::string::npos) {
      key = ref.substr(0, colon);
      id = ref.substr(colon + 1);
    }
    auto it = all.find(key);
    if (it == all.end()) return false;
    const Catalogue& c = it->second;
    return c.permissions.count(id) || c.bundles.count(id) ||
           (id == "default" && !c.defaultBundle.is_null());
  };
  for (const auto& [key, c] : all) {
    auto check = [&](const json& bundle) {
      for (const auto& m : bundle.at("members"))
        if (!known(key, m.get<std::string>()))
          throw std::runtime_error(key + ": unknown bundle member " + m.dump());
    };
    for (const auto& [id, b] : c.bundles) check(b);
    if (!c.defaultBundle.is_null()) check(c.defaultBundle);
  }
}

std::string optional_string(const json& entry, const char* field) {
  return entry.contains(field)
             ? "std::optional<std::string>(" + quote(entry[field].get<std::string>()) + ")"
             : "std::nullopt";
}

std::string optional_scopes(const json& entry, const char* field) {
  return entry.contains(field) ? "std::optional<ScopeList>(" + scope_list(entry[field]) + ")"
                               : "std::nullopt";
}

std::string bundle_expr(const std::string& id, const json& bundle) {
  return "PermissionBundle{" + quote(id) + ", " + optional_string(bundle, "description") + ", " +
         string_list(bundle.at("members")) + "}";
}

// One function per catalogue keeps the generated functions small enough to compile quickly.
void emit_catalogue(std::ostream& out, const Catalogue& c, std::size_t index) {
  out << "void add_catalogue_" << index << "(CatalogueMap& map) {\n    ServiceCatalogue& c = map["
      << quote(c.key) << "];\n    c.key = " << quote(c.key) << ";\n";
  for (const auto& [id, p] : c.permissions) {
    out << "    c.permissions.emplace(" << quote(id) << ", OperationPermission{" << quote(id)
        << ", " << optional_string(p, "description") << ", " << string_list(p["allow"]) << ", "
        << string_list(p["deny"]) << ", " << optional_scopes(p, "scopeAllow") << ", "
        << optional_scopes(p, "scopeDeny") << ", "
        << (p.contains("platforms")
                ? "std::optional<std::vector<std::string>>(" + string_list(p["platforms"]) + ")"
                : std::string("std::nullopt"))
        << ", std::nullopt});\n";
  }
  for (const auto& [id, b] : c.bundles)
    out << "    c.bundles.emplace(" << quote(id) << ", " << bundle_expr(id, b) << ");\n";
  if (!c.defaultBundle.is_null())
    out << "    c.defaultBundle = " << bundle_expr("default", c.defaultBundle) << ";\n";
  out << "}\n\n";
}

// Throws std::invalid_argument when the shell could not compile the pattern.
void check_url_pattern(const std::string& pattern) { ruvedoro::grants::UrlPattern{pattern}; }

std::string rule_expr(const json& rule, const std::string& scopeId) {
  const bool remote = rule.at("context") == "remote";
  if (remote) check_url_pattern(rule.at("urlPattern").get<std::string>());
  std::string windows = "{", webviews = "{";
  for (const auto& w : rule.at("windows"))
    windows += "LabelGlob(" + quote(w.get<std::string>()) + "), ";
  for (const auto& w : rule.value("webviews", json::array()))
    webviews += "LabelGlob(" + quote(w.get<std::string>()) + "), ";
  return std::string("GrantRule{") +
         (remote ? "Context::Remote, UrlPattern(" +
                       quote(rule.at("urlPattern").get<std::string>()) + ")"
                 : "Context::Local, std::nullopt") +
         ", " + windows + "}, " + webviews + "}, " +
         (scopeId.empty() ? "std::nullopt" : "std::optional<std::uint64_t>(" + scopeId + "u)") +
         "}";
}

void emit_grants(std::ostream& out, const json& grants,
                 const std::map<std::string, Catalogue>& catalogues) {
  const json& groups = grants.at("groups");
  const json& scopes = grants.at("operationScopes");
  out << "GrantTable embedded_grant_table() {\n  GrantTable table;\n";
  for (const auto& [wire, refs] : grants.at("allowed").items()) {
    auto bar = wire.find('|');
    if (wire.rfind("plugin:", 0) != 0 || bar == std::string::npos)
      throw std::runtime_error("bad wire name " + wire);
    const std::string service = wire.substr(7, bar - 7), op = wire.substr(bar + 1);
    auto cat = catalogues.find("core:" + service);
    if (cat == catalogues.end()) cat = catalogues.find(service);
    if (cat == catalogues.end() || !cat->second.operations.count(op))
      throw std::runtime_error("grant of an operation no catalogue lists: " + wire);
    out << "  {\n    OperationGrant g{" << quote(wire) << ", {}, {}};\n";
    for (const auto& ref : refs) {
      std::string name = ref.get<std::string>(), scopeId;
      if (auto at = name.find('@'); at != std::string::npos) {
        scopeId = name.substr(at + 1);
        name = name.substr(0, at);
        if (!scopes.contains(scopeId))
          throw std::runtime_error(wire + ": unknown scope id " + scopeId);
      }
      if (!groups.contains(name)) throw std::runtime_error(wire + ": unknown group " + name);
      for (const auto& rule : groups[name])
        out << "    g.allowed.push_back(" << rule_expr(rule, scopeId) << ");\n";
    }
    out << "    table.allowed.emplace(" << quote(wire) << ", std::move(g));\n  }\n";
  }
  for (const auto& [id, set] : scopes.items())
    for (const auto& entry : set.at("allow"))
      if (entry.contains("url")) check_url_pattern(entry["url"].get<std::string>());
  for (const auto& [id, set] : scopes.items())
    out << "  table.operationScopes.emplace(" << std::stoull(id) << "u, ScopeSet{"
        << scope_list(set.at("allow")) << ", " << scope_list(set.at("deny")) << "});\n";
  for (const auto& [service, set] : grants.at("globalScopes").items())
    out << "  table.globalScopes.emplace(" << quote(service) << ", ScopeSet{"
        << scope_list(set.at("allow")) << ", " << scope_list(set.at("deny")) << "});\n";
  out << "  return table;\n}\n\n";
  out << "std::string_view embedded_app_origin() { return "
      << quote(grants.at("appOrigin").get<std::string>()) << "; }\n";
}

void generate(const fs::path& catalogueDir, const fs::path& grantsFile, const fs::path& output) {
  std::map<std::string, Catalogue> catalogues;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(catalogueDir))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  for (const auto& file : files) {
    Catalogue c = load_catalogue(read_json(file));
    if (catalogues.count(c.key)) throw std::runtime_error("catalogue listed twice: " + c.key);
    catalogues[c.key] = std::move(c);
  }
  check_references(catalogues);
  const json grants = read_json(grantsFile);

  std::ostringstream out;
  out << "// Generated by grantgen from config/grants/. Do not edit.\n"
      << "#include \"embedded.h\"\n\nnamespace ruvedoro::grants {\n\nnamespace {\n\n";
  std::size_t index = 0;
  for (const auto& [key, c] : catalogues) emit_catalogue(out, c, index++);
  out << "}  // namespace\n\nCatalogueMap embedded_catalogues() {\n  CatalogueMap map;\n";
  for (std::size_t i = 0; i < index; ++i) out << "  add_catalogue_" << i << "(map);\n";
  out << "  return map;\n}\n\n";
  emit_grants(out, grants, catalogues);
  out << "\n}  // namespace ruvedoro::grants\n";

  const fs::path temporary = output.string() + ".tmp";
  std::ofstream(temporary) << out.str();
  fs::rename(temporary, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: grantgen <catalogue dir> <grants.json> <output .cpp>\n";
    return 2;
  }
  try {
    generate(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::cerr << "grantgen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
