#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopClipboard.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// The CLIPBOARD selection read from its owner over a connection of its own, as the ICCCM
// describes: the owner is asked to convert the selection to a target and puts the result in a
// property of our own window, at once or, for large data, piece by piece (INCR). Any thread;
// one conversion runs at a time.
class X11Clipboard final : public DesktopClipboard,
                           public std::enable_shared_from_this<X11Clipboard> {
 public:
  // An owner that sends nothing for this long has stopped answering; the read gives up. Long,
  // as nothing waits for the read but the next copy: an owner busy with other work, or one
  // paused, still gets through.
  static constexpr std::chrono::seconds kOwnerSilence{30};

  // Null when $DISPLAY is unset or the server cannot be reached.
  static std::shared_ptr<X11Clipboard> connect();
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  std::shared_ptr<PasteboardReader> reader() override;

  // What one conversion gave.
  enum class Outcome {
    received,  // the data, whole
    refused,   // the owner cannot convert to the target, or there is no owner
    failed,    // the owner stopped answering, or the connection broke
  };
  struct Conversion {
    Outcome outcome = Outcome::failed;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
  };
  // The selection converted to `target`, read whole. Blocks while the owner sends it.
  Conversion convert(xcb_atom_t target);

  xcb_atom_t atom(const std::string& name) const { return connection_->atom(name); }
  // The atoms' names, asked for together; an atom the server does not know is left out.
  std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms) const;

 private:
  X11Clipboard(std::unique_ptr<XcbConnection> connection, xcb_window_t window);

  using Deadline = std::chrono::steady_clock::time_point;
  using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
  // The next event, or null at the deadline or when the connection broke.
  Event nextEvent(Deadline deadline);
  void discardEvents();
  // The selection's owner, whose window is watched from now on so that a conversion ends as
  // soon as the owner does (an owner that ends sends nothing more): XCB_NONE for no owner,
  // nothing when the server did not answer or the owner has just ended.
  std::optional<xcb_window_t> watchOwner();
  void unwatchOwner();
  bool ownerIsGone(const xcb_generic_event_t& event) const;
  // Waits for the owner's answer to the request for `target`.
  Outcome awaitNotify(xcb_atom_t target);
  // Appends the property's whole value to `into`, deleting it once read; its type, or nothing
  // when it cannot be read.
  std::optional<xcb_atom_t> takeProperty(std::string& into);
  // Receives the pieces of an INCR transfer of about `sizeHint` bytes.
  Outcome receivePieces(std::size_t sizeHint, Conversion& conversion);

  const std::unique_ptr<XcbConnection> connection_;
  const xcb_window_t window_;
  const xcb_atom_t selection_;
  const xcb_atom_t property_;
  const xcb_atom_t incr_;
  std::mutex mutex_;  // one conversion at a time, on the connection's events and the property
  xcb_window_t owner_ = XCB_NONE;  // guarded by mutex_: the watched owner's window
};

}  // namespace mivora
