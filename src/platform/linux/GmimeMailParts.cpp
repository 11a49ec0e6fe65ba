#include "platform/linux/GmimeMailParts.h"

#include <gmime/gmime.h>

#include <functional>
#include <mutex>

#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

// The message parsed from a copy of the bytes, which its parts read their content from.
gio::Object<GMimeMessage> parsed(std::string_view bytes) {
  gio::Object<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  gio::Object<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  return gio::Object<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// Walks the parts depth first, numbering every part (containers too); a message attached to
// the message is one part, not walked into. `visit` returns false to stop the walk.
bool walkParts(GMimeObject* object, int& number,
               const std::function<bool(GMimeObject*, int)>& visit) {
  if (object == nullptr) return true;
  if (!visit(object, number++)) return false;
  if (!GMIME_IS_MULTIPART(object)) return true;
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const int count = g_mime_multipart_get_count(multipart);
  for (int i = 0; i < count; ++i) {
    if (!walkParts(g_mime_multipart_get_part(multipart, i), number, visit)) return false;
  }
  return true;
}

void forEachPart(GMimeMessage* message, const std::function<bool(GMimeObject*, int)>& visit) {
  int number = 0;
  walkParts(g_mime_message_get_mime_part(message), number, visit);
}

const char* fileNameOf(GMimeObject* object) {
  if (!GMIME_IS_PART(object)) return nullptr;
  const char* name = g_mime_part_get_filename(GMIME_PART(object));
  return name != nullptr && *name != '\0' ? name : nullptr;
}

std::string decodedContent(GMimePart* part) {
  gio::Object<GMimeStream> memory(g_mime_stream_mem_new());
  if (GMimeDataWrapper* wrapper = g_mime_part_get_content(part)) {
    g_mime_data_wrapper_write_to_stream(wrapper, memory.get());
  }
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace

GmimeMailParts::GmimeMailParts() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { g_mime_init(); });
}

std::vector<MailAttachmentPart> GmimeMailParts::attachments(std::string_view message) {
  std::vector<MailAttachmentPart> found;
  const gio::Object<GMimeMessage> parsedMessage = parsed(message);
  if (!parsedMessage) return found;
  forEachPart(parsedMessage.get(), [&found](GMimeObject* object, int number) {
    if (const char* name = fileNameOf(object)) found.push_back({name, number});
    return true;
  });
  return found;
}

std::optional<std::string> GmimeMailParts::partContent(std::string_view message, int part) {
  const gio::Object<GMimeMessage> parsedMessage = parsed(message);
  if (!parsedMessage) return std::nullopt;
  std::optional<std::string> content;
  forEachPart(parsedMessage.get(), [&content, part](GMimeObject* object, int number) {
    if (number != part) return true;
    if (GMIME_IS_PART(object)) content = decodedContent(GMIME_PART(object));
    return false;
  });
  return content;
}

}  // namespace mivora
