#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// A file or folder of the index: grouped by its file kind, the file menu (Open, Show in Files,
// Open With…, Move To…, Trash…), the document preview, the file's own icon; a choice teaches
// "files", "folders" or "projects".
ResultKind fileResultKind();

}  // namespace mivora
