// A .desktop file, as the application catalogue reads it in a German locale and as its name is
// read from the file.
#include "FuzzSupport.h"
#include "platform/DesktopEntryName.h"
#include "platform/linux/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  (void)DesktopEntry::parse(fuzz::textOf(data, size), "de_DE.UTF-8@euro");
  (void)desktopEntryName(fuzz::inputFile("input.desktop", data, size));
  return 0;
}
