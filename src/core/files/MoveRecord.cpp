#include "core/files/MoveRecord.h"

namespace mivora {

std::string MoveRecord::itemName() const { return origin.lastPathComponent(); }

std::string MoveRecord::undoTitle() const {
  switch (kind) {
    case Kind::trash:
      return "Put Back “" + origin.lastPathComponent() + "”";
    case Kind::move:
      return "Move “" + current.lastPathComponent() + "” Back";
    case Kind::rename:
      return "Undo Rename (“" + current.lastPathComponent() + "” → “" + origin.lastPathComponent() +
             "”)";
  }
  return {};
}

}  // namespace mivora
