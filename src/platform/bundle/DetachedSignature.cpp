/*
 * Makes, formats, parses and checks signatures kept apart from the file they sign. Signing and
 * verifying must build the same bytes, which DetachedSignatureMessage lays out from context line,
 * path and file. VerifyDetachedSignature parses the text first and then leaves the Ed25519 check
 * to VerifyEd25519.
 */
#include "platform/bundle/DetachedSignature.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/bundle/Digest.h"

namespace quill::platform {

namespace {

constexpr std::string_view kContext = "quill detached signature 1\n";

std::string_view Trim(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string ContentNamedSignaturePath(std::string_view path, std::span<const uint8_t> file) {
  const size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  // A dot counts as the start of an extension only after the first character of the file name.
  // "a.b/list" and "a/.list" keep their whole path, while "a/list.json" becomes "a/list".
  const std::string_view stem = dot != std::string_view::npos && dot > nameStart ? path.substr(0, dot) : path;
  return std::string(stem) + "." + ToHex(Sha256(file)).substr(0, 16) + std::string(kSignatureSuffix);
}

std::vector<uint8_t> DetachedSignatureMessage(std::string_view path, std::span<const uint8_t> file) {
  std::string head;
  head.reserve(kContext.size() + path.size() + 1);
  head.append(kContext).append(path).push_back('\n');
  std::vector<uint8_t> message(head.size() + file.size());
  std::memcpy(message.data(), head.data(), head.size());
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!file.empty()) std::memcpy(message.data() + head.size(), file.data(), file.size());
  return message;
}

std::string FormatDetachedSignature(std::span<const uint8_t, kEd25519SignatureSize> signature) {
  return ToHex(signature) + "\n";
}

std::optional<Ed25519Signature> ParseDetachedSignature(std::string_view text) {
  const auto raw = FromHex(Trim(text), kEd25519SignatureSize);
  if (!raw || raw->size() != kEd25519SignatureSize) return std::nullopt;
  Ed25519Signature signature{};
  for (size_t i = 0; i < signature.size(); ++i) signature[i] = (*raw)[i];
  return signature;
}

BundleStatus VerifyDetachedSignature(std::span<const uint8_t> publicKey, std::string_view path,
                                     std::span<const uint8_t> file, std::string_view signatureText) {
  const auto signature = ParseDetachedSignature(signatureText);
  if (!signature) {
    // Malformed text is reported as BadSignature before the key is looked at.
    return MakeBundleError(BundleErrorKind::BadSignature, "the signature file holds no signature");
  }
  return VerifyEd25519(publicKey, DetachedSignatureMessage(path, file), *signature);
}

}  // namespace quill::platform
