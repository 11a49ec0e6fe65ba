#include "platform/linux/X11Clipboard.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/Pasteboard.h"

namespace mivora {
namespace {

// Each read of the property takes at most this many 32-bit units (4 MiB).
constexpr std::uint32_t kPieceUnits = 1U << 20;
constexpr std::string_view kReportName = "clipboard";
// The property of our window that owners put the converted data in.
constexpr std::string_view kPropertyName = "ORVANTA_SELECTION";

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
  return ReplyPointer<Reply>(reply, &std::free);
}

// The targets plain text is asked in, best first; STRING is Latin-1.
constexpr std::array<std::string_view, 4> kTextTargets = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"};
// Targets that say what the owner can do rather than what the copy is.
constexpr std::array<std::string_view, 7> kProtocolTargets = {
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
    "INSERT_PROPERTY"};
// Targets of text, which a MIME type names as plain text.
constexpr std::array<std::string_view, 5> kPlainTextTargets = {
    "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "COMPOUND_TEXT"};
// The types a reply of text may carry, all in 8-bit items; STRING's is Latin-1, the others'
// UTF-8. Whatever else an owner answers (INTEGER items, 16- or 32-bit data) is no text.
constexpr std::array<std::string_view, 4> kUtf8TextTypes = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"};
constexpr std::uint8_t kTextFormat = 8;
constexpr std::uint8_t kAtomFormat = 32;

bool isAmong(std::string_view name, const auto& names) {
  return std::ranges::find(names, name) != names.end();
}

std::string utf8FromLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char byte : latin1) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      utf8 += byte;
    } else {
      utf8 += static_cast<char>(0xC0 | (value >> 6));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return utf8;
}

std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// The clipboard as one intake reads it: the targets its owner offers, asked for once and kept
// for the plain text.
class X11ClipboardReader final : public PasteboardReader {
 public:
  explicit X11ClipboardReader(std::shared_ptr<X11Clipboard> clipboard)
      : clipboard_(std::move(clipboard)) {}

  std::vector<std::string> types(std::stop_token stop) override {
    std::vector<std::string> types;
    for (std::string& name : clipboard_->atomNames(targets(std::move(stop)))) {
      if (isAmong(name, kProtocolTargets)) continue;
      if (isAmong(name, kPlainTextTargets)) name = Pasteboard::kTextType;
      if (std::ranges::find(types, name) == types.end()) types.push_back(std::move(name));
    }
    return types;
  }

  std::optional<std::string> plainText(std::stop_token stop) override {
    const std::vector<xcb_atom_t>& offered = targets(stop);
    if (ownerIsSilent_) return std::nullopt;
    for (const std::string_view name : kTextTargets) {
      const xcb_atom_t target = clipboard_->atom(std::string(name));
      // An owner that lists no targets is still asked for text.
      if (!offered.empty() && std::ranges::find(offered, target) == offered.end()) continue;
      X11Clipboard::Conversion conversion = clipboard_->convert(target, stop);
      if (conversion.outcome == X11Clipboard::Outcome::refused) continue;
      if (conversion.outcome != X11Clipboard::Outcome::received) {
        tellWhyNot(conversion.outcome);
        return std::nullopt;
      }
      // Not text, whatever the target asked for; the next target may be.
      if (auto text = textOf(std::move(conversion))) return text;
    }
    return std::nullopt;
  }

 private:
  // The reply's text, by the type the owner gave it rather than the target asked for.
  std::optional<std::string> textOf(X11Clipboard::Conversion conversion) const {
    if (conversion.format != kTextFormat) return std::nullopt;
    if (conversion.type == XCB_ATOM_STRING) return utf8FromLatin1(conversion.bytes);
    for (const std::string_view type : kUtf8TextTypes) {
      if (conversion.type == clipboard_->atom(std::string(type))) {
        return std::move(conversion.bytes);
      }
    }
    return std::nullopt;
  }

  // A copy past a limit is the owner's doing, said once per copy; an owner that stopped
  // answering, or a newer copy, needs no word.
  void tellWhyNot(X11Clipboard::Outcome outcome) const {
    const X11Clipboard::Limits& limits = clipboard_->limits();
    if (outcome == X11Clipboard::Outcome::tooLarge) {
      FailureReport::shared().note(
          kReportName, "a copy of more than " + megabytes(limits.maxCopyBytes) +
                           " was not taken in; the clipboard history keeps copies up to that size");
    } else if (outcome == X11Clipboard::Outcome::tooSlow) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(limits.longestRead).count();
      FailureReport::shared().note(kReportName, "a copy still coming in after " +
                                                    std::to_string(seconds) +
                                                    " s was not taken in");
    }
  }

  const std::vector<xcb_atom_t>& targets(std::stop_token stop) {
    if (targets_) return *targets_;
    targets_.emplace();
    X11Clipboard::Conversion conversion =
        clipboard_->convert(clipboard_->atom("TARGETS"), std::move(stop));
    ownerIsSilent_ = conversion.outcome != X11Clipboard::Outcome::received &&
                     conversion.outcome != X11Clipboard::Outcome::refused;
    if (ownerIsSilent_) tellWhyNot(conversion.outcome);
    if (conversion.outcome == X11Clipboard::Outcome::received &&
        conversion.type == XCB_ATOM_ATOM && conversion.format == kAtomFormat) {
      targets_->resize(conversion.bytes.size() / sizeof(xcb_atom_t));
      if (!targets_->empty()) {
        std::memcpy(targets_->data(), conversion.bytes.data(),
                    targets_->size() * sizeof(xcb_atom_t));
      }
    }
    return *targets_;
  }

  const std::shared_ptr<X11Clipboard> clipboard_;
  std::optional<std::vector<xcb_atom_t>> targets_;
  // It did not answer the question for its targets (or sent too much, or the read was stopped):
  // its text is not asked for.
  bool ownerIsSilent_ = false;
};

// A window of our own, never shown, that receives the converted data in its property.
xcb_window_t makeWindow(XcbConnection& connection) {
  xcb_connection_t* raw = connection.get();
  const xcb_window_t window = xcb_generate_id(raw);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(raw, /*depth=*/0, window, connection.root(), /*x=*/-1, /*y=*/-1,
                    /*width=*/1, /*height=*/1, /*border_width=*/0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &events);
  xcb_flush(raw);
  return window;
}

}  // namespace

std::shared_ptr<X11Clipboard> X11Clipboard::connect() { return connect(Limits{}); }

std::shared_ptr<X11Clipboard> X11Clipboard::connect(Limits limits) {
  auto connection = XcbConnection::open();
  if (!connection) return nullptr;
  OwnedFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return nullptr;
  const xcb_window_t window = makeWindow(*connection);
  if (connection->isBroken()) return nullptr;
  return std::shared_ptr<X11Clipboard>(
      new X11Clipboard(std::move(connection), window, std::move(wake), limits));
}

X11Clipboard::X11Clipboard(std::unique_ptr<XcbConnection> connection, xcb_window_t window,
                           OwnedFd wake, Limits limits)
    : connection_(std::move(connection)),
      wake_(std::move(wake)),
      limits_(limits),
      window_(window),
      selection_(connection_->atom("CLIPBOARD")),
      property_(connection_->atom(std::string(kPropertyName))),
      incr_(connection_->atom("INCR")) {}

X11Clipboard::~X11Clipboard() {
  xcb_destroy_window(connection_->get(), window_);
  xcb_flush(connection_->get());
}

std::shared_ptr<PasteboardReader> X11Clipboard::reader() {
  return std::make_shared<X11ClipboardReader>(shared_from_this());
}

std::vector<std::string> X11Clipboard::atomNames(const std::vector<xcb_atom_t>& atoms) const {
  xcb_connection_t* connection = connection_->get();
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  cookies.reserve(atoms.size());
  for (const xcb_atom_t atom : atoms) cookies.push_back(xcb_get_atom_name(connection, atom));
  std::vector<std::string> names;
  for (const auto cookie : cookies) {
    const auto reply = owned(xcb_get_atom_name_reply(connection, cookie, nullptr));
    if (!reply) continue;
    names.emplace_back(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }
  return names;
}

X11Clipboard::Conversion X11Clipboard::convert(xcb_atom_t target, std::stop_token stop) {
  std::lock_guard lock(mutex_);
  Conversion conversion;
  if (connection_->isBroken() || target == XCB_ATOM_NONE) return conversion;
  xcb_connection_t* connection = connection_->get();
  discardEvents();
  eventfd_t pending = 0;
  eventfd_read(wake_.get(), &pending);  // left by an earlier conversion's stop
  const Bounds bounds{.stop = stop,
                      .readEnd = std::chrono::steady_clock::now() + limits_.longestRead};
  const std::stop_callback wakeOnStop(stop, [this] { eventfd_write(wake_.get(), 1); });
  const std::optional<xcb_window_t> owner = watchOwner();
  if (!owner) return conversion;
  if (*owner == XCB_NONE) {
    conversion.outcome = Outcome::refused;
    return conversion;
  }
  owner_ = *owner;
  xcb_delete_property(connection, window_, property_);
  xcb_convert_selection(connection, window_, selection_, target, property_, XCB_CURRENT_TIME);
  xcb_flush(connection);
  conversion.outcome = awaitNotify(target, bounds);
  if (conversion.outcome == Outcome::received) takeReply(conversion, bounds);
  unwatchOwner();
  if (conversion.outcome != Outcome::received && conversion.outcome != Outcome::refused) {
    giveUp(conversion);
  }
  return conversion;
}

void X11Clipboard::giveUp(Conversion& conversion) {
  // The owner may still be sending, or answer late: not to the window of the next conversion.
  closeTransfer();
  conversion.bytes = {};
  // What an owner sent past a limit, or before a newer copy, came in pieces of a few hundred
  // kilobytes, which the allocator keeps for later otherwise.
  if (conversion.outcome != Outcome::failed) malloc_trim(0);
}

void X11Clipboard::takeReply(Conversion& conversion, const Bounds& bounds) {
  const auto taken = takeProperty(conversion.bytes, limits_.maxCopyBytes);
  if (!taken) {
    conversion.outcome = Outcome::failed;
  } else if (taken->tooLarge) {
    conversion.outcome = Outcome::tooLarge;
  } else if (taken->type == incr_) {
    // The value is the size's lower bound; taking it started the transfer.
    std::uint32_t sizeHint = 0;
    if (conversion.bytes.size() >= sizeof(sizeHint)) {
      std::memcpy(&sizeHint, conversion.bytes.data(), sizeof(sizeHint));
    }
    conversion.bytes.clear();
    conversion.outcome = receivePieces(sizeHint, conversion, bounds);
  } else {
    conversion.type = taken->type;
    conversion.format = taken->format;
  }
}

std::optional<xcb_window_t> X11Clipboard::watchOwner() {
  xcb_connection_t* connection = connection_->get();
  const auto reply = owned(xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection_), nullptr));
  if (!reply) return std::nullopt;
  if (reply->owner == XCB_NONE) return XCB_NONE;
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  const auto error = owned(xcb_request_check(
      connection, xcb_change_window_attributes_checked(connection, reply->owner,
                                                       XCB_CW_EVENT_MASK, &events)));
  // The owner's window is gone already: it ended as it was asked.
  if (error) return std::nullopt;
  return reply->owner;
}

void X11Clipboard::unwatchOwner() {
  const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  // Only this connection's interest in the window is dropped; a window gone meanwhile gives an
  // error event, which the next conversion discards.
  xcb_change_window_attributes(connection_->get(), owner_, XCB_CW_EVENT_MASK, &none);
  xcb_flush(connection_->get());
  owner_ = XCB_NONE;
}

bool X11Clipboard::ownerIsGone(const xcb_generic_event_t& event) const {
  if ((event.response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
  return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == owner_;
}

X11Clipboard::Outcome X11Clipboard::Bounds::whyNothing() const {
  if (stop.stop_requested()) return Outcome::abandoned;
  if (std::chrono::steady_clock::now() >= readEnd) return Outcome::tooSlow;
  return Outcome::failed;
}

X11Clipboard::Deadline X11Clipboard::silenceEnd(const Bounds& bounds) const {
  return std::min(std::chrono::steady_clock::now() + limits_.ownerSilence, bounds.readEnd);
}

X11Clipboard::Outcome X11Clipboard::awaitNotify(xcb_atom_t target, const Bounds& bounds) {
  const Deadline deadline = silenceEnd(bounds);
  while (const Event event = nextEvent(deadline, bounds)) {
    if (ownerIsGone(*event)) return Outcome::failed;
    if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
    if (notify->requestor != window_ || notify->selection != selection_ ||
        notify->target != target) {
      continue;
    }
    return notify->property == XCB_ATOM_NONE ? Outcome::refused : Outcome::received;
  }
  return bounds.whyNothing();
}

X11Clipboard::Outcome X11Clipboard::receivePieces(std::size_t sizeHint, Conversion& conversion,
                                                  const Bounds& bounds) {
  // The size announced is a lower bound: past the limit, nothing is worth receiving.
  if (sizeHint > limits_.maxCopyBytes) return Outcome::tooLarge;
  // What the owner announced is set aside at once and received in place; pieces past it (from
  // an owner that announced less) are kept apart and joined at the end, so that the data never
  // lies twice in memory before it is known to be within the limit.
  conversion.bytes.reserve(sizeHint);
  std::vector<std::string> beyondHint;
  std::size_t received = 0;
  Deadline deadline = silenceEnd(bounds);
  while (const Event event = nextEvent(deadline, bounds)) {
    if (ownerIsGone(*event)) return Outcome::failed;
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
    if (notify->window != window_ || notify->atom != property_ ||
        notify->state != XCB_PROPERTY_NEW_VALUE) {
      continue;
    }
    std::string piece;
    const auto taken = takeProperty(piece, limits_.maxCopyBytes - received);
    if (!taken) return Outcome::failed;
    if (taken->tooLarge) return Outcome::tooLarge;
    // An empty piece ends the transfer; its type is the data's.
    if (piece.empty()) {
      conversion.type = taken->type;
      if (!beyondHint.empty()) {
        conversion.bytes.reserve(received);
        for (const std::string& later : beyondHint) conversion.bytes += later;
      }
      return Outcome::received;
    }
    conversion.format = taken->format;
    received += piece.size();
    if (beyondHint.empty() && received <= conversion.bytes.capacity()) {
      conversion.bytes += piece;
    } else {
      beyondHint.push_back(std::move(piece));
    }
    deadline = silenceEnd(bounds);
  }
  return bounds.whyNothing();
}

void X11Clipboard::closeTransfer() {
  xcb_destroy_window(connection_->get(), window_);
  window_ = makeWindow(*connection_);
}

std::optional<X11Clipboard::Taken> X11Clipboard::takeProperty(std::string& into,
                                                              std::size_t room) {
  xcb_connection_t* connection = connection_->get();
  std::size_t offset = 0;  // bytes of the value read so far
  for (;;) {
    // Deleted by the server once the last of its value is read.
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, /*_delete=*/1, window_, property_,
                         XCB_GET_PROPERTY_TYPE_ANY,
                         /*long_offset=*/static_cast<std::uint32_t>(offset / 4), kPieceUnits),
        nullptr));
    if (!reply) return std::nullopt;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (offset == 0) {
      // The first read tells the value's whole size.
      const std::size_t size = length + reply->bytes_after;
      if (size > room) {
        xcb_delete_property(connection, window_, property_);
        xcb_flush(connection);
        return Taken{.type = reply->type, .format = reply->format, .tooLarge = true};
      }
      into.reserve(into.size() + size);
    }
    into.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    offset += length;
    if (reply->bytes_after == 0 || length == 0) {
      return Taken{.type = reply->type, .format = reply->format};
    }
  }
}

X11Clipboard::Event X11Clipboard::nextEvent(Deadline deadline, const Bounds& bounds) {
  xcb_connection_t* connection = connection_->get();
  for (;;) {
    if (bounds.stop.stop_requested()) return Event(nullptr, &std::free);
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      return Event(event, &std::free);
    }
    if (xcb_connection_has_error(connection)) return Event(nullptr, &std::free);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Event(nullptr, &std::free);
    std::array<pollfd, 2> readable{{
        {.fd = xcb_get_file_descriptor(connection), .events = POLLIN, .revents = 0},
        {.fd = wake_.get(), .events = POLLIN, .revents = 0},
    }};
    poll(readable.data(), readable.size(), static_cast<int>(left.count()));
  }
}

void X11Clipboard::discardEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) std::free(event);
}

}  // namespace mivora
