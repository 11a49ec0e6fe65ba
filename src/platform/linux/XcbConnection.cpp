#include "platform/linux/XcbConnection.h"

#include <cstdlib>
#include <cstring>

namespace mivora {
namespace {

// Longest property read, in 32-bit units (4 MiB): more than any window list or title.
constexpr std::uint32_t kMaxPropertyLength = 1U << 20;

template <typename Reply>
using ReplyOwner = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyOwner<Reply> own(Reply* reply) {
  return ReplyOwner<Reply>(reply, &std::free);
}

}  // namespace

std::unique_ptr<XcbConnection> XcbConnection::open() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) {
    xcb_screen_next(&screens);
  }
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screens.data->root));
}

XcbConnection::~XcbConnection() { xcb_disconnect(connection_); }

bool XcbConnection::isBroken() const { return xcb_connection_has_error(connection_) != 0; }

xcb_atom_t XcbConnection::atom(const std::string& name) const {
  {
    std::lock_guard lock(atomsMutex_);
    if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
  }
  const auto reply = own(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, /*only_if_exists=*/0, name.size(), name.c_str()),
      nullptr));
  if (!reply) return XCB_ATOM_NONE;
  std::lock_guard lock(atomsMutex_);
  atoms_[name] = reply->atom;
  return reply->atom;
}

std::optional<XcbConnection::Property> XcbConnection::property(xcb_window_t window,
                                                               xcb_atom_t name) const {
  if (name == XCB_ATOM_NONE) return std::nullopt;
  const auto reply = own(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, /*_delete=*/0, window, name, XCB_GET_PROPERTY_TYPE_ANY,
                       /*long_offset=*/0, kMaxPropertyLength),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return Property{reply->type,
                  std::string(bytes, static_cast<std::size_t>(
                                         xcb_get_property_value_length(reply.get())))};
}

std::vector<xcb_window_t> XcbConnection::windows(xcb_window_t window,
                                                 const std::string& name) const {
  const auto value = property(window, atom(name));
  if (!value || value->type != XCB_ATOM_WINDOW) return {};
  std::vector<xcb_window_t> ids(value->bytes.size() / sizeof(xcb_window_t));
  // An empty list (no client windows yet) has no storage to copy into.
  if (!ids.empty()) {
    std::memcpy(ids.data(), value->bytes.data(), ids.size() * sizeof(xcb_window_t));
  }
  return ids;
}

void XcbConnection::sendToWindowManager(xcb_window_t window, const std::string& type,
                                        const std::vector<std::uint32_t>& data) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom(type);
  for (std::size_t at = 0; at < data.size() && at < 5; ++at) message.data.data32[at] = data[at];
  xcb_send_event(connection_, /*propagate=*/0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

}  // namespace mivora
