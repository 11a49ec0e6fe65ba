#include "platform/Checksum.h"

#include <glib.h>

#include <memory>

namespace mivora {

namespace {

std::string hexDigest(GChecksumType type, std::string_view bytes) {
  const std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_string(type, bytes.data(), static_cast<gssize>(bytes.size())),
      &g_free);
  return digest ? std::string(digest.get()) : std::string();
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return hexDigest(G_CHECKSUM_MD5, bytes); }

std::string sha256Hex(std::string_view bytes) { return hexDigest(G_CHECKSUM_SHA256, bytes); }

}  // namespace mivora
