/*
 * Unwraps a public key and a signature, each Base64 around a small text file whose lines hold
 * Base64 again, and checks two Ed25519 signatures with libsodium. The first covers the data or its
 * hash. The second covers the first signature followed by the trusted comment, so the comment is
 * returned only after both hold. The readers settle line counts and blob sizes before copying, and
 * verify_minisign relies on their fixed-size arrays.
 */
#include "host/services/updater/minisign_verify.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/base/utf8.h"

namespace nb::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
const Failure kInvalidEncoding{"Invalid encoding in minisign data"};

std::optional<std::string> base64_decode(std::string_view text) {
  // Four characters give at most three bytes, and the extra three cover a last group cut short: 10
  // characters get 9 bytes of room.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  // With no characters to ignore and no end pointer, libsodium fails on a stray or trailing
  // character, a newline included, instead of stopping there.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Lines split on LF with an optional CR before it; a final empty line (from
// a trailing newline) is dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test includes the end of the text, so "a\n" gives "a" and an empty line, which is dropped
  // below. Empty text ends up with no lines at all.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> key_id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
  std::string algorithm;
  std::array<unsigned char, kKeyIdBytes> key_id;
  std::array<unsigned char, crypto_sign_BYTES> signature;
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature;
};

Outcome<PublicKey> read_public_key(std::string_view encoded) {
  auto file = base64_decode(encoded);
  if (!file) return Failure{"Invalid Base64 encoding in the updater public key"};
  if (!is_valid_utf8(*file)) return kInvalidEncoding;
  auto lines = lines_of(*file);
  // The first line only has to be there; the key is in the second.
  if (lines.size() != 2) return kInvalidEncoding;
  auto blob = base64_decode(lines[1]);
  // The size must be settled before the indexing and copies below: 2 algorithm bytes, 8 of key id
  // and 32 of key make 42.
  if (!blob || blob->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES) return kInvalidEncoding;
  // Either spelling is accepted for a key; which form was signed is decided by the signature's own
  // two letters.
  if ((*blob)[0] != 'E' || ((*blob)[1] != 'd' && (*blob)[1] != 'D')) return kInvalidEncoding;
  PublicKey pk;
  std::copy_n(blob->begin() + 2, kKeyIdBytes, pk.key_id.begin());
  std::copy_n(blob->begin() + 2 + kKeyIdBytes, pk.key.size(), pk.key.begin());
  return pk;
}

Outcome<Signature> read_signature(std::string_view encoded) {
  auto file = base64_decode(encoded);
  if (!file) return Failure{"Invalid Base64 encoding in the update signature"};
  if (!is_valid_utf8(*file))
    return Failure{"The signature " + std::string(encoded) +
                   " could not be decoded as text; please check that it is valid Base64. The "
                   "signature must be the contents of the `.sig` file made when the update was "
                   "packaged."};
  auto lines = lines_of(*file);
  static const std::string prefix = "trusted comment: ";
  if (lines.size() != 4 || lines[2].rfind(prefix, 0) != 0) return kInvalidEncoding;
  auto blob = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // The first blob is 2 + 8 + 64 = 74 bytes; the global signature is a bare 64, with no algorithm
  // or key id before it.
  if (!blob || blob->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES)
    return kInvalidEncoding;
  Signature sig;
  // Not checked here: verify_minisign picks the form from it and refuses other values.
  sig.algorithm = blob->substr(0, 2);
  std::copy_n(blob->begin() + 2, kKeyIdBytes, sig.key_id.begin());
  std::copy_n(blob->begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, sig.signature.begin());
  // The prefix is cut off because the global signature covers only the text after it.
  sig.trusted_comment = lines[2].substr(prefix.size());
  std::copy_n(global->begin(), crypto_sign_BYTES, sig.global_signature.begin());
  return sig;
}

}  // namespace

Outcome<std::string> verify_minisign(std::string_view data, std::string_view public_key,
                                     std::string_view signature) {
  // A repeated call gives 1, not an error, so only a negative result counts as failure.
  if (sodium_init() < 0) return Failure{"The signature verification failed"};
  auto pk = read_public_key(public_key);
  if (!pk) return pk.failure();
  auto sig = read_signature(signature);
  if (!sig) return sig.failure();
  // Compared before any signature check, so that a wrong key gets its own message instead of the
  // general failure.
  if (sig->key_id != pk->key_id)
    return Failure{"The signature was created with a different key than the one provided"};

  const Failure bad{"The signature verification failed"};
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
  const unsigned char* message;
  unsigned long long message_len;
  // In this form the signed message is the 64-byte digest of the data, not the data itself;
  // hashing with another length would make every such signature fail.
  if (sig->algorithm == "ED") {
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message = digest.data();
    message_len = digest.size();
  } else if (sig->algorithm == "Ed") {
    message = reinterpret_cast<const unsigned char*>(data.data());
    message_len = data.size();
  } else {
    return Failure{"Unexpected signature algorithm"};
  }
  if (crypto_sign_verify_detached(sig->signature.data(), message, message_len, pk->key.data()) != 0)
    return bad;

  // The signed bytes are the 64 raw signature bytes and then the comment, with nothing between
  // them. A comment moved over from another signature therefore fails here.
  std::string global_message(reinterpret_cast<const char*>(sig->signature.data()),
                             sig->signature.size());
  global_message += sig->trusted_comment;
  if (crypto_sign_verify_detached(sig->global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), pk->key.data()) != 0)
    return bad;
  return std::move(sig->trusted_comment);
}

}  // namespace nb::updater
