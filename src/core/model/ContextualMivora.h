#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/model/EnumText.h"
#include "core/model/SearchIntent.h"

namespace mivora {

// A question about recorded activity ("what did I edit during the standup", "the page I had
// open before lunch"), as contextual search receives it. Query understanding builds it from an
// understood plan; the search stages read it. Plain data.
struct ContextualMivora {
  // What anchors the question in time.
  enum class Kind { meeting, work, apps, browser, context };
  // How the wanted items lie in time relative to the anchor.
  enum class Relation { during, before, after, around };

  SearchIntent intent{SearchIntent::Arguments{}};
  // The status text the search's notice starts from.
  std::string notice;
  // Lower-case words naming the anchor; empty for the relations before and after.
  std::set<std::string> anchorTerms;
  Kind kind = Kind::work;
  Relation relation = Relation::during;
  // Lower-case words a meeting title or other anchor must contain.
  std::set<std::string> contextTerms;
  std::optional<int> meetingHour;  // 0 to 23
  bool isWebsite = false;
  bool isDownload = false;
  std::optional<int> requestedLimit;
  std::optional<int> meetingMinute;
  bool wantsTabs = false;

  friend bool operator==(const ContextualMivora&, const ContextualMivora&) = default;
};

template <>
struct EnumNames<ContextualMivora::Kind> {
  static constexpr std::array<std::string_view, 5> names = {"meeting", "work", "apps", "browser",
                                                            "context"};
};
template <>
struct EnumNames<ContextualMivora::Relation> {
  static constexpr std::array<std::string_view, 4> names = {"during", "before", "after", "around"};
};

}  // namespace mivora
