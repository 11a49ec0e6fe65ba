// selection-owner <behaviour> [<milliseconds or bytes>]
//   Takes the desktop's clipboard (CLIPBOARD) and answers requests for its text (UTF8_STRING)
//   as a misbehaving application does, straight over XCB:
//     endless <bytes>    announces a transfer in pieces (INCR) and sends pieces of that many
//                        bytes of text without end
//     trickle <ms>       announces a transfer in pieces and sends one byte of text every
//                        <ms> milliseconds, without end
//     integer32          answers with INTEGER items of 32 bits
//     utf8-16            answers UTF8_STRING, but in items of 16 bits
//   It lists TARGETS and UTF8_STRING as its targets and refuses any other. Prints "offered"
//   once the clipboard is its own, "asked" at the first request for the text, "dropped" when a
//   transfer's requestor window goes (the transfer ends then), and ends once another owner has
//   taken the clipboard and no transfer of its own is left: like the applications it stands
//   for, it goes on sending what it started.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Behaviour { endless, trickle, integer32, utf8In16 };

struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property;
  bool started = false;  // the INCR value was taken, pieces follow
  std::optional<Clock::time_point> nextPieceAt;
};

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

class Owner {
 public:
  Owner(xcb_connection_t* connection, xcb_window_t window, Behaviour behaviour, long amount)
      : connection_(connection),
        window_(window),
        behaviour_(behaviour),
        amount_(amount),
        clipboard_(intern(connection, "CLIPBOARD")),
        targets_(intern(connection, "TARGETS")),
        utf8_(intern(connection, "UTF8_STRING")),
        incr_(intern(connection, "INCR")) {}

  bool take() {
    xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
    const bool owned = reply != nullptr && reply->owner == window_;
    std::free(reply);
    return owned;
  }

  // Until the clipboard is taken from us with no transfer left, or the connection breaks.
  void serve() {
    for (;;) {
      xcb_flush(connection_);
      sendDuePieces();
      xcb_flush(connection_);
      pollfd readable{.fd = xcb_get_file_descriptor(connection_), .events = POLLIN, .revents = 0};
      if (xcb_connection_has_error(connection_) != 0) return;
      if (!pendingEvent()) poll(&readable, 1, waitMs());
      while (xcb_generic_event_t* event = nextEvent()) {
        const bool goOn = handle(*event);
        std::free(event);
        if (!goOn) return;
      }
    }
  }

 private:
  bool pendingEvent() {
    if (held_ == nullptr) held_ = xcb_poll_for_event(connection_);
    return held_ != nullptr;
  }
  xcb_generic_event_t* nextEvent() {
    if (held_ != nullptr) {
      xcb_generic_event_t* event = held_;
      held_ = nullptr;
      return event;
    }
    return xcb_poll_for_event(connection_);
  }

  int waitMs() const {
    int wait = 1000;
    const auto now = Clock::now();
    for (const Transfer& transfer : transfers_) {
      if (!transfer.nextPieceAt) continue;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*transfer.nextPieceAt - now).count();
      wait = std::min<int>(wait, static_cast<int>(std::max<long>(left, 0)));
    }
    return wait;
  }

  bool handle(const xcb_generic_event_t& event) {
    switch (event.response_type & ~0x80) {
      case XCB_SELECTION_REQUEST:
        answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        return true;
      case XCB_SELECTION_CLEAR:
        cleared_ = true;
        return !transfers_.empty();
      case XCB_PROPERTY_NOTIFY:
        pieceTaken(reinterpret_cast<const xcb_property_notify_event_t&>(event));
        return true;
      case XCB_DESTROY_NOTIFY:
        drop(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        return !cleared_ || !transfers_.empty();
      case 0:  // an error: a requestor's window gone while we wrote to it
        drop(reinterpret_cast<const xcb_generic_error_t&>(event).resource_id);
        return !cleared_ || !transfers_.empty();
      default:
        return true;
    }
  }

  void answer(const xcb_selection_request_event_t& request) {
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property
                                                                   : request.target;
    bool answered = true;
    if (request.target == targets_) {
      const xcb_atom_t offered[] = {targets_, utf8_};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, 2, offered);
    } else if (request.target == utf8_) {
      if (!asked_) say("asked");
      asked_ = true;
      sendText(request.requestor, property);
    } else {
      answered = false;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
  }

  void sendText(xcb_window_t requestor, xcb_atom_t property) {
    if (behaviour_ == Behaviour::integer32) {
      const std::uint32_t items[] = {0, 0, 0, 0, 0, 0};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                          XCB_ATOM_INTEGER, 32, 6, items);
      return;
    }
    if (behaviour_ == Behaviour::utf8In16) {
      const std::uint16_t items[] = {0, 0, 0, 0, 0, 0};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, utf8_, 16,
                          6, items);
      return;
    }
    // The requestor deletes the property to ask for each piece.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
    const std::uint32_t sizeHint = behaviour_ == Behaviour::endless ? amount_ : 1;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1,
                        &sizeHint);
    transfers_.push_back({.requestor = requestor, .property = property});
  }

  void pieceTaken(const xcb_property_notify_event_t& notify) {
    if (notify.state != XCB_PROPERTY_DELETE) return;
    for (Transfer& transfer : transfers_) {
      if (transfer.requestor != notify.window || transfer.property != notify.atom) continue;
      const auto delay = behaviour_ == Behaviour::trickle && transfer.started
                             ? std::chrono::milliseconds(amount_)
                             : std::chrono::milliseconds(0);
      transfer.started = true;
      transfer.nextPieceAt = Clock::now() + delay;
    }
  }

  void sendDuePieces() {
    const auto now = Clock::now();
    for (Transfer& transfer : transfers_) {
      if (!transfer.nextPieceAt || *transfer.nextPieceAt > now) continue;
      transfer.nextPieceAt.reset();
      const std::string& piece = behaviour_ == Behaviour::endless ? endlessPiece() : oneByte_;
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor,
                          transfer.property, utf8_, 8, static_cast<std::uint32_t>(piece.size()),
                          piece.data());
    }
  }

  const std::string& endlessPiece() {
    if (piece_.empty()) {
      const std::string line = "an owner that keeps sending the same line of text\n";
      while (piece_.size() + line.size() <= static_cast<std::size_t>(amount_)) piece_ += line;
      piece_.resize(static_cast<std::size_t>(amount_), '.');
    }
    return piece_;
  }

  void drop(xcb_window_t requestor) {
    if (std::erase_if(transfers_, [requestor](const Transfer& transfer) {
          return transfer.requestor == requestor;
        }) > 0) {
      say("dropped");
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t window_;
  Behaviour behaviour_;
  long amount_;
  xcb_atom_t clipboard_;
  xcb_atom_t targets_;
  xcb_atom_t utf8_;
  xcb_atom_t incr_;
  bool asked_ = false;
  bool cleared_ = false;  // another owner has taken the clipboard
  std::vector<Transfer> transfers_;
  std::string piece_;
  const std::string oneByte_ = "x";
  xcb_generic_event_t* held_ = nullptr;
};

std::optional<Behaviour> behaviourNamed(std::string_view name) {
  if (name == "endless") return Behaviour::endless;
  if (name == "trickle") return Behaviour::trickle;
  if (name == "integer32") return Behaviour::integer32;
  if (name == "utf8-16") return Behaviour::utf8In16;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const auto behaviour = argc >= 2 ? behaviourNamed(argv[1]) : std::nullopt;
  const bool needsAmount = behaviour == Behaviour::endless || behaviour == Behaviour::trickle;
  const long amount = needsAmount && argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (!behaviour || (needsAmount && amount <= 0)) {
    std::fputs("usage: selection-owner endless <bytes> | trickle <ms> | integer32 | utf8-16\n",
               stderr);
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fputs("selection-owner: no display\n", stderr);
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  Owner owner(connection, window, *behaviour, amount);
  if (!owner.take()) {
    std::fputs("selection-owner: the clipboard could not be taken\n", stderr);
    return 1;
  }
  say("offered");
  owner.serve();
  xcb_disconnect(connection);
  return 0;
}
