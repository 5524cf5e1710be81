// Key and signature files are outside input: the network session receives them from peers and
// players drop them beside banks. One input is read as a key file and as a signature file; a
// key whose content parses as a public-key blob also verifies the signature against a fixed
// hash at both levels.

#include <cstddef>
#include <cstdint>

#include "app/tools/data_signature.hpp"
#include "platform/crypto/rsa_verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxKeyFileBytes) return 0;
  DataKey key;
  ParseDataKey(data, size, key);
  platform::RsaPublicKey rsa;
  platform::ParseRsaPublicKeyBlob(key.content.data(), key.content.size(), &rsa);
  DataSignature signature;
  if (ParseDataSignature(data, size, signature)) {
    static const uint8_t kHash[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    VerifyDataSignature(signature, kHash, 0);
    VerifyDataSignature(signature, kHash, 2);
  }
  return 0;
}
