#include <iostream>
#include <string>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/sources/SourceResultKinds.h"
#include "probe/Probe.h"

int main(int argc, char** argv) {
  mivora::registerResultKinds();
  // A command over the user's own index whose crawl waits for another crawl of it says so.
  mivora::LiveServices::tellCrawlWaitsOn(&std::cerr);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return mivora::probe::run(arguments, std::cout, std::cerr);
}
