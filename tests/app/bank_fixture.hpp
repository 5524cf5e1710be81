#pragma once

// Bank files for the application tests, laid out byte by byte from the bank format (header
// entries, optional property list, data, separator and SHA-1 trailer), independent of the
// program's bank writer. The SHA-1 comes straight from the platform digest.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/sha1.hpp"

namespace bank_fixture {

struct File {
  std::string name;
  std::string data;
};
using Properties = std::vector<std::pair<std::string, std::string>>;

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string Entry(const std::string& name, uint32_t method, uint32_t size) {
  return name + std::string(1, '\0') + U32(method) + U32(0) + U32(0) + U32(0) + U32(size);
}

inline std::string Sha1(const std::string& bytes) {
  platform::Sha1 sha;
  uint8_t digest[20] = {};
  sha.Start();
  sha.Update(bytes.data(), bytes.size());
  sha.Digest(digest);
  return std::string(reinterpret_cast<const char*>(digest), 20);
}

// The header (with a version entry and properties when any are given) and the data, no trailer.
inline std::string Header(const std::vector<File>& files, const Properties& properties = {}) {
  std::string header;
  if (!properties.empty()) {
    header += Entry("", 0x56657273u, 0);
    for (const auto& p : properties) header += p.first + std::string(1, '\0') + p.second + std::string(1, '\0');
    header += std::string(1, '\0');
  }
  for (const File& f : files) header += Entry(f.name, 0, static_cast<uint32_t>(f.data.size()));
  header += Entry("", 0, 0);
  return header;
}

inline std::string Data(const std::vector<File>& files) {
  std::string data;
  for (const File& f : files) data += f.data;
  return data;
}

// A whole bank: header, data, a 0 separator and the SHA-1 of everything before it.
inline std::string Bank(const std::vector<File>& files, const Properties& properties = {}) {
  const std::string body = Header(files, properties) + Data(files);
  return body + std::string(1, '\0') + Sha1(body);
}

// A bank whose separator is not 0: its checksum covers the data first, then the header.
inline std::string BankDataFirst(const std::vector<File>& files, const Properties& properties = {}) {
  const std::string header = Header(files, properties);
  const std::string data = Data(files);
  return header + data + std::string(1, '\x01') + Sha1(data + header);
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace bank_fixture
