#include "core/shell/settings/LocalModelInstallTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/localai/PlatformSupport.h"

namespace mivora {

std::string LocalModelInstallTexts::downloadingText(std::string_view file, std::int64_t index,
                                                    std::int64_t count,
                                                    std::int64_t bytesExpected) {
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, "%.0f",
                static_cast<double>(bytesExpected) / 1048576.0);
  return "Downloading " + std::string(file) + " (" + std::to_string(index) + "/" +
         std::to_string(count) + ") \u2014 " + megabytes + " MB";
}

std::string LocalModelInstallTexts::verifyingText(std::string_view file) {
  return "Verifying " + std::string(file) + "\u2026";
}

std::string LocalModelInstallTexts::firstRunDownloadingText(std::int64_t index,
                                                            std::int64_t count) {
  return "Downloading model files (" + std::to_string(index) + " of " + std::to_string(count) +
         ")\u2026";
}

double LocalModelInstallTexts::downloadingFraction(std::int64_t index, std::int64_t count,
                                                   std::int64_t bytesReceived,
                                                   std::int64_t bytesExpected) {
  if (count < 1) return 0;
  const double part = bytesExpected >= 1 ? static_cast<double>(bytesReceived) /
                                               static_cast<double>(bytesExpected)
                                         : 0.0;
  const double value = (static_cast<double>(index - 1) + part) / static_cast<double>(count);
  return std::min(value, kFetchingCap);
}

std::string LocalModelInstallTexts::unsupportedInSettings(std::string_view reason) {
  return std::string(reason) + " Search works without it.";
}

std::string LocalModelInstallTexts::unsupportedOnFirstRun(std::string_view reason) {
  return std::string(reason) +
         " Everything else works on this computer, so just continue.";
}

// The compact preset is a 6-layer, 384-wide sentence-embedding model (about 23 million
// weights), the standard one a 12-layer, 768-wide one (about 110 million) in half precision.
std::string_view LocalModelInstallTexts::presetDownloadSize(bool standard) {
  return standard ? "about 220 MB" : "about 90 MB";
}

}  // namespace mivora
