#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/runtime/Fatal.h"

namespace {

void printUsage() {
  std::cout << "Usage: orvanta [--toggle] [--live-eval <input.jsonl> <output.json>]\n";
}

}  // namespace

int main(int argc, char** argv) {
  mivora::setFatalHandler([](const std::string& message) {
    std::cerr << "orvanta: " << message << '\n';
    std::exit(EXIT_FAILURE);
  });

  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    printUsage();
    return EXIT_SUCCESS;
  }
  if (first == "--live-eval") {
    std::cerr << "orvanta: the evaluation mode is not built yet\n";
    return 2;
  }
  std::cout << "Orvanta: the launcher window is not built yet. The search core is; see "
               "tools/mivora-probe.\n";
  return EXIT_SUCCESS;
}
