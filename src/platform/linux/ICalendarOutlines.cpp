#include "platform/linux/ICalendarOutlines.h"

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace mivora {
namespace {

constexpr std::string_view kCalendarNameProperty = "X-WR-CALNAME";

// Whether a line of a calendar's own properties is its name's (names ignore case).
bool namesTheCalendar(std::string_view line) {
  if (line.size() <= kCalendarNameProperty.size()) return false;
  for (std::size_t i = 0; i < kCalendarNameProperty.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != kCalendarNameProperty[i]) return false;
  }
  const char next = line[kCalendarNameProperty.size()];
  return next == ':' || next == ';';
}

std::size_t linesOf(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// One VCALENDAR's first name property and its time zones, as text for libical.
struct ICalendarOutlines::Outline {
  std::string text;
  std::size_t lines = 0;
  std::size_t zones = 0;
  bool named = false;  // the first name property has been kept; later ones are not
};

// A calendar component with its zones, with what of its zones is not used; shared by the files
// that write it alike. libical changes a component while an event is read in it.
struct ICalendarOutlines::Shared {
  Component calendar{nullptr, icalcomponent_free};
  LeftOut leftOut;
  std::optional<std::string> name;
  std::mutex mutex;  // held while an event is read in `calendar`
};

namespace {

std::atomic<std::uint64_t> componentsMadeSoFar = 0;

// The components made, by the text they were made of, while a file keeps them.
class SharedComponents {
 public:
  template <typename Shared>
  std::shared_ptr<Shared> find(const std::string& outline) {
    std::lock_guard lock(mutex_);
    const auto found = made_.find(outline);
    return found == made_.end() ? nullptr : std::static_pointer_cast<Shared>(found->second.lock());
  }

  void keep(const std::string& outline, std::shared_ptr<void> component) {
    std::lock_guard lock(mutex_);
    made_[outline] = component;
    if (made_.size() < 2 * sweptAt_) return;
    std::erase_if(made_, [](const auto& entry) { return entry.second.expired(); });
    sweptAt_ = std::max<std::size_t>(kFirstSweep, made_.size());
  }

 private:
  static constexpr std::size_t kFirstSweep = 64;
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<void>, std::less<>> made_;  // guarded by mutex_
  std::size_t sweptAt_ = kFirstSweep;                             // guarded by mutex_
};

SharedComponents& sharedComponents() {
  static SharedComponents* components = new SharedComponents();  // outlives every file
  return *components;
}

}  // namespace

ICalendarOutlines::ICalendarOutlines() = default;
ICalendarOutlines::~ICalendarOutlines() = default;

std::uint64_t ICalendarOutlines::componentsMade() { return componentsMadeSoFar.load(); }

ICalendarOutlines::Turn ICalendarOutlines::calendar(std::size_t index) const {
  Turn turn;
  if (index >= componentOf_.size()) return turn;
  Shared& shared = *components_[componentOf_[index]];
  turn.lock_ = std::unique_lock(shared.mutex);
  turn.calendar_ = shared.calendar.get();
  return turn;
}

ICalendarParts::Outcome ICalendarOutlines::read(const ICalendarParts::Lines& lines) {
  std::optional<Outline> current;
  std::map<std::string, std::uint32_t, std::less<>> known;  // each distinct outline's component
  bool continuesName = false;
  // A calendar whose name and zones would take the file's distinct ones past the bounds is read
  // without them.
  const auto keep = [&](Outline outline) {
    auto found = known.find(outline.text);
    if (found == known.end() &&
        (distinctLines_ + outline.lines > ICalendarParts::kMaxPartLines ||
         distinctBytes_ + outline.text.size() > ICalendarParts::kMaxPartBytes)) {
      leftOut_.zonesPastTheBounds += outline.zones;
      outline = {};
      found = known.find(outline.text);
    }
    if (found != known.end()) {
      componentOf_.push_back(found->second);
      return;
    }
    distinctLines_ += outline.lines;
    distinctBytes_ += outline.text.size();
    const std::uint32_t component = add(outline.text);
    componentOf_.push_back(component);
    known.emplace(std::move(outline.text), component);
  };
  const auto walk = ICalendarParts::walk(
      lines,
      {.begins =
           [&](std::size_t) {
             if (current) keep(std::move(*current));
             current.emplace();
           },
       .wants = [](std::string_view kind) { return kind == "VTIMEZONE"; },
       .part =
           [&](std::size_t, std::string_view, std::string text) {
             const std::size_t zoneLines = linesOf(text);
             if (current->lines + zoneLines > ICalendarParts::kMaxPartLines ||
                 current->text.size() + text.size() > ICalendarParts::kMaxPartBytes) {
               ++leftOut_.zonesPastTheBounds;
               return;
             }
             current->lines += zoneLines;
             current->text += text;
             ++current->zones;
           },
       .property =
           [&](std::size_t, std::string_view line) {
             const bool continuation = line.starts_with(' ') || line.starts_with('\t');
             if (!continuation) {
               continuesName = !current->named && namesTheCalendar(line);
               current->named = current->named || continuesName;
               if (continuesName) ++current->lines;
             }
             if (continuesName) (current->text += line) += "\r\n";
           },
       .tooLarge = [this](std::size_t, std::string_view) { ++leftOut_.zonesPastTheBounds; }});
  if (current && walk.outcome == ICalendarParts::Outcome::whole) keep(std::move(*current));
  return walk.outcome;
}

// The component of a calendar's name and zones: one made for an outline written alike before,
// else made now, its zones judged in the file's order and those not used dropped.
std::uint32_t ICalendarOutlines::add(const std::string& outline) {
  std::shared_ptr<Shared> shared = sharedComponents().find<Shared>(outline);
  if (!shared) shared = made(outline);
  leftOut_.zonesLikeNoPlace += shared->leftOut.zonesLikeNoPlace;
  leftOut_.zonesPastTheBounds += shared->leftOut.zonesPastTheBounds;
  if (!name_) name_ = shared->name;
  components_.push_back(std::move(shared));
  return static_cast<std::uint32_t>(components_.size() - 1);
}

std::shared_ptr<ICalendarOutlines::Shared> ICalendarOutlines::made(const std::string& outline) {
  auto shared = std::make_shared<Shared>();
  shared->calendar = parsedOutline(outline);
  icalcomponent* calendar = shared->calendar.get();
  ++componentsMadeSoFar;
  // libical keeps a calendar's zones last first: they are judged in the file's order.
  std::vector<icalcomponent*> zones;
  for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
       zone; zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
    zones.push_back(zone);
  }
  std::vector<icalcomponent*> unused;
  for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone) {
    switch (zones_.judge(*zone)) {
      case ICalendarTimeZones::Verdict::used:
        continue;
      case ICalendarTimeZones::Verdict::likeNoPlace:
        ++shared->leftOut.zonesLikeNoPlace;
        break;
      case ICalendarTimeZones::Verdict::pastTheFilesBound:
        ++shared->leftOut.zonesPastTheBounds;
        break;
    }
    unused.push_back(*zone);
  }
  for (icalcomponent* zone : unused) {
    icalcomponent_remove_component(calendar, zone);
    icalcomponent_free(zone);
  }
  shared->name = nameOf(calendar);
  // Zones cut for this file's other zones would be cut in another file too, or not: only a
  // judgement of the outline alone is shared.
  if (shared->leftOut.zonesPastTheBounds == 0) sharedComponents().keep(outline, shared);
  return shared;
}

ICalendarOutlines::Component ICalendarOutlines::parsedOutline(const std::string& text) {
  Component calendar{ICalendarParts::parse("BEGIN:VCALENDAR\r\n" + text + "END:VCALENDAR\r\n"),
                     icalcomponent_free};
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
    calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  }
  return calendar;
}

std::optional<std::string> ICalendarOutlines::nameOf(icalcomponent* calendar) {
  for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    const char* value = icalproperty_get_value_as_string(p);
    if (name && value && std::strcmp(name, "X-WR-CALNAME") == 0 && *value) return value;
  }
  return std::nullopt;
}

}  // namespace mivora
