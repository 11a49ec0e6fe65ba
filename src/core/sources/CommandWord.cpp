#include "core/sources/CommandWord.h"

#include <algorithm>
#include <array>

namespace mivora::CommandWord {
namespace {

// A program that runs the command after its options, and its options that take the next word
// as their value.
struct Runner {
  std::string_view name;
  std::string_view valueOptions;
};

constexpr std::array<Runner, 7> kRunners = {{
    {"sudo",
     "-u -g -h -p -C -D -R -r -t -T -U --user --group --host --prompt --close-from --chdir "
     "--chroot --role --type --command-timeout --other-user"},
    {"doas", "-u -C"},
    {"env", "-u -C -S --unset --chdir --split-string"},
    {"time", "-f -o --format --output"},
    {"nohup", ""},
    {"nice", "-n --adjustment"},
    {"exec", "-a"},
}};

constexpr std::string_view kBlanks = " \t\n\r";

// The next word of `rest`, which then holds what follows it; empty at the end.
std::string_view nextWord(std::string_view& rest) {
  const std::size_t begin = std::min(rest.find_first_not_of(kBlanks), rest.size());
  rest.remove_prefix(begin);
  const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// "NAME=value": a variable set for the command's run.
bool isSetting(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0 || !isNameStart(word.front())) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
                     isNameCharacter);
}

const Runner* runnerNamed(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
  const auto found = std::ranges::find(kRunners, name, &Runner::name);
  return found == kRunners.end() ? nullptr : &*found;
}

bool takesValue(const Runner& runner, std::string_view option) {
  std::string_view options = runner.valueOptions;
  for (std::string_view name = nextWord(options); !name.empty(); name = nextWord(options)) {
    if (name == option) return true;
  }
  return false;
}

// Passes the runner's options (and the values of those that take one) up to its command.
void passOptions(const Runner& runner, std::string_view& rest) {
  for (;;) {
    std::string_view after = rest;
    const std::string_view word = nextWord(after);
    if (!word.starts_with('-')) return;
    rest = after;
    if (word == "--") return;
    if (takesValue(runner, word)) nextWord(rest);
  }
}

}  // namespace

std::string_view of(std::string_view command) {
  std::string_view rest = command;
  for (;;) {
    const std::string_view word = nextWord(rest);
    if (isSetting(word)) continue;
    const Runner* runner = runnerNamed(word);
    if (runner == nullptr) return word;
    passOptions(*runner, rest);
  }
}

}  // namespace mivora::CommandWord
