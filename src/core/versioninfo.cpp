/*
 * Reads an executable's embedded version block and turns it into the program's version strings and
 * numbers. The block is loaded with ReadVersionSectionFromFile and queried with QueryVersionValue.
 * The string entries are looked up under the table named by the first translation pair, and the
 * short version comes from the fixed file info. ReadExeVersionData reports failure by throwing,
 * while ReadExeFileVersionMS and ShortVersionOf fall back to an empty result or a fixed value.
 */
#include "core/versioninfo.h"

#include "core/versionblock.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace glyphora;

namespace {

// The file name is converted with Qt's file-name encoding. A nonzero code becomes a system_error
// in the generic category, so its message includes the code's description.
std::vector<std::uint8_t> LoadBlockOrThrow(const QString& FileName) {
  std::vector<std::uint8_t> block;
  const int err = ReadVersionSectionFromFile(QFile::encodeName(FileName).toStdString(), block);
  if (err != 0) {
    throw std::system_error(err, std::generic_category(),
                            "Cannot read the version information of " + FileName.toStdString());
  }
  return block;
}

}  // namespace

ExeVersionData ReadExeVersionData(ExeVersionData Data, const QString& FileName) {
  const std::vector<std::uint8_t> block = LoadBlockOrThrow(FileName);
  // Only the first language/code-page pair is used; a value shorter than one pair throws ENODATA.
  auto tr = QueryVersionValue(block.data(), block.size(), u"\\VarFileInfo\\Translation\\");
  if (!tr || tr->size < 4) {
    throw std::system_error(ENODATA, std::generic_category(), "No version translation in " + FileName.toStdString());
  }
  // Both words are read little-endian; 0x0409 and 0x04B0 format through "%.4X%.4X" as "040904B0".
  const unsigned lang = tr->data[0] | (tr->data[1] << 8);
  const unsigned cp = tr->data[2] | (tr->data[3] << 8);
  char key[16];
  std::snprintf(key, sizeof key, "%.4X%.4X", lang, cp);
  const std::u16string base = u"\\StringFileInfo\\" + ToU16(key);

  // Fill a copy, so a failure above never leaves the caller half a record.
  ExeVersionData out = Data;
  // Each path suffix is paired with a member pointer, so one loop fills all twelve fields.
  const struct {
    const char16_t* entry;
    QString ExeVersionData::*field;
  } fields[] = {
      {u"\\CompanyName", &ExeVersionData::CompanyName},
      {u"\\FileDescription", &ExeVersionData::FileDescription},
      {u"\\FileVersion", &ExeVersionData::FileVersion},
      {u"\\InternalName", &ExeVersionData::InternalName},
      {u"\\LegalCopyright", &ExeVersionData::LegalCopyright},
      {u"\\LegalTrademarks", &ExeVersionData::LegalTrademarks},
      {u"\\OriginalFileName", &ExeVersionData::OriginalFileName},
      {u"\\ProductName", &ExeVersionData::ProductName},
      {u"\\ProductVersion", &ExeVersionData::ProductVersion},
      {u"\\Comments", &ExeVersionData::Comments},
      {u"\\PrivateBuild", &ExeVersionData::PrivateBuild},
      {u"\\SpecialBuild", &ExeVersionData::SpecialBuild},
  };
  for (const auto& f : fields) {
    auto v = QueryVersionValue(block.data(), block.size(), base + f.entry);
    // Missing or non-text entries leave the field as copied from Data.
    if (v && v->isText) {
      // The text lives inside `block`, which outlives this call; size / 2 gives the count of
      // UTF-16 units.
      out.*(f.field) =
          QString::fromUtf16(reinterpret_cast<const char16_t*>(v->data), static_cast<qsizetype>(v->size / 2));
    }
  }
  return out;
}

std::optional<std::uint32_t> ReadExeFileVersionMS(const QString& FileName) {
  std::vector<std::uint8_t> block;
  // Any read failure, whatever its code, gives an empty result.
  if (ReadVersionSectionFromFile(QFile::encodeName(FileName).toStdString(), block) != 0) return std::nullopt;
  auto fixed = QueryVersionValue(block.data(), block.size(), u"\\");
  if (!fixed || fixed->size < 12) return std::nullopt;
  std::uint32_t sig, ms;
  std::memcpy(&sig, fixed->data, 4);
  // Offset 8 is the third dword of the fixed part, after the signature and structure version.
  std::memcpy(&ms, fixed->data + 8, 4);
  if (sig != 0xFEEF04BD) return std::nullopt;
  return ms;
}

QString ShortVersionOf(const QString& FileName) {
  // An unreadable file gives 0xFFFFFFFF, shown as "65535.65535"; version 1.2 packs as 0x00010002
  // and shows as "1.2".
  const std::uint32_t ms = ReadExeFileVersionMS(FileName).value_or(0xFFFFFFFFu);
  return QStringLiteral("%1.%2").arg(ms >> 16).arg(ms & 0xFFFF);
}
