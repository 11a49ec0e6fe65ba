// A shell history: the first byte chooses a zsh or bash file or a fish one; the rest is its
// text. The commands are ordered as the launcher lists them, and each is asked for the folder a
// `git clone` made.
#include "FuzzSupport.h"
#include "core/sources/ShellHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  if (size == 0) return 0;
  const std::string_view text = fuzz::textOf(data + 1, size - 1);
  const auto entries =
      data[0] % 2 == 0 ? ShellHistory::parseZshOrBash(text) : ShellHistory::parseFish(text);
  std::vector<ShellHistory::Command> commands;
  for (const auto& entry : entries) {
    commands.push_back({entry.text, entry.date, commands.size()});
    (void)ShellHistory::clonedFolderName(entry.text);
  }
  ShellHistory::sortNewestFirst(commands);
  return 0;
}
