#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/DesktopClipboard.h"
#include "platform/linux/OwnedFd.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// The CLIPBOARD selection read from its owner over a connection of its own, as the ICCCM
// describes: the owner is asked to convert the selection to a target and puts the result in a
// property of our own window, at once or, for large data, piece by piece (INCR). Any thread;
// one conversion runs at a time.
//
// What one conversion may take is bounded, in bytes and in time, so that no owner (one that
// sends without end, or a byte now and then) holds the reader's memory or its thread: past a
// bound the conversion ends, the owner's transfer is closed (the window it writes to goes) and
// what came is given back.
class X11Clipboard final : public DesktopClipboard,
                           public std::enable_shared_from_this<X11Clipboard> {
 public:
  // An owner that sends nothing for this long has stopped answering; the read gives up. Long,
  // as a newer copy ends a read at once: an owner busy with other work, or one paused, still
  // gets through.
  static constexpr std::chrono::seconds kOwnerSilence{30};
  // The most one conversion takes in: copies of a whole log file of 100 MB still come in
  // (taking them in costs about twice their size), while an owner that sends without end
  // stops here, well below the memory of the machines the program runs on.
  static constexpr std::size_t kMaxCopyBytes = std::size_t{128} << 20;
  // The longest one conversion takes, however steadily its owner sends: 128 MB arrive in a few
  // seconds from an owner that sends as fast as it can, and in a minute at 2 MB/s.
  static constexpr std::chrono::seconds kLongestRead{120};

  struct Limits {
    std::size_t maxCopyBytes = kMaxCopyBytes;
    std::chrono::milliseconds ownerSilence = kOwnerSilence;
    std::chrono::milliseconds longestRead = kLongestRead;
  };

  // Null when $DISPLAY is unset or the server cannot be reached. Tests give smaller limits.
  static std::shared_ptr<X11Clipboard> connect();
  static std::shared_ptr<X11Clipboard> connect(Limits limits);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  std::shared_ptr<PasteboardReader> reader() override;

  // What one conversion gave.
  enum class Outcome {
    received,   // the data, whole
    refused,    // the owner cannot convert to the target, or there is no owner
    failed,     // the owner stopped answering, or the connection broke
    tooLarge,   // the owner sends, or says it will send, more than `maxCopyBytes`
    tooSlow,    // the owner was still sending after `longestRead`
    abandoned,  // the caller's stop was requested
  };
  struct Conversion {
    Outcome outcome = Outcome::failed;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;  // bits per item of the data: 8, 16 or 32
    std::string bytes;
  };
  // The selection converted to `target`, read whole. Blocks while the owner sends it, until a
  // limit is reached or `stop` is requested.
  Conversion convert(xcb_atom_t target, std::stop_token stop = {});
  const Limits& limits() const { return limits_; }

  xcb_atom_t atom(const std::string& name) const { return connection_->atom(name); }
  // The atoms' names, asked for together; an atom the server does not know is left out.
  std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms) const;

 private:
  X11Clipboard(std::unique_ptr<XcbConnection> connection, xcb_window_t window, OwnedFd wake,
               Limits limits);

  using Deadline = std::chrono::steady_clock::time_point;
  using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
  // One conversion's ends: the caller's stop, and when it must be over.
  struct Bounds {
    std::stop_token stop;
    Deadline readEnd;
    // How a wait that brought no event ended.
    Outcome whyNothing() const;
  };
  // The next event, or null at the deadline, when the connection broke, or once the
  // conversion's stop is requested.
  Event nextEvent(Deadline deadline, const Bounds& bounds);
  Deadline silenceEnd(const Bounds& bounds) const;
  void discardEvents();
  // The selection's owner, whose window is watched from now on so that a conversion ends as
  // soon as the owner does (an owner that ends sends nothing more): XCB_NONE for no owner,
  // nothing when the server did not answer or the owner has just ended.
  std::optional<xcb_window_t> watchOwner();
  void unwatchOwner();
  bool ownerIsGone(const xcb_generic_event_t& event) const;
  // Waits for the owner's answer to the request for `target`.
  Outcome awaitNotify(xcb_atom_t target, const Bounds& bounds);
  // What reading the property gave: its type and format, or that it holds more than there is
  // room for (nothing is read then, and the property is deleted).
  struct Taken {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    bool tooLarge = false;
  };
  // Appends the property's whole value to `into`, deleting it once read, when it is at most
  // `room` bytes; nothing when it cannot be read.
  std::optional<Taken> takeProperty(std::string& into, std::size_t room);
  // Takes the owner's reply from the property: the data, or the start of an INCR transfer,
  // which is then received.
  void takeReply(Conversion& conversion, const Bounds& bounds);
  // Receives the pieces of an INCR transfer of at least `sizeHint` bytes.
  Outcome receivePieces(std::size_t sizeHint, Conversion& conversion, const Bounds& bounds);
  // Ends a conversion that did not receive the data: closes the transfer and gives back what
  // came of it.
  void giveUp(Conversion& conversion);
  // Ends an owner's transfer that is left unfinished: its pieces go to a window that is gone,
  // and a new window takes the next conversion.
  void closeTransfer();

  const std::unique_ptr<XcbConnection> connection_;
  const OwnedFd wake_;  // readable once a conversion's stop is requested
  const Limits limits_;
  xcb_window_t window_;  // guarded by mutex_
  const xcb_atom_t selection_;
  const xcb_atom_t property_;
  const xcb_atom_t incr_;
  std::mutex mutex_;  // one conversion at a time, on the connection's events and the property
  xcb_window_t owner_ = XCB_NONE;  // guarded by mutex_: the watched owner's window
};

}  // namespace mivora
