#pragma once

#include <string_view>

#include "core/model/IndexPolicy.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivitySegment.h"
#include "core/store/TabRecord.h"

// What contextual answers may be built from: nothing recorded of a file in a folder the
// settings exclude, nor of a file whose name hides its contents (a key, an ".env"), whether
// the record names it by its document, its project folder, a file address or its window
// title. Asked of every recorded item a reader returns and of every row the pipeline adds to
// the caller's own results. Pure; any thread.
namespace mivora::ContextPrivacy {

// A path may be shown: no form of it is excluded and its name does not hide its contents.
bool allowsPath(std::string_view path, const IndexPolicy& policy);
// A window or page title may be shown: it names no file whose contents stay hidden.
bool allowsTitle(std::string_view title, const IndexPolicy& policy);
// An address may be shown: a file address only when its path may.
bool allowsAddress(std::string_view address, const IndexPolicy& policy);

bool allows(const MivoraActivity& activity, const IndexPolicy& policy);
bool allows(const ActivitySegment& segment, const IndexPolicy& policy);
bool allows(const ActivityFrame& frame, const IndexPolicy& policy);
bool allows(const TabRecord& tab, const IndexPolicy& policy);
// A row: its path, address, titles and project folder.
bool allows(const SearchCandidate& candidate, const IndexPolicy& policy);

}  // namespace mivora::ContextPrivacy
