#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ResultAction.h"

namespace mivora {

// What the launcher shows and does after a result action: a status-line text, closing the
// panel, taking a row out, searching again, or a follow-up step (a nested menu, an inline
// rename) instead of finishing. A plain value; every field not set is absent or false.
struct ActionOutcome {
  // A follow-up step: a nested actions menu with its title and entries, or inline renaming of
  // the result.
  class Next {
   public:
    enum class Kind { submenu, rename };

    static Next submenu(std::string title, std::vector<ResultAction> items);
    static Next rename();

    Kind kind() const { return kind_; }
    // The submenu's title and entries; empty for `rename`.
    const std::string& title() const { return title_; }
    const std::vector<ResultAction>& items() const { return items_; }

    friend bool operator==(const Next&, const Next&) = default;

   private:
    Next(Kind kind, std::string title, std::vector<ResultAction> items)
        : kind_(kind), title_(std::move(title)), items_(std::move(items)) {}

    Kind kind_;
    std::string title_;
    std::vector<ResultAction> items_;
  };

  std::optional<std::string> message;            // for the status line; absent: show nothing
  bool closeLauncher = false;                    // dismiss the launcher panel
  std::optional<std::string> removedCandidateId;  // the row to take out of the list
  bool refreshResults = false;                   // run the current query again
  std::optional<Next> next;                      // a follow-up step instead of finishing
  bool failed = false;                           // nothing happened; `message` says why

  // The launcher closes without a message.
  static ActionOutcome closes();
  // Nothing changes and nothing is shown.
  static ActionOutcome stays();
  // The action did not happen, for the reason given.
  static ActionOutcome failure(std::string message);
  // The message is shown and the launcher closes.
  static ActionOutcome reportsAndCloses(std::string message);
  // A follow-up step, nothing else.
  static ActionOutcome followUp(Next next);

  friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

}  // namespace mivora
