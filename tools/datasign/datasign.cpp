// datasign: makes data keys and bank signatures for tests and for signing our own content.
//
//   datasign genkey <name> <folder> [bits]
//       writes <folder>/<name>.qxkey (the public key file) and <folder>/<name>.pem (the private
//       key, PEM, readable only by its owner). Default 1024 bits.
//   datasign sign <private.pem> <key.qxkey> <bank.tbo> [options]
//       writes <bank.tbo>.<key name>.qxsign beside the bank. Options:
//         -version=1|2   signature version (default 2)
//         -prefix=TEXT   the prefix the bank is mounted under, trailing "\" included (default:
//                        its "prefix" property + "\", else its file name without extension + "\")
//         -corrupt       flip one bit of every signature (a file that must fail the check)
//         -cut=N         write only the first N bytes of the file
//
// The bank is read by this tool's own code, not the program's: the values it signs are
// computed here from the bank layout, so the program's check is tested against an independent
// computation. Exit code 0 on success, 1 on failure, 2 on bad usage.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// False means the file could not be opened; an empty file succeeds and leaves an empty vector.
bool ReadAll(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Writes the least significant byte first whatever the machine's order: 0x2400 becomes 00 24 00
// 00.
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length goes before the data, so a reader can step over the array; an empty one is four zero
// bytes.
void PutArray(Bytes& out, const Bytes& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

Bytes Sha1(const Bytes& data) {
  Bytes digest(20);
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &n, EVP_sha1(), nullptr);
  return digest;
}

// ---- the bank, read from its layout ----

struct Entry {
  std::string name;
  // Counted from the start of the data while ReadBank walks the header, and from the start of the
  // file once it returns.
  uint64_t offset = 0;
  uint32_t size = 0;
};

struct Bank {
  std::vector<Entry> entries;
  std::string prefixProperty;
  Bytes file;
};

// Clears ok on a short read but does not set it, so a caller may do several reads and test once. A
// failed read returns 0 and leaves pos where it was.
uint32_t GetU32(const Bytes& b, size_t& pos, bool& ok) {
  if (pos + 4 > b.size()) {
    ok = false;
    return 0;
  }
  // The top byte is widened to unsigned first, because shifting it by 24 as an int could reach the
  // sign bit.
  const uint32_t v = b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
  pos += 4;
  return v;
}

// Reads up to a zero byte and steps past it. Without a terminator ok is cleared and pos ends
// beyond the data, so a following GetU32 fails as well.
std::string GetString(const Bytes& b, size_t& pos, bool& ok) {
  std::string s;
  while (pos < b.size() && b[pos] != 0) s.push_back(static_cast<char>(b[pos++]));
  if (pos >= b.size()) ok = false;
  pos++;
  return s;
}

// Walks the header records, each a name and five 32-bit fields of which the first and the last are
// used. File data lies in header order without gaps, so the running sum of sizes gives each
// entry's place.
bool ReadBank(const std::string& path, Bank* bank) {
  if (!ReadAll(path, &bank->file)) return false;
  const Bytes& b = bank->file;
  size_t pos = 0;
  bool ok = true;
  uint64_t running = 0;
  bool first = true;
  for (;;) {
    std::string name = GetString(b, pos, ok);
    const uint32_t method = GetU32(b, pos, ok);
    GetU32(b, pos, ok);
    GetU32(b, pos, ok);
    GetU32(b, pos, ok);
    const uint32_t size = GetU32(b, pos, ok);
    if (!ok) return false;
    if (name.empty()) {
      running += size;
      // An empty name closes the header, except in the very first record, where this method value
      // announces key and value pairs ended by an empty key. Once first is false, a further empty
      // name can only be the end.
      if (first && method == 0x56657273u) {
        for (;;) {
          const std::string key = GetString(b, pos, ok);
          if (!ok) return false;
          if (key.empty()) break;
          const std::string value = GetString(b, pos, ok);
          if (!ok) return false;
          if (key == "prefix") bank->prefixProperty = value;
        }
        first = false;
        continue;
      }
      break;
    }
    first = false;
    // Names are folded before they are stored, because the name hash and the extension test both
    // work on this form: Data/Icon.PNG becomes data\icon.png.
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == '/') c = '\\';
    }
    bank->entries.push_back(Entry{name, running, size});
    running += size;
  }
  // Only now is the end of the header known. With a header of 300 bytes and sizes 100 and 50,
  // offsets 0 and 100 become 300 and 400.
  for (Entry& e : bank->entries) e.offset += pos;
  return true;
}

// The bytes after the separator that follows the data: the bank's stored checksum.
Bytes StoredChecksum(const Bank& bank) {
  uint64_t end = 0;
  for (const Entry& e : bank.entries) end = std::max<uint64_t>(end, e.offset + e.size);
  // One separator byte follows the data. If the data ends at 450 in a file of 471 bytes, the
  // checksum is the 20 bytes from 451 on; with nothing after the separator the result is empty.
  if (end + 1 >= bank.file.size()) return Bytes();
  return Bytes(bank.file.begin() + static_cast<long>(end + 1), bank.file.end());
}

// Hashes the sorted names of the non-empty entries, joined without separators, so the order of
// files in the bank does not matter.
Bytes NameHash(const Bank& bank) {
  std::vector<std::string> names;
  for (const Entry& e : bank.entries) {
    if (e.size != 0) names.push_back(e.name);
  }
  // Bytes are compared as unsigned: where char is signed, a byte above 127 would otherwise sort
  // before the letters.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  Bytes all;
  for (const std::string& n : names) all.insert(all.end(), n.begin(), n.end());
  return Sha1(all);
}

// Looks at the text after the last dot; a name without a dot is not excluded. The list is lower
// case, which suffices because ReadBank has folded the names.
bool ExcludedFromContent(const std::string& name) {
  static const char* const kExcluded[] = {"t3d", "taa", "tga", "kvmat", "lip", "ogg", "wss",
                                          "png", "jpg", "rtm", "tac", "fxy", "wrp"};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  for (const char* x : kExcluded) {
    if (ext == x) return true;
  }
  return false;
}

// Hashes file contents in bank order, unlike NameHash, which goes by name. An excluded file still
// adds its name to the signed values through NameHash.
Bytes ContentHash(const Bank& bank) {
  std::vector<Entry> entries;
  for (const Entry& e : bank.entries) {
    if (e.size != 0 && !ExcludedFromContent(e.name)) entries.push_back(e);
  }
  // A bank whose files are all empty or excluded gets the hash of this fixed word in place of
  // contents.
  if (entries.empty()) return Sha1(Bytes{'n', 'o', 't', 'h', 'i', 'n', 'g'});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  Bytes all;
  for (const Entry& e : entries) {
    all.insert(all.end(), bank.file.begin() + static_cast<long>(e.offset),
               bank.file.begin() + static_cast<long>(e.offset + e.size));
  }
  return Sha1(all);
}

// The parts are joined without lengths or separators, so their order is part of the value that
// gets signed.
Bytes Concat(const Bytes& a, const Bytes& b, const std::string& text) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), text.begin(), text.end());
  return all;
}

// ---- keys ----

// The public-key blob of `pkey`: blob header, "RSA1", bit length, exponent, modulus LSB first.
bool KeyBlob(EVP_PKEY* pkey, Bytes* blob) {
  // Both start as null because the getters allocate them, and the failure path frees both even if
  // only one was filled.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) != 1 ||
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
    BN_free(n);
    BN_free(e);
    return false;
  }
  const int bytes = BN_num_bytes(n);
  Bytes modulus(static_cast<size_t>(bytes));
  // Pads to the exact byte count, least significant byte first. A 1024-bit key gives 128 bytes,
  // and the blob 20 + 128 = 148.
  BN_bn2lebinpad(n, modulus.data(), bytes);
  blob->clear();
  blob->push_back(0x06);
  blob->push_back(0x02);
  blob->push_back(0);
  blob->push_back(0);
  PutU32(*blob, 0x2400);
  PutU32(*blob, 0x31415352u);
  PutU32(*blob, static_cast<uint32_t>(bytes * 8));
  PutU32(*blob, static_cast<uint32_t>(BN_get_word(e)));
  blob->insert(blob->end(), modulus.begin(), modulus.end());
  BN_free(n);
  BN_free(e);
  return true;
}

// The result stays 1 until both files are written; the public file is tried only after the private
// one was written and closed.
int GenKey(const std::string& name, const std::string& folder, unsigned bits) {
  EVP_PKEY* pkey = EVP_RSA_gen(bits);
  if (!pkey) return 1;
  Bytes blob;
  int rc = 1;
  if (KeyBlob(pkey, &blob)) {
    // Layout of the public key file: the name, a zero byte, then the blob with its length. Sign
    // reads the name back from here.
    Bytes file(name.begin(), name.end());
    file.push_back(0);
    PutArray(file, blob);
    const std::string pem = folder + "/" + name + ".pem";
    FILE* f = std::fopen(pem.c_str(), "wb");
    if (f) {
      ::chmod(pem.c_str(), 0600);
      // No cipher and no passphrase are given, so Sign can load the key without asking for one.
      const bool written = PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
      // The close comes first in the condition: it must run even after a failed write, and
      // buffered data may fail only at this point.
      if (std::fclose(f) == 0 && written && WriteAll(folder + "/" + name + ".qxkey", file)) rc = 0;
    }
  }
  EVP_PKEY_free(pkey);
  return rc;
}

// PKCS#1 v1.5 over the SHA-1 value `digest`, least significant byte first.
bool SignDigest(EVP_PKEY* pkey, const Bytes& digest, Bytes* out) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  size_t length = 0;
  // The input is already a digest and is not hashed again; naming SHA-1 sets the identifier placed
  // in the padding and requires 20 bytes. The last call, without a buffer, only asks for the
  // length.
  bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1 &&
            EVP_PKEY_sign(ctx, nullptr, &length, digest.data(), digest.size()) == 1;
  if (ok) {
    out->resize(length);
    ok = EVP_PKEY_sign(ctx, out->data(), &length, digest.data(), digest.size()) == 1;
    out->resize(length);
    // OpenSSL delivers the most significant byte first; the signature file uses the reverse, like
    // the modulus in the key blob.
    std::reverse(out->begin(), out->end());
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// Relies on main having checked for at least five arguments, so the three paths exist and options
// start at index 5. An unknown option returns 2 before any file is opened.
int Sign(int argc, char** argv) {
  const std::string pemPath = argv[2];
  const std::string keyPath = argv[3];
  const std::string bankPath = argv[4];
  int version = 2;
  bool corrupt = false;
  long cut = -1;
  std::string prefix;
  // Keeps an empty -prefix= apart from no option at all: the first signs with an empty prefix, the
  // second takes the default.
  bool prefixGiven = false;
  for (int i = 5; i < argc; i++) {
    const std::string a = argv[i];
    if (a.rfind("-version=", 0) == 0) version = std::atoi(a.c_str() + 9);
    else if (a.rfind("-prefix=", 0) == 0) prefix = a.substr(8), prefixGiven = true;
    else if (a == "-corrupt") corrupt = true;
    else if (a.rfind("-cut=", 0) == 0) cut = std::atol(a.c_str() + 5);
    else return 2;
  }
  Bytes keyFile;
  Bank bank;
  if (!ReadAll(keyPath, &keyFile) || !ReadBank(bankPath, &bank)) return 1;
  const auto nul = std::find(keyFile.begin(), keyFile.end(), 0);
  if (nul == keyFile.end()) return 1;
  const std::string keyName(keyFile.begin(), nul);
  if (!prefixGiven) {
    if (!bank.prefixProperty.empty()) {
      prefix = bank.prefixProperty + "\\";
    } else {
      // Without a folder in the path, npos + 1 wraps to 0 and the whole text is kept. For example
      // out/ui_data.tbo gives ui_data\.
      std::string base = bankPath.substr(bankPath.find_last_of("/\\") + 1);
      base = base.substr(0, base.rfind('.'));
      prefix = base + "\\";
    }
  }
  FILE* f = std::fopen(pemPath.c_str(), "rb");
  if (!f) return 1;
  EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!pkey) return 1;

  Bytes last20;
  // ReadBank accepts no file without a closing record of 21 bytes, a zero byte and five 32-bit
  // fields, so 20 bytes are there to take.
  if (bank.file.size() >= 20) last20.assign(bank.file.end() - 20, bank.file.end());
  const Bytes names = NameHash(bank);
  const Bytes level0 = Sha1(Concat(StoredChecksum(bank), names, prefix));
  const Bytes level2 = Sha1(Concat(ContentHash(bank), names, prefix));
  Bytes s1, s2, s3;
  // Version 1 signs the file's last 20 bytes as they stand. Otherwise the first two signatures
  // both cover level0 and the third covers level2.
  bool ok = SignDigest(pkey, version == 1 ? last20 : level0, &s1);
  if (version != 1) ok = ok && SignDigest(pkey, level0, &s2) && SignDigest(pkey, level2, &s3);
  EVP_PKEY_free(pkey);
  if (!ok) return 1;
  if (corrupt) {
    for (Bytes* s : {&s1, &s2, &s3}) {
      // Version 1 leaves s2 and s3 empty, and they are skipped. Only one bit in the middle byte
      // changes, so lengths and layout stay intact.
      if (!s->empty()) (*s)[s->size() / 2] ^= 0x01;
    }
  }
  // The output starts with the whole key file, then the first signature; the version number and
  // two more signatures follow unless the version is 1. With a four-letter name and 1024 bits that
  // is 157 + 132 = 289 bytes, or 557 for version 2.
  Bytes out(keyFile.begin(), keyFile.end());
  PutArray(out, s1);
  if (version != 1) {
    PutU32(out, static_cast<uint32_t>(version));
    PutArray(out, s2);
    PutArray(out, s3);
  }
  // Cuts the assembled file, so N counts from the key name on. 0 writes an empty file, and an N
  // beyond the end changes nothing.
  if (cut >= 0 && static_cast<size_t>(cut) < out.size()) out.resize(static_cast<size_t>(cut));
  return WriteAll(bankPath + "." + keyName + ".qxsign", out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "genkey") == 0) {
    // Text that is no number becomes 0 bits, for which OpenSSL makes no key, and GenKey returns 1.
    const unsigned bits = argc >= 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 1024u;
    return GenKey(argv[2], argv[3], bits);
  }
  if (argc >= 5 && std::strcmp(argv[1], "sign") == 0) return Sign(argc, argv);
  std::fprintf(stderr,
               "usage: datasign genkey <name> <folder> [bits]\n"
               "       datasign sign <private.pem> <key.qxkey> <bank.tbo> [-version=1|2] [-prefix=TEXT] "
               "[-corrupt] [-cut=N]\n");
  return 2;
}
