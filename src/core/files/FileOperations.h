#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/files/FileOperationError.h"
#include "core/files/MoveRecord.h"
#include "core/model/Url.h"

namespace mivora {

class Clock;
class FileMover;
class Trash;

// Trashing, moving and renaming the user's files, and undoing each. No operation ever
// replaces an existing item: a taken name is refused or avoided. All work happens on the
// caller's thread through the given FileMover and Trash; every failure is thrown as a
// FileOperationError and leaves the item where it was.
class FileOperations {
 public:
  // What the operations work through; every member is required.
  struct Services {
    std::shared_ptr<FileMover> files;
    std::shared_ptr<Trash> trash;
    std::shared_ptr<const Clock> clock;  // dates each record
  };

  explicit FileOperations(Services services);

  // Moves the item to the Trash of its file system.
  MoveRecord trash(const Url& item) const;
  // Gives the item a new name (trimmed of white space) in its folder. A name that differs only
  // in letter case is changed through a temporary name, so it works where case is ignored.
  MoveRecord rename(const Url& item, std::string_view newName) const;
  // Moves the item into the folder under its name, or the next free one ("report 2.pdf"),
  // copying across file systems. Moving into the folder it is in already changes nothing.
  // What was added to the item or changed in it while it was copied stays where it was: the
  // record is then `partial`.
  MoveRecord move(const Url& item, const Url& folder) const;
  // What the user is told of a `partial` move.
  static std::string partlyMovedMessage(const MoveRecord& record);
  // The URL itself when nothing is there, else the first free "base N.ext" for N = 2, 3, ….
  Url uniqueUrl(const Url& url) const;
  // Puts the item back at its origin, or beside it under the next free name when something
  // took the name meanwhile, and returns where it now is.
  Url undo(const MoveRecord& record) const;

 private:
  MoveRecord recordOf(MoveRecord::Kind kind, const Url& origin, const Url& current) const;

  Services services_;
};

}  // namespace mivora
