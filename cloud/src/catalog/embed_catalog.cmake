# Writes a C++ source holding the catalogue JSON files as byte arrays, so the back end
# carries exactly what the page was built with and no copy is kept by hand.
# Inputs: CATALOG_DIR (folder of the JSON files), OUTPUT (the .cpp to write).
set(entries "permissions:permissions.json" "routes:routes.json" "view_keys:view-keys.json"
            "regions:regions.json" "enums:enums.json" "couriers:couriers.json"
            "print_template_fields:print-template-fields.json"
            "setting_groups:setting-groups.json")
set(body "// Generated from catalog/*.json by embed_catalog.cmake. Do not edit.\n")
string(APPEND body "#include \"catalog/embedded.h\"\n\nnamespace pelor::catalog::embedded {\n")
foreach(entry IN LISTS entries)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 symbol)
  list(GET parts 1 file)
  file(READ "${CATALOG_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "\nstatic constexpr char ${symbol}_bytes[] = {${bytes}};\n")
  string(APPEND body "std::string_view ${symbol}() { return {${symbol}_bytes, ${byte_count}}; }\n")
endforeach()
string(APPEND body "\n}  // namespace pelor::catalog::embedded\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
# Replace only on change so an unchanged catalogue does not rebuild its users.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
