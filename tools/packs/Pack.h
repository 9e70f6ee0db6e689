// Song packs: stored zip archives the host's video player reads in place, and the MD5 digest
// the catalogue gives for each, in the text form the host's calcMD5 answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace packgen {

// Writes a zip at path holding each (entry name, file) without compression and with one fixed
// time, through a temporary name in the same folder, so the same files give the same bytes.
// False (logged) when an entry cannot be read or the archive cannot be written.
bool writePack(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& entries);

// The file's MD5 as 32 lower-case hex digits; empty (logged) when it cannot be read.
std::string md5OfFile(const std::string& path);

}  // namespace packgen
