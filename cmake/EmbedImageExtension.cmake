# Turns the "ImageExtension" property list (an array of strings, index =
# image type code) into a C++ table.
file(READ "${INPUT}" content)
string(REGEX MATCH "<array>.*</array>" array "${content}")
string(REGEX MATCHALL "<string>[^<]*</string>|<string/>" items "${array}")
set(body "")
foreach(item IN LISTS items)
  string(REGEX REPLACE "<string>([^<]*)</string>" "\\1" value "${item}")
  if(value STREQUAL "<string/>")
    set(value "")
  endif()
  string(APPEND body "    \"${value}\",\n")
endforeach()
file(WRITE "${OUTPUT}" "// Generated from resources/ImageExtension.plist.\n#include <span>\n#include <string_view>\nnamespace pictavel {\nstd::span<const std::string_view> ImageExtensionTable() {\n  static constexpr std::string_view kTable[] = {\n${body}  };\n  return kTable;\n}\n}  // namespace pictavel\n")
