#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/capture/EvidenceProvider.h"
#include "platform/FileEnumerator.h"

namespace mivora {

// The workspaces a code editor remembers as open, as evidence records ("workedOn", dated by
// the clock since the editors keep no time of their own, so `inferredTimestamp`). The query
// is not read: every call answers the same way.
class WorkspaceEvidenceProvider final : public EvidenceProvider {
 public:
  using Now = std::function<Date()>;  // callable from any thread

  // `configFolder` is where the editors keep their configuration ($XDG_CONFIG_HOME); `files`
  // dates their state files.
  WorkspaceEvidenceProvider(std::string application, std::filesystem::path configFolder, Now now,
                            std::shared_ptr<FileEnumerator> files);

  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override;

 private:
  std::string application_;
  std::filesystem::path configFolder_;
  Now now_;
  std::shared_ptr<FileEnumerator> files_;
};

}  // namespace mivora
