/*
 * Builds and reads the Windows version-resource tree as plain bytes. Node lays out each node as a
 * little-endian header (total length, value length, type), a NUL-terminated UTF-16 key, padding to
 * 4 bytes, the value, and then its children. The total length is patched in once the children are
 * written. BuildVersionBlock nests these nodes; QueryVersionValue walks the same layout back
 * through ParseNode, matching one path component per level. ToU16 and FromU16 convert keys and
 * values between UTF-8 and UTF-16. ReadVersionSectionFromFile takes the raw block out of a 64-bit
 * little-endian ELF file by section name.
 */
#include "core/versionblock.h"

#include <elf.h>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace glyphora {
namespace {

// Appends low byte first, so 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0xFEEF04BD is written as BD 04 EF FE.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites two bytes already in the buffer; `at + 1` must be below `b.size()`.
void Set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Alignment is measured from the start of the vector, so nodes are 4-byte aligned relative to the
// block's first byte.
void Align4(std::vector<std::uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}
// Little-endian read with no bounds check; callers must ensure two bytes are available.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Writes one node: header, key, padding, value, padding, then children via the callback.
template <typename Children>
void Node(std::vector<std::uint8_t>& b, std::uint16_t type, std::u16string_view key,
          const std::vector<std::uint8_t>& value, std::uint16_t valueLength, Children children) {
  // Padding before `start` keeps every node on a 4-byte boundary and is counted in the parent's
  // length, because the parent is patched only after its children are written.
  Align4(b);
  const std::size_t start = b.size();
  Put16(b, 0);  // wLength, patched below
  // Stored as given: BuildVersionBlock passes bytes for binary values and characters, terminator
  // included, for text values.
  Put16(b, valueLength);
  Put16(b, type);
  for (char16_t c : key) Put16(b, static_cast<std::uint16_t>(c));
  Put16(b, 0);
  Align4(b);
  b.insert(b.end(), value.begin(), value.end());
  children();
  // The length covers header, key, value and all children, but is stored in 16 bits, so a node
  // with its subtree must stay under 65536 bytes.
  Set16(b, start, static_cast<std::uint16_t>(b.size() - start));
}

// "ab" gives 61 00 62 00 00 00: six bytes, matching the character count of 3 passed as its value
// length.
std::vector<std::uint8_t> Utf16Value(std::u16string_view s) {
  std::vector<std::uint8_t> v;
  for (char16_t c : s) Put16(v, static_cast<std::uint16_t>(c));
  Put16(v, 0);
  return v;
}

// Four upper-case hex digits of each word, most significant nibble first; the header defaults
// 0x0409 and 0x04B0 give "040904B0".
std::u16string HexKey(std::uint16_t lang, std::uint16_t cp) {
  static const char* digits = "0123456789ABCDEF";
  std::u16string k;
  for (std::uint16_t w : {lang, cp})
    for (int shift = 12; shift >= 0; shift -= 4) k.push_back(static_cast<char16_t>(digits[(w >> shift) & 0xF]));
  return k;
}

// Only A–Z are folded, by adding 32; every other unit must match exactly.
bool KeyEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// `length` is the node's own total length; both offsets are relative to the node's first byte.
struct ParsedNode {
  std::size_t length = 0;
  std::uint16_t valueLength = 0;
  std::uint16_t type = 0;
  std::u16string key;
  std::size_t valueOffset = 0;     // from node start
  std::size_t childrenOffset = 0;  // from node start
};

// `avail` is the number of bytes from `p` to the end of the enclosing node or block. Returns
// nothing when the header does not fit, when the length is below 6 or beyond `avail`, or when the
// key has no terminator inside the node.
std::optional<ParsedNode> ParseNode(const std::uint8_t* p, std::size_t avail) {
  if (avail < 6) return std::nullopt;
  ParsedNode n;
  n.length = Get16(p);
  n.valueLength = Get16(p + 2);
  n.type = Get16(p + 4);
  // Bounding the length by `avail` keeps every later read of this node inside the caller's buffer.
  if (n.length < 6 || n.length > avail) return std::nullopt;
  std::size_t off = 6;
  for (;;) {
    if (off + 2 > n.length) return std::nullopt;
    std::uint16_t c = Get16(p + off);
    off += 2;
    if (c == 0) break;
    n.key.push_back(static_cast<char16_t>(c));
  }
  // Rounds up from the node start; for the key "Translation" (11 units plus the terminator), 6 +
  // 24 = 30 becomes 32.
  off = (off + 3) & ~std::size_t{3};
  n.valueOffset = off;
  // Text values (type 1) count 16-bit units, so a value length of 3 means 6 bytes.
  const std::size_t valueBytes = n.type == 1 ? std::size_t{n.valueLength} * 2 : n.valueLength;
  if (n.valueOffset + valueBytes > n.length) {
    // Text values whose length counts bytes instead of characters are tolerated.
    if (n.type == 1 && n.valueOffset + n.valueLength <= n.length) {
      // In this case no children are searched: setting the children offset to the node's end
      // leaves none.
      n.childrenOffset = n.length;
      return n;
    }
    // A value running past the node end is still accepted as long as it starts inside the node;
    // its children offset is then clamped below.
    if (n.valueOffset > n.length) return std::nullopt;
  }
  // Children begin at the next 4-byte boundary after the value; a 4-byte value at offset 32 puts
  // them at 36.
  n.childrenOffset = (n.valueOffset + valueBytes + 3) & ~std::size_t{3};
  // Nodes that are text leaves have no children after the value.
  if (n.childrenOffset > n.length) n.childrenOffset = n.length;
  return n;
}

}  // namespace

// Each lead byte sets the number of continuation bytes from its top bits. Continuation bytes are
// not checked, and any lead byte outside the first three patterns is read as a four-byte lead.
std::u16string ToU16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      extra = 2;
    } else {
      cp = c & 0x07;
      extra = 3;
    }
    ++i;
    // Stops at the end of the input, so a cut-off sequence yields only the bits read so far.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    // Code points above the BMP become a surrogate pair; U+1F600 gives 0xF600 after the
    // subtraction, hence D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Encodes back to UTF-8 by code-point range; D83D DE00 becomes 0x1F600 and then F0 9F 98 80.
std::string FromU16(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // The unit after a high surrogate is taken as the low half without checking its range. A
    // surrogate that cannot be paired is written as a three-byte sequence.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80)
      out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The fixed part is 13 little-endian dwords, 52 bytes, and becomes the root node's binary value.
std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockDescription& d) {
  std::vector<std::uint8_t> fixed;
  // Version words are packed in pairs: {1, 2, 3, 4} gives 0x00010002 for the high dword and
  // 0x00030004 for the low one.
  auto ms = [](const std::uint16_t v[4]) { return (std::uint32_t{v[0]} << 16) | v[1]; };
  auto ls = [](const std::uint16_t v[4]) { return (std::uint32_t{v[2]} << 16) | v[3]; };
  Put32(fixed, 0xFEEF04BD);  // signature
  Put32(fixed, 0x00010000);  // structure version
  Put32(fixed, ms(d.fileVersion));
  Put32(fixed, ls(d.fileVersion));
  Put32(fixed, ms(d.productVersion));
  Put32(fixed, ls(d.productVersion));
  Put32(fixed, 0x3F);        // flags mask
  Put32(fixed, 0);           // flags
  Put32(fixed, 0x00040004);  // VOS_NT_WINDOWS32, as the layout expects
  Put32(fixed, 1);           // VFT_APP
  // The remaining three dwords are written as zero, completing the 52 bytes.
  Put32(fixed, 0);
  Put32(fixed, 0);
  Put32(fixed, 0);

  std::vector<std::uint8_t> b;
  // The root is binary (type 0), and its value length is the 52 bytes of the fixed part.
  Node(b, 0, u"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), [&] {
    // StringFileInfo and each table node carry no value, only children.
    Node(b, 1, u"StringFileInfo", {}, 0, [&] {
      for (const auto& t : d.tables) {
        Node(b, 1, HexKey(t.language, t.codePage), {}, 0, [&] {
          for (const auto& [k, v] : t.strings) {
            // The value length counts characters including the terminator, v.size() + 1, matching
            // Utf16Value's output.
            Node(b, 1, k, Utf16Value(v), static_cast<std::uint16_t>(v.size() + 1), [] {});
          }
        });
      }
    });
    Node(b, 1, u"VarFileInfo", {}, 0, [&] {
      std::vector<std::uint8_t> tr;
      for (auto [lang, cp] : d.translations) {
        Put16(tr, lang);
        Put16(tr, cp);
      }
      // One language/code-page pair per translation, each as two 16-bit words; one pair gives a
      // 4-byte binary value.
      Node(b, 0, u"Translation", tr, static_cast<std::uint16_t>(tr.size()), [] {});
    });
  });
  return b;
}

// The path is split on backslashes and empty parts are dropped: "\VarFileInfo\Translation\" yields
// two parts, and "\" yields none, which returns the root's own value.
std::optional<VersionValue> QueryVersionValue(const std::uint8_t* block, std::size_t size, std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t i = 0;
  // The `<=` lets the last part, which has no trailing backslash, be taken; afterwards `i` becomes
  // size + 1 and the loop ends.
  while (i <= path.size()) {
    std::size_t j = path.find(u'\\', i);
    if (j == std::u16string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  // The root is parsed over the whole buffer, and its key is never compared with the path.
  auto root = ParseNode(block, size);
  if (!root) return std::nullopt;
  const std::uint8_t* nodeStart = block;
  ParsedNode node = *root;
  for (auto part : parts) {
    // Only the children of the current node are searched, with offsets relative to `nodeStart`.
    std::size_t off = node.childrenOffset;
    bool found = false;
    // The search ends when fewer bytes than a node header remain in the current node.
    while (off + 6 <= node.length) {
      auto child = ParseNode(nodeStart + off, node.length - off);
      if (!child) break;
      if (KeyEquals(child->key, part)) {
        nodeStart += off;
        node = *child;
        found = true;
        break;
      }
      // The next sibling starts at the 4-aligned end of this one. A child that fails to parse ends
      // the search at this level.
      off = (off + child->length + 3) & ~std::size_t{3};
    }
    // Every part must match; when siblings share a key, the first one wins.
    if (!found) return std::nullopt;
  }
  VersionValue v;
  // `data` points into the caller's buffer and is valid only while that buffer lives.
  v.data = nodeStart + node.valueOffset;
  v.isText = node.type == 1;
  std::size_t bytes = v.isText ? std::size_t{node.valueLength} * 2 : node.valueLength;
  // A value that claims more bytes than its node holds is cut to the node's end.
  if (node.valueOffset + bytes > node.length) bytes = node.length - node.valueOffset;
  if (v.isText) {
    // Drop the terminator and anything after it.
    std::size_t chars = bytes / 2;
    // For "ab" stored with value length 3: 6 bytes give 3 units, the zero at unit 2 is found, and
    // the size becomes 4.
    for (std::size_t k = 0; k < chars; ++k) {
      if (Get16(v.data + 2 * k) == 0) {
        chars = k;
        break;
      }
    }
    bytes = chars * 2;
  }
  v.size = bytes;
  return v;
}

// Reads the section named by kVersionSectionName into `out`, or returns the error code.
int ReadVersionSectionFromFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  // When the failed open leaves errno at 0, ENOENT is reported instead.
  if (!f) return errno ? errno : ENOENT;
  Elf64_Ehdr eh{};
  if (!f.read(reinterpret_cast<char*>(&eh), sizeof eh)) return ENOEXEC;
  // Accepts only 64-bit little-endian ELF with the standard section header size, at least one
  // section, and a valid string-table index.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
      eh.e_shstrndx >= eh.e_shnum)
    return ENOEXEC;
  std::vector<Elf64_Shdr> sh(eh.e_shnum);
  // A bad offset makes the following read fail, which is reported as ENOEXEC.
  f.seekg(static_cast<std::streamoff>(eh.e_shoff));
  if (!f.read(reinterpret_cast<char*>(sh.data()), static_cast<std::streamsize>(sh.size() * sizeof(Elf64_Shdr))))
    return ENOEXEC;
  const Elf64_Shdr& strs = sh[eh.e_shstrndx];
  // Section-name tables over 16 MiB (1 << 24 bytes) are refused before allocating.
  if (strs.sh_size > (1u << 24)) return ENOEXEC;
  std::string names(strs.sh_size, '\0');
  f.seekg(static_cast<std::streamoff>(strs.sh_offset));
  if (!f.read(names.data(), static_cast<std::streamsize>(names.size()))) return ENOEXEC;
  for (const auto& s : sh) {
    if (s.sh_name >= names.size()) continue;
    // `names.c_str()` guarantees a terminator, so a name running to the end of the table still
    // ends at the string's end.
    if (std::strcmp(names.c_str() + s.sh_name, kVersionSectionName) != 0) continue;
    // The first section with the name decides: if it has no file bytes, is empty, or exceeds 1
    // MiB, the result is ENODATA and no later section is tried.
    if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_size > (1u << 20)) return ENODATA;
    out.resize(s.sh_size);
    f.seekg(static_cast<std::streamoff>(s.sh_offset));
    // A short read gives EIO, with `out` already resized.
    if (!f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) return EIO;
    return 0;
  }
  return ENODATA;
}

}  // namespace glyphora
