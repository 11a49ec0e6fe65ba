#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace mivora {

// What the pasteboard holds, read by one thread other than the main one, so that a copy of
// many megabytes never holds the main thread while it comes in. A reader is made on the main
// thread (`Pasteboard::reader`) and read once, by one thread, at its own pace: it may wait for
// the application that owns the copy. A read whose `stop` is requested ends soon after, as if
// the owner had not answered: a newer copy has made this one moot.
class PasteboardReader {
 public:
  virtual ~PasteboardReader() = default;

  // The reading thread. The MIME types the copy is offered in (and the markers beside it, such
  // as a password manager's); empty when the pasteboard holds nothing or its owner does not
  // answer.
  virtual std::vector<std::string> types(std::stop_token stop) = 0;

  // The reading thread. The copy's plain text, only that representation, as the bytes the
  // owner sent (meant as UTF-8, not yet checked); absent when it offers no plain text, does
  // not send it, or sends more than a reader takes in.
  virtual std::optional<std::string> plainText(std::stop_token stop) = 0;
};

}  // namespace mivora
