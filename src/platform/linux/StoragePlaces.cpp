#include "platform/linux/StoragePlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <filesystem>
#include <vector>

namespace mivora {
namespace {

// The steps of a path, in order.
std::vector<std::string> stepsOf(std::string_view path) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) steps.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

// What the link at `link` (a path free of links but its last step) leads to, absolute and
// lexically normal; nothing when it cannot be read.
std::string targetOf(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
  const std::filesystem::path read(std::string(target, static_cast<std::size_t>(length)));
  const std::filesystem::path folder = std::filesystem::path(link).parent_path();
  std::string normal = (read.is_absolute() ? read : folder / read).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

std::string StoragePlaces::known(std::string_view path) const {
  std::string place(path);
  std::lock_guard lock(mutex_);
  if (links_.empty()) return place;
  for (int followed = 0; followed < kMostFollowed; ++followed) {
    bool replaced = false;
    // The first link on the way is followed first, as the kernel follows them.
    for (std::size_t end = place.find('/', 1);; end = place.find('/', end + 1)) {
      const std::size_t length = end == std::string::npos ? place.size() : end;
      if (const auto link = links_.find(std::string_view(place).substr(0, length));
          link != links_.end()) {
        place = link->second + place.substr(length);
        replaced = true;
        break;
      }
      if (end == std::string::npos) break;
    }
    if (!replaced) break;
  }
  return place;
}

void StoragePlaces::follow(std::string_view path,
                           const std::function<Step(const std::string&)>& step,
                           const std::function<void()>& answered) {
  const std::vector<std::string> steps = stepsOf(path);
  std::deque<std::string> ahead(steps.begin(), steps.end());
  std::string reached;  // followed so far, free of links; empty for the root
  int followed = 0;
  while (!ahead.empty()) {
    const std::string part = std::move(ahead.front());
    ahead.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      reached.resize(reached.rfind('/') == std::string::npos ? 0 : reached.rfind('/'));
      continue;
    }
    const std::string next = reached + "/" + part;
    if (step(next) == Step::folder) {
      reached = next;
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (!asking_.insert(next).second) return;  // already asked, and not answered yet
    }
    struct stat values {};
    const bool there = ::lstat(next.c_str(), &values) == 0;
    const bool isLink = there && S_ISLNK(values.st_mode);
    const std::string target = isLink ? targetOf(next) : std::string();
    {
      std::lock_guard lock(mutex_);
      asking_.erase(next);
    }
    answered();
    if (!there) return;  // nothing there: what lies below it lies where its name tells
    remember(next, target);
    if (!isLink) {
      reached = next;
      continue;
    }
    if (target.empty() || ++followed > kMostFollowed) return;
    const std::vector<std::string> targetSteps = stepsOf(target);
    ahead.insert(ahead.begin(), targetSteps.begin(), targetSteps.end());
    reached.clear();
  }
}

void StoragePlaces::remember(const std::string& link, const std::string& target) {
  std::lock_guard lock(mutex_);
  if (target.empty()) {
    if (!links_.empty()) links_.erase(link);
    return;
  }
  if (links_.size() >= kMostLinks && !links_.contains(link)) links_.clear();
  links_[link] = target;
}

}  // namespace mivora
