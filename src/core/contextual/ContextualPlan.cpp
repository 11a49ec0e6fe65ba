#include "core/contextual/ContextualPlan.h"

#include <algorithm>
#include <ranges>
#include <set>
#include <string>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora::ContextualPlan {
namespace {

// The lower-cased runs of letters and decimal digits of a text, as a set.
std::set<std::string> wordSet(std::string_view text) {
  auto words = text::words(text, text::WordCase::lowered, {.anyNumber = false});
  return {std::make_move_iterator(words.begin()), std::make_move_iterator(words.end())};
}

bool holdsAll(const std::set<std::string>& words, const std::set<std::string>& terms) {
  return std::ranges::includes(words, terms);
}

// Whether the meeting starts in the named minute of the hour (seconds within it ignored).
bool startsAt(const MivoraMeeting& meeting, int hour, int minute, const Calendar& calendar) {
  const auto named = calendar.settingTime(meeting.start, hour, minute);
  return named && *named <= meeting.start && meeting.start < *named + std::chrono::minutes(1);
}

std::optional<Date> nextMidnight(Date instant, const Calendar& calendar) {
  const auto start = calendar.startOfDay(instant);
  return start ? calendar.adding(Calendar::Unit::day, 1, *start) : std::nullopt;
}

bool isUsableChoice(const ContextualMivora& plan, const ChoiceRecord& choice, Date now) {
  if (choice.date > now || choice.date < now - pastWeek) return false;
  return !plan.intent.timeRange || plan.intent.timeRange->contains(choice.date);
}

}  // namespace

DateInterval meetingRange(const ContextualMivora& plan, Date now, const Calendar& calendar) {
  if (plan.intent.timeRange) return *plan.intent.timeRange;
  if (plan.meetingHour) {
    const auto start = calendar.startOfDay(now);
    const auto end = start ? calendar.adding(Calendar::Unit::day, 1, *start) : std::nullopt;
    if (start && end) return {*start, *end};
  }
  return {now - pastWeek, now};
}

std::vector<MivoraMeeting> matchingMeetings(const ContextualMivora& plan,
                                            std::span<const MivoraMeeting> meetings,
                                            const Calendar& calendar) {
  std::vector<MivoraMeeting> matching;
  for (const MivoraMeeting& meeting : meetings) {
    if (meeting.end <= meeting.start) continue;
    if (!holdsAll(wordSet(meeting.title), plan.contextTerms)) continue;
    if (plan.meetingHour &&
        !startsAt(meeting, *plan.meetingHour, plan.meetingMinute.value_or(0), calendar)) {
      continue;
    }
    matching.push_back(meeting);
  }
  return matching;
}

DateInterval interval(const ContextualMivora& plan, const MivoraMeeting& meeting,
                      const Calendar& calendar) {
  switch (plan.relation) {
    case ContextualMivora::Relation::during:
      break;
    case ContextualMivora::Relation::before:
      if (const auto start = calendar.startOfDay(meeting.start)) return {*start, meeting.start};
      break;
    case ContextualMivora::Relation::after:
      if (const auto midnight = nextMidnight(meeting.end, calendar)) return {meeting.end, *midnight};
      break;
    case ContextualMivora::Relation::around:
      return {meeting.start - proximity, meeting.end + proximity};
  }
  return {meeting.start, meeting.end};
}

std::optional<Date> anchor(const ContextualMivora& plan, std::span<const ChoiceRecord> choices,
                           Date now) {
  if (plan.anchorTerms.empty()) return std::nullopt;
  const auto relationWords = std::views::keys(QueryLexicon::shared().relations);
  std::optional<Date> earliest;
  std::optional<Date> latest;
  for (const ChoiceRecord& choice : choices.first(std::min(choices.size(), historyLimit))) {
    if (!isUsableChoice(plan, choice, now)) continue;
    const std::string query = text::graphemePrefix(choice.query, queryLimit);
    if (QueryText::containsAny(query, relationWords)) continue;
    if (!holdsAll(wordSet(query), plan.anchorTerms)) continue;
    earliest = earliest ? std::min(*earliest, choice.date) : choice.date;
    latest = latest ? std::max(*latest, choice.date) : choice.date;
    if (*latest - *earliest > proximity) return std::nullopt;
  }
  return latest;
}

}  // namespace mivora::ContextualPlan
