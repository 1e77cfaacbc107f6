// The version block: the Windows VS_VERSIONINFO layout, built from a plain
// description and queried like VerQueryValue. Pure standard C++ so the build
// tool that embeds the block into the executables can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glyphora {

struct VersionStringTable {
  std::uint16_t language = 0x0409;
  std::uint16_t codePage = 0x04B0;
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // key, value
};

struct VersionBlockDescription {
  std::uint16_t fileVersion[4] = {0, 0, 0, 0};
  std::uint16_t productVersion[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // language, code page
  std::vector<VersionStringTable> tables;
};

// Serialises the description: VS_VERSIONINFO with VS_FIXEDFILEINFO,
// StringFileInfo (one StringTable per table) and VarFileInfo\Translation.
std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockDescription& d);

struct VersionValue {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes
  bool isText = false;   // wType 1: UTF-16 text, size includes no terminator
};

// Looks a value up by a path such as "\StringFileInfo\040904B0\CompanyName",
// "\VarFileInfo\Translation\" or "\" (the fixed file info). Keys match without
// regard to letter case and empty path components are skipped, as on Windows.
std::optional<VersionValue> QueryVersionValue(const std::uint8_t* block, std::size_t size, std::u16string_view path);

// The name of the ELF section that holds the block in our executables.
inline constexpr const char* kVersionSectionName = ".vsversioninfo";

// Returns the whole version section of an ELF file, or an errno-style code.
// 0 on success; ENOENT/EACCES/... from opening; ENODATA when there is no block;
// ENOEXEC when the file is not an ELF file we understand.
int ReadVersionSectionFromFile(const std::string& path, std::vector<std::uint8_t>& out);

std::u16string ToU16(std::string_view utf8);
std::string FromU16(std::u16string_view s);

}  // namespace glyphora
