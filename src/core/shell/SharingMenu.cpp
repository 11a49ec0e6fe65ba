#include "core/shell/SharingMenu.h"

namespace mivora {

bool SharingMenu::perform(Entry entry, const std::filesystem::path& file,
                          StandardApplications& applications, Pasteboard& pasteboard) {
  if (file.empty()) return false;
  switch (entry) {
    case Entry::email:
      return applications.composeMail(file);
    case Entry::copyFile:
      pasteboard.setFiles({file});
      return true;
  }
  return false;
}

}  // namespace mivora
