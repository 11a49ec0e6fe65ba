#include "platform/linux/documents/PdfStreamBudget.h"

#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace mivora {
namespace {

constexpr int kChunkBytes = 64 * 1024;

bool isImage(const Object& stream) {
  return stream.streamGetDict()->lookup("Subtype").isName("Image");
}

// The values a walk goes on to from a dictionary: all but the link up the page tree, which
// would reach every other page.
void pushValues(const Dict& dict, std::vector<Object>& pending) {
  for (int index = 0; index < dict.getLength(); ++index) {
    if (std::strcmp(dict.getKey(index), "Parent") == 0) continue;
    pending.push_back(dict.getValNF(index).copy());
  }
}

// Of a page's annotations only the appearances are drawn; their links and actions lead to
// other pages.
void pushAppearances(const Object& annotations, std::vector<Object>& pending) {
  if (!annotations.isArray()) return;
  const int count = std::min(annotations.arrayGetLength(), PdfStreamBudget::kMaxPageObjects);
  for (int index = 0; index < count; ++index) {
    const Object annotation = annotations.arrayGet(index);
    if (annotation.isDict()) pending.push_back(annotation.dictLookupNF("AP").copy());
  }
}

}  // namespace

std::optional<std::size_t> PdfStreamBudget::measured(Ref stream) const {
  const auto found = sizes_.find(stream);
  if (found == sizes_.end() || found->second == kTooLarge) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> PdfStreamBudget::streamBytes(Ref ref, Stream& stream) {
  const bool known = ref != Ref::INVALID();
  if (const auto found = sizes_.find(ref); found != sizes_.end()) {
    if (found->second == kTooLarge) return std::nullopt;
    return found->second;
  }
  const std::size_t cap = std::min(kMaxPageBytes, documentLeft_);
  std::array<unsigned char, kChunkBytes> chunk;
  std::size_t total = 0;
  stream.reset();
  while (total <= cap) {
    const int wanted = static_cast<int>(std::min<std::size_t>(chunk.size(), cap + 1 - total));
    const int read = stream.doGetChars(wanted, chunk.data());
    if (read <= 0) break;
    total += static_cast<std::size_t>(read);
  }
  stream.close();
  documentLeft_ -= std::min(total, documentLeft_);
  if (total <= cap) {
    if (known) sizes_[ref] = total;
    return total;
  }
  // Past the page bound it is past it on every page; cut short by the document's budget, it
  // is not known.
  if (known && cap == kMaxPageBytes) sizes_[ref] = kTooLarge;
  return std::nullopt;
}

std::optional<std::size_t> PdfStreamBudget::pageBytes(Page& page) {
  std::vector<Object> pending;
  pending.push_back(page.getContents());
  pending.push_back(page.getResourceDictObject()->copy());
  pushAppearances(page.getAnnotsObject(), pending);

  std::unordered_set<Ref> visited;
  std::size_t total = 0;
  int objects = 0;
  while (!pending.empty()) {
    if (++objects > kMaxPageObjects || pending.size() > kMaxPageObjects) return std::nullopt;
    Object object = std::move(pending.back());
    pending.pop_back();
    Ref ref = Ref::INVALID();
    if (object.isRef()) {
      ref = object.getRef();
      if (!visited.insert(ref).second) continue;
      object = object.fetch(xref_);
    }
    if (object.isStream()) {
      if (isImage(object)) continue;
      const std::optional<std::size_t> bytes = streamBytes(ref, *object.getStream());
      if (!bytes) return std::nullopt;
      total += *bytes;
      if (total > kMaxPageBytes) return std::nullopt;
      pushValues(*object.streamGetDict(), pending);
    } else if (object.isDict()) {
      pushValues(*object.getDict(), pending);
    } else if (object.isArray()) {
      for (int index = 0; index < object.arrayGetLength(); ++index) {
        pending.push_back(object.arrayGetNF(index).copy());
      }
    }
  }
  return total;
}

}  // namespace mivora
