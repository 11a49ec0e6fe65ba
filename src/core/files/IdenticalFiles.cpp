#include "core/files/IdenticalFiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>

#include "platform/RegularFileStream.h"

namespace mivora {
namespace {

constexpr std::size_t kPrefixBytes = 4096;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();
// 64-bit FNV-1a.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

using Classes = std::vector<std::vector<std::size_t>>;

// The hash of the file's first `limit` bytes, or nothing when it cannot be read.
std::optional<std::uint64_t> hashOf(const std::string& path, std::size_t limit) {
  auto stream = RegularFileStream::open(path);
  if (!stream) return std::nullopt;
  std::vector<char> buffer(kChunkBytes);
  std::uint64_t hash = kFnvOffsetBasis;
  for (std::size_t remaining = limit; remaining > 0;) {
    const std::size_t wanted = std::min(buffer.size(), remaining);
    const auto got = stream->read(std::span(buffer.data(), wanted));
    if (!got) return std::nullopt;
    for (std::size_t i = 0; i < *got; ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= kFnvPrime;
    }
    if (*got < wanted) break;
    remaining -= *got;
  }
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
  auto first = RegularFileStream::open(a);
  auto second = RegularFileStream::open(b);
  if (!first || !second) return false;
  std::vector<char> left(kChunkBytes);
  std::vector<char> right(kChunkBytes);
  while (true) {
    const auto gotLeft = first->read(left);
    const auto gotRight = second->read(right);
    if (!gotLeft || !gotRight || *gotLeft != *gotRight) return false;
    if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(*gotLeft),
                    right.begin()))
      return false;
    if (*gotLeft < kChunkBytes) return true;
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
