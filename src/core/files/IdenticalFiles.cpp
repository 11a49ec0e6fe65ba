#include "core/files/IdenticalFiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::size_t kPrefixBytes = 4096;
constexpr std::size_t kChunkBytes = 64 * 1024;
// Each file is opened anew for each part compared: parts large enough that a large file costs
// few openings.
constexpr std::size_t kCompareBytes = std::size_t{4} << 20;
constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();
// 64-bit FNV-1a.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

using Classes = std::vector<std::vector<std::size_t>>;

// The hash of the file's first `limit` bytes, or nothing when it cannot be read (or its
// storage waits).
std::optional<std::uint64_t> hashOf(const std::string& path, std::size_t limit) {
  std::uint64_t hash = kFnvOffsetBasis;
  std::size_t remaining = limit;
  const UserStorage::Answer<bool> read = UserStorage::shared()->readInPieces(
      path, std::min(kChunkBytes, limit), [&](std::string_view piece) {
        piece = piece.substr(0, remaining);
        for (const char byte : piece) {
          hash ^= static_cast<unsigned char>(byte);
          hash *= kFnvPrime;
        }
        remaining -= piece.size();
        return remaining > 0;
      });
  if (!read.value) return std::nullopt;
  return hash;
}

// Splits each class by the hash of its members, keeping parts of two or more.
Classes splitByHash(const Classes& classes, const std::vector<std::string>& paths,
                    std::size_t limit) {
  Classes parts;
  for (const auto& members : classes) {
    std::map<std::uint64_t, std::vector<std::size_t>> byHash;
    for (const std::size_t member : members) {
      if (const auto hash = hashOf(paths[member], limit)) byHash[*hash].push_back(member);
    }
    for (auto& [hash, part] : byHash) {
      if (part.size() > 1) parts.push_back(std::move(part));
    }
  }
  return parts;
}

// Splits each class into runs of byte-identical files.
Classes splitByBytes(const Classes& classes, const std::vector<std::string>& paths) {
  Classes parts;
  for (const auto& members : classes) {
    Classes same;
    for (const std::size_t member : members) {
      const auto joined = std::find_if(same.begin(), same.end(), [&](const auto& part) {
        return identicalFiles(paths[part.front()], paths[member]);
      });
      if (joined != same.end()) {
        joined->push_back(member);
      } else {
        same.push_back({member});
      }
    }
    for (auto& part : same) {
      if (part.size() > 1) parts.push_back(std::move(part));
    }
  }
  return parts;
}

}  // namespace

bool identicalFiles(const std::string& a, const std::string& b) {
  const std::shared_ptr<UserStorage> door = UserStorage::shared();
  for (std::uint64_t offset = 0;; offset += kCompareBytes) {
    const std::optional<std::string> left = door->readAt(a, offset, kCompareBytes).value;
    if (!left) return false;
    const std::optional<std::string> right = door->readAt(b, offset, kCompareBytes).value;
    if (!right || *left != *right) return false;
    if (left->size() < kCompareBytes) return true;
  }
}

std::vector<std::vector<std::size_t>> identicalFileClasses(const std::vector<std::string>& paths) {
  if (paths.size() < 2) return {};
  Classes all(1);
  for (std::size_t i = 0; i < paths.size(); ++i) all.front().push_back(i);
  Classes classes =
      splitByBytes(splitByHash(splitByHash(all, paths, kPrefixBytes), paths, kWholeFile), paths);
  std::sort(classes.begin(), classes.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return classes;
}

}  // namespace mivora
