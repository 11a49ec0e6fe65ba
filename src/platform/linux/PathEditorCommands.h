#pragma once

#include "platform/EditorCommands.h"

namespace mivora {

// Editors as the executables on $PATH, started through GLib without a shell, each in a session
// of its own (and reaped by GLib's intermediate child, so none is left a zombie).
class PathEditorCommands final : public EditorCommands {
 public:
  bool isInstalled(const std::string& program) override;
  bool start(const std::vector<std::string>& argv) override;
};

}  // namespace mivora
