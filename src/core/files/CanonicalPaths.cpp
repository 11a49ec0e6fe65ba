#include "core/files/CanonicalPaths.h"

#include <filesystem>
#include <system_error>

namespace mivora {
namespace {

std::optional<std::string> resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical.string();
}

}  // namespace

std::optional<std::string> CanonicalPaths::canonical(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return resolved(path);
  const std::optional<std::string>& parent = folder(slash == 0 ? "/" : path.substr(0, slash));
  if (!parent) return std::nullopt;  // nothing below a folder that does not resolve does
  std::string joined = *parent == "/" ? *parent : *parent + '/';
  joined.append(path, slash + 1);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(joined, error);
  if (error || !std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_symlink(status)) return resolved(joined);
  return joined;
}

// A folder is resolved as any path is, through the folder above it, so each level costs one
// lstat however many folders share it.
const std::optional<std::string>& CanonicalPaths::folder(const std::string& path) {
  if (const auto found = folders_.find(path); found != folders_.end()) return found->second;
  std::optional<std::string> form = path == "/" ? resolved(path) : canonical(path);
  return folders_.insert_or_assign(path, std::move(form)).first->second;
}

}  // namespace mivora
