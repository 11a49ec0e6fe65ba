#pragma once

#include <cstddef>
#include <string>

namespace mivora {

// What of a message the walk for its parts hands the MIME library, which builds an object for
// every header field, address, parameter and part it meets: the message with its header blocks
// (the message's own, each part's, each attached message's) held to a few kilobytes, and cut
// after a bounded number of parts, so one message costs bounded memory and time whatever its
// sender wrote. The structure of the parts up to the cut, their names and their content stay
// as they are, and so do their numbers: a message is bounded the same way every time. Pure;
// any thread.
class BoundedMimeBytes {
 public:
  // One header field kept (a longer one is cut): a file name of 255 characters written with
  // RFC 2231's percent escapes takes about 2.5 KB.
  static constexpr std::size_t kMaxFieldBytes = 8 * 1024;
  // Fields other than Content-* and MIME-Version, over the whole message: the walk needs none
  // of them (addresses, subjects, trace fields); past this they are left out.
  static constexpr std::size_t kMaxOtherHeaderBytes = 64 * 1024;
  // Content-* and MIME-Version fields of one header block: the first of each name, up to this
  // many names (a part has four or five).
  static constexpr std::size_t kMaxMimeFieldsPerBlock = 12;
  // Content-* and MIME-Version fields over the whole message (a part's take a few hundred
  // bytes); past this the message is cut before the block.
  static constexpr std::size_t kMaxMimeHeaderBytes = 512 * 1024;
  // Parts (and attached messages) whose header blocks are walked; the message is cut before
  // the next. Mail programs send a few, a folder's worth at most some dozens.
  static constexpr std::size_t kMaxParts = 512;
  // Multiparts open at once (mail programs nest three or four).
  static constexpr std::size_t kMaxNesting = 32;

  struct Outcome {
    std::size_t parts = 0;  // header blocks walked after the message's own
    // Why later parts were left out ("more than 512 parts"); empty when nothing was.
    std::string cut;
  };

  // Rewrites the message (RFC 5322 bytes, headers first) in place; it only shrinks.
  static Outcome bound(std::string& message);
};

}  // namespace mivora
