#include "platform/linux/X11ScreenCapture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace mivora {
namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
  return ReplyPointer<Reply>(reply, &std::free);
}

// The core protocol's error names, for the errors a vanished or odd window gives.
std::string errorText(const xcb_generic_error_t& error) {
  switch (error.error_code) {
    case XCB_WINDOW: return "BadWindow (the window is gone)";
    case XCB_MATCH: return "BadMatch (the window is not fully on the screen)";
    case XCB_DRAWABLE: return "BadDrawable (the window is gone)";
    case XCB_VALUE: return "BadValue";
    case XCB_ALLOC: return "BadAlloc (the server is out of memory)";
    default: return "X error " + std::to_string(error.error_code);
  }
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
  const auto attributes = owned(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

struct Size {
  int width = 0;
  int height = 0;
};

Size sizeOf(xcb_connection_t* connection, xcb_window_t window) {
  const auto geometry =
      owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry) return {};
  return {geometry->width, geometry->height};
}

// The server's 32-bit pixels (blue, green, red, unused in memory on a little-endian server) as
// opaque RGBA.
RgbaImage rgbaOf(const std::uint8_t* data, int width, int height, bool serverIsLittleEndian) {
  RgbaImage image = RgbaImage::filled(width, height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t* source = data + index * 4;
    std::uint8_t* target = image.pixels.data() + index * 4;
    if (serverIsLittleEndian) {
      target[0] = source[2], target[1] = source[1], target[2] = source[0];
    } else {
      target[0] = source[1], target[1] = source[2], target[2] = source[3];
    }
  }
  return image;
}

}  // namespace

std::shared_ptr<X11ScreenCapture> X11ScreenCapture::connect() {
  auto windows = X11WindowManager::connect();
  if (!windows) return nullptr;
  return std::make_shared<X11ScreenCapture>(std::move(windows));
}

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<X11WindowManager> windows)
    : windows_(std::move(windows)) {}

bool X11ScreenCapture::hasAccess() const { return !windows_->connection().isBroken(); }

std::vector<OnScreenWindow> X11ScreenCapture::onScreenWindows() const {
  xcb_connection_t* connection = windows_->connection().get();
  const std::vector<xcb_window_t> stacked = windows_->clientWindows();
  std::vector<OnScreenWindow> found;
  for (auto window = stacked.rbegin(); window != stacked.rend(); ++window) {
    if (!isViewable(connection, *window)) continue;
    const Size size = sizeOf(connection, *window);
    found.push_back({.number = *window,
                     .processId = windows_->processOf(*window).value_or(0),
                     .owner = windows_->ownerName(*window),
                     .title = windows_->windowTitle(*window),
                     .width = size.width,
                     .height = size.height});
  }
  return found;
}

WindowScreenshot X11ScreenCapture::screenshot(std::uint32_t windowNumber) const {
  xcb_connection_t* connection = windows_->connection().get();
  const Size size = sizeOf(connection, windowNumber);
  if (size.width <= 0 || size.height <= 0) return {std::nullopt, "BadWindow (the window is gone)"};
  if (static_cast<std::int64_t>(size.width) * size.height > kMaximumPixels)
    return {std::nullopt, "the window is too large to capture"};
  xcb_generic_error_t* error = nullptr;
  const auto reply = owned(xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, windowNumber, 0, 0,
                    static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height),
                    ~0u),
      &error));
  if (error != nullptr) {
    const std::string text = errorText(*error);
    std::free(error);
    return {std::nullopt, text};
  }
  if (!reply) return {std::nullopt, "the X server did not answer"};
  const int length = xcb_get_image_data_length(reply.get());
  if ((reply->depth != 24 && reply->depth != 32) ||
      length != size.width * size.height * 4)
    return {std::nullopt, "unsupported pixel format (depth " + std::to_string(reply->depth) + ")"};
  const bool littleEndian =
      xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  return {rgbaOf(xcb_get_image_data(reply.get()), size.width, size.height, littleEndian), {}};
}

}  // namespace mivora
