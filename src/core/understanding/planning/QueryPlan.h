#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/EnumText.h"

namespace mivora {

// The structured reading of a request aimed at source code, mail or messages: whom it is
// about, which source should answer, what kind of item and which code it wants. The
// rule-based planner makes it; code search and the mail answers read it.
struct QueryPlan {
  enum class Source { mail, messages, files, code, any };
  enum class Wants { screenshot, image, pdf, document, email, attachment, symbol, any };
  enum class CodeKind { any, function, type };

  // As written in the query, or as a known correspondent's full name.
  std::vector<std::string> people;
  Source source = Source::any;
  Wants wants = Wants::any;
  // The request asks for the exchange between the user and the named people.
  bool isConversation = false;
  // The id of a `CodeLanguage`.
  std::optional<std::string> language;
  // What the code is about, in the query's own lower-case words ("concept" is a keyword).
  std::string conceptText;
  // An identifier named in the query, as typed.
  std::optional<std::string> symbol;
  CodeKind codeKind = CodeKind::any;
  // Where something is used or called rather than where it is defined.
  bool wantsUsages = false;
  // Extra vocabulary; only a model's refinement of the plan fills it.
  std::vector<std::string> relatedTerms;

  // Mail, messages and code have their own answers; files and any do not.
  bool isSpecialised() const;
  bool isCodeQuery() const { return source == Source::code; }
  // Mail only: messages do not count.
  bool isMailQuery() const { return source == Source::mail; }

  friend bool operator==(const QueryPlan&, const QueryPlan&) = default;
};

template <>
struct EnumNames<QueryPlan::Source> {
  static constexpr std::array<std::string_view, 5> names = {"mail", "messages", "files", "code",
                                                            "any"};
};
template <>
struct EnumNames<QueryPlan::Wants> {
  static constexpr std::array<std::string_view, 8> names = {
      "screenshot", "image", "pdf", "document", "email", "attachment", "symbol", "any"};
};
template <>
struct EnumNames<QueryPlan::CodeKind> {
  static constexpr std::array<std::string_view, 3> names = {"any", "function", "type"};
};

}  // namespace mivora
