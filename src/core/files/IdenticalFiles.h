#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mivora {

// Finding files whose contents are the same byte for byte. Files are read as regular files
// only, through the door to the user's storage; a file that cannot be read, or whose storage
// waits, is never identical to another.

// True when both files can be read and hold the same bytes.
bool identicalFiles(const std::string& a, const std::string& b);

// The classes of files with identical contents among `paths` (meant for files of one size), as
// indices into `paths`: only classes of two or more, each in the order of `paths`, the classes
// ordered by their first member. Files are told apart by a hash of their first 4 KiB, then by
// a hash of all their bytes, and every member is byte-compared with its class's first, so a
// hash collision never joins different files.
std::vector<std::vector<std::size_t>> identicalFileClasses(const std::vector<std::string>& paths);

}  // namespace mivora
