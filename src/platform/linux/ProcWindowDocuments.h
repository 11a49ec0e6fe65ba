#pragma once

#include "platform/WindowDocuments.h"

namespace mivora {

// The regular files in /proc/<pid>/fd (with their modification times; those in the hidden
// folders of the home and the standard settings, data, cache and state folders marked as the
// program's own) and the entries of the desktop's recently-used list.
class ProcWindowDocuments final : public WindowDocuments {
 public:
  std::vector<Candidate> candidates(std::int64_t processId) const override;
};

}  // namespace mivora
