#include "platform/linux/ICalendarOutlines.h"

#include <libical/ical.h>

#include <algorithm>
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

ICalendarOutlines::ICalendarOutlines() = default;
ICalendarOutlines::~ICalendarOutlines() = default;

icalcomponent* ICalendarOutlines::calendar(std::size_t index) const {
  return index < componentOf_.size() ? components_[componentOf_[index]].get() : nullptr;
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

// Parses a calendar's name and zones as one component, without the zones not used.
std::uint32_t ICalendarOutlines::add(const std::string& outline) {
  Component calendar = parsedOutline(outline);
  // libical keeps a calendar's zones last first: they are judged in the file's order.
  std::vector<icalcomponent*> zones;
  for (icalcomponent* zone = icalcomponent_get_first_component(calendar.get(), ICAL_VTIMEZONE_COMPONENT);
       zone; zone = icalcomponent_get_next_component(calendar.get(), ICAL_VTIMEZONE_COMPONENT)) {
    zones.push_back(zone);
  }
  std::vector<icalcomponent*> unused;
  for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone) {
    switch (zones_.judge(*zone)) {
      case ICalendarTimeZones::Verdict::used:
        continue;
      case ICalendarTimeZones::Verdict::likeNoPlace:
        ++leftOut_.zonesLikeNoPlace;
        break;
      case ICalendarTimeZones::Verdict::pastTheFilesBound:
        ++leftOut_.zonesPastTheBounds;
        break;
    }
    unused.push_back(*zone);
  }
  for (icalcomponent* zone : unused) {
    icalcomponent_remove_component(calendar.get(), zone);
    icalcomponent_free(zone);
  }
  if (!name_) readName(calendar.get());
  components_.push_back(std::move(calendar));
  return static_cast<std::uint32_t>(components_.size() - 1);
}

ICalendarOutlines::Component ICalendarOutlines::parsedOutline(const std::string& text) {
  Component calendar{ICalendarParts::parse("BEGIN:VCALENDAR\r\n" + text + "END:VCALENDAR\r\n"),
                     icalcomponent_free};
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
    calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  }
  return calendar;
}

void ICalendarOutlines::readName(icalcomponent* calendar) {
  for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    const char* value = icalproperty_get_value_as_string(p);
    if (!name_ && name && value && std::strcmp(name, "X-WR-CALNAME") == 0 && *value) name_ = value;
  }
}

}  // namespace mivora
