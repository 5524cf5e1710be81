/*
 * Turns key and signature files into DataKey and DataSignature values and checks RSA signatures
 * over SHA-1 hashes. The Read functions load a size-limited file into memory and hand its bytes to
 * the matching Parse function, which walks them once, front to back, with a FieldReader.
 * VerifyDataSignature works on the parsed signature alone and decodes the key blob on each call,
 * so parsing can succeed with a blob that is no usable key. FileSha1 stands apart and streams its
 * file block by block instead of loading it.
 */
#include "app/tools/data_signature.hpp"

#include <cstring>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/files/file_helpers.hpp"
#include "core/io/crypto_sha1_hash.hpp"
#include "platform/crypto/rsa_verify.hpp"
#include "platform/os/file.hpp"

namespace {

// Reads the file layout of both formats with the shared reading rules.
class FieldReader {
public:
  // Borrows the bytes without copying them, so the caller's buffer must outlive the reader.
  FieldReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }

  // The name: up to the first NUL or 0xFF byte (consumed) or the end of the data.
  std::string Name() {
    std::string name;
    while (pos_ < size_) {
      const uint8_t c = data_[pos_++];
      if (c == 0 || c == 0xFF) break;
      name.push_back(static_cast<char>(c));
    }
    return name;
  }

  // A 32-bit field; -1 when it starts at the end; false when the end cuts it.
  bool Int32(int32_t& value) {
    // The position stays at the end here, so each further field also reads as -1 and Array turns
    // it into an empty array.
    if (pos_ >= size_) {
      value = -1;
      return true;
    }
    // pos_ is below size_ at this point, so the subtraction cannot wrap. With 3 bytes left the
    // field is cut and nothing is consumed.
    if (size_ - pos_ < 4) return false;
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // reach the sign bit of an int. Bytes 01 02 00 00 give 0x0201 = 513.
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                       (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    value = static_cast<int32_t>(v);
    return true;
  }

  // A length and that many bytes; a negative length is an empty array.
  bool Array(std::vector<uint8_t>& out) {
    out.clear();
    int32_t length = 0;
    if (!Int32(length)) return false;
    if (length <= 0) return true;
    // length is positive here, so the cast keeps its value. Comparing with the bytes left avoids a
    // sum of pos_ and length that could wrap.
    if (static_cast<size_t>(length) > size_ - pos_) return false;
    out.assign(data_ + pos_, data_ + pos_ + length);
    pos_ += static_cast<size_t>(length);
    return true;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool ParseKey(FieldReader& in, DataKey& key) {
  key.name = in.Name();
  return in.Array(key.content);
}

// The whole file, or false when it cannot be read or is too large.
bool ReadSmallFile(const char* path, std::vector<uint8_t>& out) {
  if (!path || !DiskFileExists(path)) return false;
  const int64_t size = GetDiskFileSize(path);
  if (size < 0 || static_cast<uint64_t>(size) > kMaxKeyFileBytes) return false;
  Ref<IFileBuffer> buffer = CreateFileBufferForDisk(path);
  if (buffer.IsNull() || buffer->IsError()) return false;
  out.resize(buffer->GetSize());
  // An empty file counts as read without calling Read; the parser then yields an empty name and
  // empty content.
  return out.empty() || buffer->Read(out.data(), 0, static_cast<uint32_t>(out.size())) == out.size();
}

}  // namespace

bool ParseDataKey(const uint8_t* data, size_t size, DataKey& key) {
  FieldReader in(data, size);
  return ParseKey(in, key);
}

// A signature file begins with the same layout as a key file, so the same parser serves and the
// signature bytes that follow are left unread.
bool ParseDataSignatureKey(const uint8_t* data, size_t size, DataKey& key) {
  FieldReader in(data, size);
  return ParseKey(in, key);
}

bool ParseDataSignature(const uint8_t* data, size_t size, DataSignature& signature) {
  FieldReader in(data, size);
  // Cleared first because a cut field returns early, and a reused object would otherwise keep
  // values from an earlier file.
  signature.version = 0;
  signature.signature1.clear();
  signature.signature2.clear();
  signature.signature3.clear();
  if (!ParseKey(in, signature.key) || !in.Array(signature.signature1)) return false;
  // This test has to come before Int32, which at the end of the data would succeed and give -1 as
  // the version.
  if (in.AtEnd()) {
    signature.version = 1;
    return true;
  }
  return in.Int32(signature.version) && in.Array(signature.signature2) && in.Array(signature.signature3);
}

bool ReadDataKeyFile(const char* path, DataKey& key) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  return ParseDataKey(bytes.data(), bytes.size(), key);
}

bool ReadDataSignatureFile(const char* path, DataSignature& signature) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  return ParseDataSignature(bytes.data(), bytes.size(), signature);
}

bool ReadDataSignatureKey(const char* path, DataKey& key) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  return ParseDataSignatureKey(bytes.data(), bytes.size(), key);
}

bool VerifyDataSignature(const DataSignature& signature, const uint8_t* hash, int level) {
  const std::vector<uint8_t>* chosen = nullptr;
  if (signature.version == 1) {
    chosen = &signature.signature1;
  } else if (signature.version == 2) {
    chosen = level == 2 ? &signature.signature3 : &signature.signature2;
  } else {
    // A default-constructed signature has version 0 and ends here.
    return false;
  }
  platform::RsaPublicKey key;
  if (!platform::ParseRsaPublicKeyBlob(signature.key.content.data(), signature.key.content.size(), &key))
    return false;
  return platform::VerifyRsaSha1Signature(key, hash, chosen->data(), chosen->size());
}

bool FileSha1(const char* path, uint8_t* digest) {
  platform::FileHandle file;
  if (!path || !file.OpenForRead(path)) return false;
  CryptoSha1Hash hash;
  uint8_t block[4096];
  uint64_t offset = 0;
  for (;;) {
    const int64_t got = file.ReadAt(offset, block, sizeof(block));
    if (got < 0) return false;
    if (got == 0) break;
    if (!hash.AddData(block, static_cast<uint32_t>(got))) return false;
    // Advances by the bytes received, not by the block size, so a short read continues at the
    // right place.
    offset += static_cast<uint64_t>(got);
  }
  AutoArray<uint8_t> result;
  // The size is checked before the copy because memcpy takes a fixed kDigestSize bytes from the
  // result.
  if (!hash.GetHash(result) || result.Size() != CryptoSha1Hash::kDigestSize) return false;
  std::memcpy(digest, result.Data(), CryptoSha1Hash::kDigestSize);
  return true;
}
