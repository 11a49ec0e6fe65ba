#include "platform/Checksum.h"

#include <glib.h>

#include <memory>

namespace mivora {

std::string md5Hex(std::string_view bytes) {
  const std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_string(G_CHECKSUM_MD5, bytes.data(),
                                    static_cast<gssize>(bytes.size())),
      &g_free);
  return digest ? std::string(digest.get()) : std::string();
}

}  // namespace mivora
