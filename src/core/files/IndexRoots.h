#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/IndexPolicy.h"

namespace mivora {

// The folders a crawl of the file index covers, in order, and the applications that own some
// of them. The first root is the home folder (or the first of the folders a provider was
// given): change handling treats every later root as a root of its own.
struct IndexRoots {
  std::vector<std::filesystem::path> roots;
  // Root path (as listed in `roots`) to the name of the application whose shared container it
  // lies in; roots outside such a container are absent.
  std::map<std::string, std::string> sources;

  // `base` (the home folder, or the provider's folders), then each of the policy's extra roots
  // not already listed, then `mediaRoot` when given, without a duplicate test.
  static IndexRoots make(const std::vector<std::filesystem::path>& base, const IndexPolicy& policy,
                         const std::optional<std::filesystem::path>& mediaRoot);

  // The messaging application's media folder among the shared containers in `groupContainers`:
  // the first listed entry whose name contains "whatsapp" (any case) gives its
  // "Message/Media" folder, or itself when it lacks one. Nothing when the folder cannot be
  // listed or holds no such entry, which is always so on Linux. Blocking read; any thread.
  static std::optional<std::filesystem::path> findWhatsAppMediaRoot(
      const std::filesystem::path& groupContainers);

  // The application named by the first shared-container component of the path
  // ("ABCDE12345.org.sample.Notebook.data" → "Notebook"): a component of more than three
  // dot-separated pieces whose first is a ten-character team identifier; the last piece that
  // is not "shared", "group", "app" or "data" and begins with a letter, looking back no
  // further than the third piece. Pure.
  static std::optional<std::string> containerOwner(std::string_view path);

  // The roots' path texts, in order.
  std::vector<std::string> paths() const;
};

}  // namespace mivora
