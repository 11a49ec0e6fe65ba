#include "platform/linux/KeptCalendars.h"

#include <algorithm>

#include "platform/linux/ICalendarFile.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

bool isWithin(const fs::path& path, const fs::path& folder) {
  const std::string& inner = path.native();
  const std::string& outer = folder.native();
  return inner == outer ||
         (inner.starts_with(outer) && (outer.ends_with('/') || inner[outer.size()] == '/'));
}

}  // namespace

void KeptCalendars::changed() {
  ++generation_;
  answerable_.reset();
}

// A gone file's id is given again, so the word index's sets stay as large as the files there.
void KeptCalendars::know(const fs::path& file) {
  std::lock_guard lock(mutex_);
  if (known_.contains(file)) return;
  std::uint32_t id = nextId_;
  if (freeIds_.empty()) {
    ++nextId_;
  } else {
    id = freeIds_.back();
    freeIds_.pop_back();
  }
  known_.emplace(file, Known{.id = id});
  ++unread_;
  changed();
}

std::optional<KeptCalendars::LastRead> KeptCalendars::lastRead(const fs::path& file) const {
  std::lock_guard lock(mutex_);
  const auto found = known_.find(file);
  if (found == known_.end() || !found->second.kept) return std::nullopt;
  const Kept& kept = *found->second.kept;
  return LastRead{.stamp = kept.stamp, .hasEvents = kept.file != nullptr};
}

bool KeptCalendars::keep(const fs::path& file, Kept fresh, bool changedDuringRead) {
  std::lock_guard lock(mutex_);
  const auto found = known_.find(file);
  if (found == known_.end()) return false;  // gone meanwhile
  Known& known = found->second;
  if (known.kept) {
    // A file changed while it was read is read again once left alone; meanwhile, and when it
    // comes out cut short or not a calendar as it is being written, its earlier read answers.
    const bool hadEvents = known.kept->file != nullptr;
    if (changedDuringRead && hadEvents) return false;
    if (!fresh.file && hadEvents && !fresh.unreadable && !fresh.tooLarge) return false;
    if (hadEvents) words_.remove(known.id, *known.kept->file, known.kept->title);
  } else {
    --unread_;
  }
  fresh.path = file;
  known.kept = std::make_shared<const Kept>(std::move(fresh));
  if (known.kept->file) words_.add(known.id, *known.kept->file, known.kept->title);
  changed();
  return true;
}

bool KeptCalendars::forget(const fs::path& file) {
  std::lock_guard lock(mutex_);
  const auto found = known_.find(file);
  if (found == known_.end()) return false;
  const bool answered = found->second.kept != nullptr;
  if (answered && found->second.kept->file) {
    words_.remove(found->second.id, *found->second.kept->file, found->second.kept->title);
  }
  if (!answered) --unread_;
  freeIds_.push_back(found->second.id);
  known_.erase(found);
  changed();
  moved_.notify_all();
  return answered;
}

bool KeptCalendars::forgetUnless(const std::function<bool(const fs::path&)>& keeps) {
  std::vector<fs::path> leaving;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [file, known] : known_) {
      if (!keeps(file)) leaving.push_back(file);
    }
  }
  bool changed = false;
  for (const auto& file : leaving) changed = forget(file) || changed;
  return changed;
}

std::vector<fs::path> KeptCalendars::knownBelow(const fs::path& folder) const {
  std::vector<fs::path> below;
  std::lock_guard lock(mutex_);
  for (auto known = known_.lower_bound(folder);
       known != known_.end() && isWithin(known->first, folder); ++known) {
    below.push_back(known->first);
  }
  return below;
}

std::size_t KeptCalendars::unread() const {
  std::lock_guard lock(mutex_);
  return unread_;
}

bool KeptCalendars::anyReadable() const {
  std::lock_guard lock(mutex_);
  return std::any_of(known_.begin(), known_.end(), [](const auto& entry) {
    return !entry.second.kept || !entry.second.kept->unreadable;
  });
}

std::shared_ptr<const KeptCalendars::Answerable> KeptCalendars::answerable() const {
  std::lock_guard lock(mutex_);
  if (answerable_ && answerable_->generation == generation_) return answerable_;
  auto fresh = std::make_shared<Answerable>();
  fresh->generation = generation_;
  fresh->known = known_.size();
  for (const auto& [file, known] : known_) {
    if (!known.kept || !known.kept->file) continue;
    fresh->placeOf.emplace(known.id, fresh->files.size());
    fresh->ids.push_back(known.id);
    fresh->files.push_back(known.kept);
  }
  fresh->bySize.resize(fresh->files.size());
  for (std::size_t index = 0; index < fresh->files.size(); ++index) fresh->bySize[index] = index;
  std::stable_sort(fresh->bySize.begin(), fresh->bySize.end(), [&](std::size_t a, std::size_t b) {
    return fresh->files[a]->stamp.size < fresh->files[b]->stamp.size;
  });
  fresh->rank.resize(fresh->files.size());
  for (std::size_t rank = 0; rank < fresh->bySize.size(); ++rank)
    fresh->rank[fresh->bySize[rank]] = rank;
  answerable_ = std::move(fresh);
  return answerable_;
}

std::vector<std::size_t> KeptCalendars::placesMeeting(
    const Answerable& kept, const std::vector<CalendarStore::Reading::WordNeed>& needs) const {
  std::vector<std::uint32_t> candidates;
  {
    std::lock_guard lock(mutex_);
    candidates = words_.filesFor(needs, kept.ids);
  }
  std::vector<std::size_t> places;
  for (const std::uint32_t id : candidates) {
    const auto place = kept.placeOf.find(id);
    if (place == kept.placeOf.end()) continue;
    const Kept& file = *kept.files[place->second];
    if (std::all_of(needs.begin(), needs.end(), [&](const auto& need) {
          return CalendarWordIndex::meets(*file.file, file.title, need);
        })) {
      places.push_back(place->second);
    }
  }
  std::sort(places.begin(), places.end(),
            [&](std::size_t a, std::size_t b) { return kept.rank[a] < kept.rank[b]; });
  return places;
}

std::shared_ptr<void> KeptCalendars::listen(std::function<void()> heard) const {
  auto listener = std::make_shared<std::function<void()>>(std::move(heard));
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const auto& kept) { return kept.expired(); });
  listeners_.push_back(listener);
  return listener;
}

void KeptCalendars::tellListeners() const {
  std::vector<std::shared_ptr<std::function<void()>>> listening;
  {
    std::lock_guard lock(mutex_);
    for (const auto& listener : listeners_) {
      if (auto alive = listener.lock()) listening.push_back(std::move(alive));
    }
  }
  for (const auto& listener : listening) (*listener)();
}

void KeptCalendars::moved() const {
  std::lock_guard lock(mutex_);
  moved_.notify_all();
}

bool KeptCalendars::waitUntil(const std::function<bool()>& settled,
                              CalendarStore::Reading::Deadline deadline,
                              std::stop_token stop) const {
  std::unique_lock lock(mutex_);
  if (deadline == CalendarStore::Reading::Deadline::max())
    return moved_.wait(lock, stop, settled);
  return moved_.wait_until(lock, stop, deadline, settled);
}

}  // namespace mivora
