#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/model/EnumText.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"

namespace mivora {

// One change the launcher made to a file on the user's behalf, kept so it can be undone.
struct MoveRecord {
  enum class Kind { trash, move, rename };

  Kind kind = Kind::move;
  Url origin;   // where the item was before the change
  Url current;  // where it is after the change; `origin` when nothing moved
  Date date;    // when the change was made
  // A move across file systems that left at `origin` what was added to the item or changed in
  // it while it was copied: the rest is at `current`.
  bool partial = false;

  // The last path component of `origin`.
  std::string itemName() const;
  // The title of the undo entry: "Put Back “a.pdf”", "Move “a.pdf” Back",
  // "Undo Rename (“New.txt” → “old.txt”)".
  std::string undoTitle() const;

  friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

template <>
struct EnumNames<MoveRecord::Kind> {
  static constexpr std::array<std::string_view, 3> names = {"trash", "move", "rename"};
};

}  // namespace mivora
