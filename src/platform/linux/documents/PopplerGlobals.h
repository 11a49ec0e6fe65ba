#pragma once

namespace mivora {

// Readies poppler's process-wide settings once, for its core and its C++ interface alike, with
// its messages dropped: the index reads thousands of documents the user never asked about, and
// a damaged one makes poppler report every oddity on standard error.
void preparePoppler();

}  // namespace mivora
