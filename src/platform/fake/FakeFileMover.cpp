#include "platform/fake/FakeFileMover.h"

#include <algorithm>
#include <cctype>

namespace mivora {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kDefaultDevice = 1;

bool isAtOrBelow(const std::string& path, const std::string& top) {
  return path == top ||
         (path.size() > top.size() && path.starts_with(top) && path[top.size()] == '/');
}

}  // namespace

std::string FakeFileMover::keyOf(const fs::path& path) const {
  std::string key = path.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  if (ignoresCase_) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return key;
}

std::uint64_t FakeFileMover::deviceFor(const std::string& path) const {
  std::uint64_t device = kDefaultDevice;
  std::size_t longest = 0;
  for (const auto& [top, mounted] : mounts_) {
    if (isAtOrBelow(path, top) && top.size() >= longest) {
      device = mounted;
      longest = top.size();
    }
  }
  return device;
}

void FakeFileMover::mount(const fs::path& top, std::uint64_t device) {
  std::lock_guard lock(mutex_);
  mounts_[keyOf(top)] = device;
}

void FakeFileMover::add(const fs::path& path, bool isFolder) {
  const fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && normal.parent_path() != normal) add(normal.parent_path(), true);
  const std::string key = keyOf(normal);
  if (nodes_.contains(key)) return;
  nodes_[key] = Node{.path = normal.string(),
                     .status = {.device = deviceFor(key),
                                .inode = nextInode_++,
                                .isDirectory = isFolder,
                                .isRegularFile = !isFolder}};
}

void FakeFileMover::addFile(const fs::path& path) {
  std::lock_guard lock(mutex_);
  add(path, false);
}

void FakeFileMover::addFolder(const fs::path& path) {
  std::lock_guard lock(mutex_);
  add(path, true);
}

void FakeFileMover::refuseRenamesTo(const fs::path& path) {
  std::lock_guard lock(mutex_);
  refusedDestinations_.insert(path.lexically_normal().string());
}

void FakeFileMover::stopAnswering(const fs::path& top) {
  std::lock_guard lock(mutex_);
  notAnswering_.insert(keyOf(top));
}

bool FakeFileMover::waits(const fs::path& path) const {
  std::lock_guard lock(mutex_);
  return waitsLocked(path);
}

bool FakeFileMover::waitsLocked(const fs::path& path) const {
  const std::string key = keyOf(path);
  return std::any_of(notAnswering_.begin(), notAnswering_.end(),
                     [&](const std::string& top) { return isAtOrBelow(key, top); });
}

std::vector<std::string> FakeFileMover::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& [key, node] : nodes_) paths.push_back(node.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

int FakeFileMover::copiesMade() const {
  std::lock_guard lock(mutex_);
  return copies_;
}

std::optional<FileStatus> FakeFileMover::status(const fs::path& path, Links) {
  std::lock_guard lock(mutex_);
  const auto found = nodes_.find(keyOf(path));
  if (found == nodes_.end() || waitsLocked(path)) return std::nullopt;
  return found->second.status;
}

bool FakeFileMover::parentIsFolder(const fs::path& path) const {
  const auto parent = nodes_.find(keyOf(path.lexically_normal().parent_path()));
  return parent != nodes_.end() && parent->second.status.isDirectory;
}

void FakeFileMover::relocate(const std::string& from, const fs::path& to, bool newIdentity) {
  const std::string toPath = to.lexically_normal().string();
  std::vector<std::pair<std::string, Node>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (!isAtOrBelow(it->first, from)) {
      ++it;
      continue;
    }
    Node node = it->second;
    node.path = toPath + node.path.substr(from.size());
    if (newIdentity) node.status.inode = nextInode_++;
    node.status.device = deviceFor(keyOf(node.path));
    moved.emplace_back(keyOf(node.path), std::move(node));
    it = nodes_.erase(it);
  }
  for (auto& [key, node] : moved) nodes_[key] = std::move(node);
}

FileMover::Outcome FakeFileMover::rename(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(mutex_);
  if (waitsLocked(from) || waitsLocked(to)) return Outcome::waits;
  const std::string fromKey = keyOf(from);
  const auto source = nodes_.find(fromKey);
  if (source == nodes_.end() || refusedDestinations_.contains(to.lexically_normal().string()) ||
      !parentIsFolder(to))
    return Outcome::failed;
  if (nodes_.contains(keyOf(to))) return Outcome::destinationExists;
  if (source->second.status.device != deviceFor(keyOf(to))) return Outcome::crossDevice;
  if (isAtOrBelow(keyOf(to), fromKey)) return Outcome::failed;
  relocate(fromKey, to, /*newIdentity=*/false);
  return Outcome::moved;
}

FileMover::Outcome FakeFileMover::copyThenDelete(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(mutex_);
  if (waitsLocked(from) || waitsLocked(to)) return Outcome::waits;
  const std::string fromKey = keyOf(from);
  if (!nodes_.contains(fromKey) || !parentIsFolder(to)) return Outcome::failed;
  if (nodes_.contains(keyOf(to))) return Outcome::destinationExists;
  relocate(fromKey, to, /*newIdentity=*/true);
  ++copies_;
  if (!writtenDuringCopy_) return Outcome::moved;
  add(*writtenDuringCopy_, /*isFolder=*/false);
  writtenDuringCopy_.reset();
  return Outcome::movedPartly;
}

void FakeFileMover::writeDuringCopy(const fs::path& path) {
  std::lock_guard lock(mutex_);
  writtenDuringCopy_ = path;
}

bool FakeFileMover::createFolders(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  if (waitsLocked(folder)) return false;
  add(folder, true);
  const auto found = nodes_.find(keyOf(folder));
  return found->second.status.isDirectory;
}

}  // namespace mivora
