#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/PosixProcessRunner.h"

// PDF files of shapes that hurt a PDF library from inside (a CMap naming itself, object streams
// holding a 1 GB array or string, cross-reference tables claiming 33,000,000 entries, a first
// page drawing a 60000 × 60000 image), written by tools/make-odd-pdfs.
namespace mivora::pdftest {

// Writes `<folder>/<shape>.pdf` for each shape; `scale` divides what the inflating ones
// inflate to.
inline void writeOddPdfs(const std::filesystem::path& folder, const std::vector<std::string>& shapes,
                         int scale = 1) {
  std::vector<std::string> command = {"/usr/bin/python3", MIVORA_ODD_PDFS_TOOL, folder.string(),
                                      "--scale", std::to_string(scale)};
  command.insert(command.end(), shapes.begin(), shapes.end());
  PosixProcessRunner runner;
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(2);
  const auto made = runner.run(command, options);
  ASSERT_TRUE(made.succeeded()) << made.output;
}

}  // namespace mivora::pdftest
