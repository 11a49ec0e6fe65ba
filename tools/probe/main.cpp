#include <iostream>
#include <string>
#include <vector>

#include "core/sources/SourceResultKinds.h"
#include "probe/Probe.h"

int main(int argc, char** argv) {
  mivora::registerResultKinds();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return mivora::probe::run(arguments, std::cout, std::cerr);
}
