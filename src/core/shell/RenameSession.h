#pragma once

#include <optional>
#include <string>

#include "core/model/SearchCandidate.h"
#include "core/shell/ActionOutcome.h"

namespace mivora {

class LauncherViewModel;

// The in-place rename that reuses the search field: while the view model's `isRenaming` is
// on, the query is the new name of `target` and starts no search; finishing puts back the
// query typed before. Main thread only.
class RenameSession {
 public:
  explicit RenameSession(LauncherViewModel& model);
  RenameSession(const RenameSession&) = delete;
  RenameSession& operator=(const RenameSession&) = delete;

  const std::optional<SearchCandidate>& target() const { return target_; }
  const std::string& queryBeforeRename() const { return queryBeforeRename_; }

  // Closes the actions menu, stops the running search and puts the result's name in the
  // search field.
  void begin(const SearchCandidate& candidate);
  // Renames the target to the query, off the main thread (the file's storage may wait); a
  // failure keeps the session so the name can be fixed. A commit while one runs is ignored.
  void commit();
  // Ends the session and puts the earlier query back.
  void finish();
  // Ends the session without renaming and says so in the status line.
  void cancel();

 private:
  // The rename of `target`, committed in session `session`, ended with `outcome`.
  void renamed(int session, const SearchCandidate& target, const ActionOutcome& outcome);

  LauncherViewModel& model_;
  std::optional<SearchCandidate> target_;
  int session_ = 0;          // counts the sessions begun and ended
  bool committing_ = false;  // this session's rename runs off the main thread
  std::string queryBeforeRename_;
};

}  // namespace mivora
