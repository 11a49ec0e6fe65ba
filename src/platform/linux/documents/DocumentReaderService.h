#pragma once

#include <cstddef>

// The document reader's side of its exchange with the program (`DocumentReaderWire.h`): the
// helper program runs this, reading documents with poppler, libzip, pugixml and our RTF
// reader in its own process, so that a document that crashes a library, or takes all memory or
// time, costs the helper and that document alone.
namespace mivora::DocumentReaderService {

// What the helper's exit status says when it ended on a document it could not get past.
inline constexpr int kOutOfMemoryStatus = 86;  // an allocation failed under the memory limit
inline constexpr int kFailedStatus = 87;       // a reader threw something else
inline constexpr int kProtocolStatus = 88;     // a request it could not understand

// Starts, before the limits are set, the threads the helper reads with (`startPictureThreads`)
// and one that ends the helper as soon as the program's end of `input` closes: when the program
// ends, or is killed, while a document is being read, the helper does not read it on for no
// one. False when a thread could not be started.
bool startThreads(int input);

// Limits the helper's address space to `bytes` and keeps it from dumping its memory when it
// crashes (a core file, or a crash collector's copy, would hold the document's contents). Builds with the address
// sanitizer reserve terabytes of address space and keep no limit. False when a limit could not
// be set.
bool limitResources(std::size_t addressSpaceBytes);

// Says hello on `output`, then answers each request read from `input` until `input` ends
// (status 0). A document that makes a reader fail ends the helper with one of the statuses
// above, or by the signal that ended it (its processor time runs out with SIGXCPU).
int serve(int input, int output);

}  // namespace mivora::DocumentReaderService
