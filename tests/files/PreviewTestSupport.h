#pragma once

#include <memory>

#include "core/files/NullThumbnailMaker.h"
#include "core/files/PreviewService.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "platform/DocumentText.h"
#include "platform/FileEnumerator.h"
#include "platform/FileTypeDescriptions.h"

namespace mivora::filestest {

// The previews' services over the platform's own file values, file types and documents, the
// user's date words, the system clock and a thumbnail maker that draws nothing; a test
// replaces what it fakes.
inline PreviewService::Services realPreviewServices() {
  return {.clock = std::make_shared<SystemClock>(),
          .dates = RelativeDateFormatter::makeForUser(RelativeDateFormatter::Units::full),
          .fileTypes = platformDefault<FileTypeDescriptions>(),
          .files = platformDefault<FileEnumerator>(),
          .documents = platformDefault<DocumentText>(),
          .thumbnails = [maker = std::make_shared<NullThumbnailMaker>()]()
              -> std::shared_ptr<ThumbnailMaker> { return maker; }};
}

}  // namespace mivora::filestest
