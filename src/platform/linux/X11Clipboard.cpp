#include "platform/linux/X11Clipboard.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Pasteboard.h"

namespace mivora {
namespace {

// Each read of the property takes at most this many 32-bit units (4 MiB).
constexpr std::uint32_t kPieceUnits = 1U << 20;
// An INCR transfer announces a lower bound of its size; storage for at most this much is set
// aside from it at once, so an owner announcing gigabytes gets no more before it sends them.
constexpr std::size_t kMaxReservedBytes = 256U << 20;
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

// The clipboard as one intake reads it: the targets its owner offers, asked for once and kept
// for the plain text.
class X11ClipboardReader final : public PasteboardReader {
 public:
  explicit X11ClipboardReader(std::shared_ptr<X11Clipboard> clipboard)
      : clipboard_(std::move(clipboard)) {}

  std::vector<std::string> types() override {
    std::vector<std::string> types;
    for (std::string& name : clipboard_->atomNames(targets())) {
      if (isAmong(name, kProtocolTargets)) continue;
      if (isAmong(name, kPlainTextTargets)) name = Pasteboard::kTextType;
      if (std::ranges::find(types, name) == types.end()) types.push_back(std::move(name));
    }
    return types;
  }

  std::optional<std::string> plainText() override {
    const std::vector<xcb_atom_t>& offered = targets();
    if (ownerIsSilent_) return std::nullopt;
    for (const std::string_view name : kTextTargets) {
      const xcb_atom_t target = clipboard_->atom(std::string(name));
      // An owner that lists no targets is still asked for text.
      if (!offered.empty() && std::ranges::find(offered, target) == offered.end()) continue;
      X11Clipboard::Conversion conversion = clipboard_->convert(target);
      if (conversion.outcome == X11Clipboard::Outcome::failed) return std::nullopt;
      if (conversion.outcome == X11Clipboard::Outcome::refused) continue;
      if (name == "STRING") return utf8FromLatin1(conversion.bytes);
      return std::move(conversion.bytes);
    }
    return std::nullopt;
  }

 private:
  const std::vector<xcb_atom_t>& targets() {
    if (targets_) return *targets_;
    targets_.emplace();
    X11Clipboard::Conversion conversion = clipboard_->convert(clipboard_->atom("TARGETS"));
    ownerIsSilent_ = conversion.outcome == X11Clipboard::Outcome::failed;
    if (conversion.outcome == X11Clipboard::Outcome::received &&
        conversion.type == XCB_ATOM_ATOM) {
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
  bool ownerIsSilent_ = false;  // it did not answer the question for its targets
};

}  // namespace

std::shared_ptr<X11Clipboard> X11Clipboard::connect() {
  auto connection = XcbConnection::open();
  if (!connection) return nullptr;
  xcb_connection_t* raw = connection->get();
  const xcb_window_t window = xcb_generate_id(raw);
  // A window of our own, never shown, that receives the converted data in its property.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(raw, /*depth=*/0, window, connection->root(), /*x=*/-1, /*y=*/-1,
                    /*width=*/1, /*height=*/1, /*border_width=*/0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &events);
  xcb_flush(raw);
  if (connection->isBroken()) return nullptr;
  return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(connection), window));
}

X11Clipboard::X11Clipboard(std::unique_ptr<XcbConnection> connection, xcb_window_t window)
    : connection_(std::move(connection)),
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

X11Clipboard::Conversion X11Clipboard::convert(xcb_atom_t target) {
  std::lock_guard lock(mutex_);
  Conversion conversion;
  if (connection_->isBroken() || target == XCB_ATOM_NONE) return conversion;
  xcb_connection_t* connection = connection_->get();
  discardEvents();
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
  conversion.outcome = awaitNotify(target);
  if (conversion.outcome != Outcome::received) {
    unwatchOwner();
    return conversion;
  }

  const auto type = takeProperty(conversion.bytes);
  if (!type) {
    conversion.outcome = Outcome::failed;
  } else if (*type == incr_) {
    // The value is the size's lower bound; taking it started the transfer.
    std::uint32_t sizeHint = 0;
    if (conversion.bytes.size() >= sizeof(sizeHint)) {
      std::memcpy(&sizeHint, conversion.bytes.data(), sizeof(sizeHint));
    }
    conversion.bytes.clear();
    conversion.outcome = receivePieces(sizeHint, conversion);
  } else {
    conversion.type = *type;
  }
  unwatchOwner();
  if (conversion.outcome != Outcome::received) conversion.bytes = {};
  return conversion;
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

X11Clipboard::Outcome X11Clipboard::awaitNotify(xcb_atom_t target) {
  const Deadline deadline = std::chrono::steady_clock::now() + kOwnerSilence;
  while (const Event event = nextEvent(deadline)) {
    if (ownerIsGone(*event)) return Outcome::failed;
    if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
    if (notify->requestor != window_ || notify->selection != selection_ ||
        notify->target != target) {
      continue;
    }
    return notify->property == XCB_ATOM_NONE ? Outcome::refused : Outcome::received;
  }
  return Outcome::failed;
}

X11Clipboard::Outcome X11Clipboard::receivePieces(std::size_t sizeHint, Conversion& conversion) {
  conversion.bytes.reserve(std::min(sizeHint, kMaxReservedBytes));
  Deadline deadline = std::chrono::steady_clock::now() + kOwnerSilence;
  while (const Event event = nextEvent(deadline)) {
    if (ownerIsGone(*event)) return Outcome::failed;
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
    if (notify->window != window_ || notify->atom != property_ ||
        notify->state != XCB_PROPERTY_NEW_VALUE) {
      continue;
    }
    const std::size_t before = conversion.bytes.size();
    const auto type = takeProperty(conversion.bytes);
    if (!type) return Outcome::failed;
    // An empty piece ends the transfer; its type is the data's.
    if (conversion.bytes.size() == before) {
      conversion.type = *type;
      return Outcome::received;
    }
    deadline = std::chrono::steady_clock::now() + kOwnerSilence;
  }
  return Outcome::failed;
}

std::optional<xcb_atom_t> X11Clipboard::takeProperty(std::string& into) {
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
    // A value read at once has its whole size told with its first piece.
    if (into.empty()) into.reserve(length + reply->bytes_after);
    into.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    offset += length;
    if (reply->bytes_after == 0 || length == 0) return reply->type;
  }
}

X11Clipboard::Event X11Clipboard::nextEvent(Deadline deadline) {
  xcb_connection_t* connection = connection_->get();
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      return Event(event, &std::free);
    }
    if (xcb_connection_has_error(connection)) return Event(nullptr, &std::free);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Event(nullptr, &std::free);
    pollfd readable{.fd = xcb_get_file_descriptor(connection), .events = POLLIN, .revents = 0};
    poll(&readable, 1, static_cast<int>(left.count()));
  }
}

void X11Clipboard::discardEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) std::free(event);
}

}  // namespace mivora
