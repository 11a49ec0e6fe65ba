#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivora {

// The words and progress-bar values of a Local AI install as the Search page's install view
// and the first-run window's model page show them. Both bars advance one n-th per file and
// stay at or below 0.95 while anything is being fetched.
class LocalModelInstallTexts {
 public:
  static constexpr double kFetchingCap = 0.95;
  // While a file is verified: the install view's bar, and the first-run window's.
  static constexpr double kVerifyingFraction = 0.9;
  static constexpr double kFirstRunVerifyingFraction = 0.97;

  // "Downloading <file> (<index>/<count>) — <whole file's size> MB", the size in MiB rounded.
  static std::string downloadingText(std::string_view file, std::int64_t index,
                                     std::int64_t count, std::int64_t bytesExpected);
  // "Verifying <file>…"
  static std::string verifyingText(std::string_view file);
  // "Downloading model files (<index> of <count>)…", the first-run window's wording.
  static std::string firstRunDownloadingText(std::int64_t index, std::int64_t count);

  // ((index − 1) + received/expected) / count, capped at 0.95; 0 without files, and a file
  // of unknown size (expected below 1 byte) counts as not begun. The index counts from 1.
  static double downloadingFraction(std::int64_t index, std::int64_t count,
                                    std::int64_t bytesReceived, std::int64_t bytesExpected);

  // Why Local AI cannot run here (`reason`: what the platform requires), and that nothing else
  // needs it.
  static std::string unsupportedInSettings(std::string_view reason);
  static std::string unsupportedOnFirstRun(std::string_view reason);
  // The switches that choose the larger preset before it is downloaded.
  static constexpr std::string_view kLargerModelInSettings =
      "Use the larger, higher-fidelity model (needs 16GB+ RAM, ~220MB)";
  static constexpr std::string_view kLargerModelOnFirstRun =
      "Use the larger model for better ranking (16 GB+ memory, ~220 MB)";

  // What the larger-model choice and the model page's subtitle quote for each preset's
  // download: the sizes of this system's presets, not a guess at another platform's.
  static std::string_view presetDownloadSize(bool standard);
};

}  // namespace mivora
