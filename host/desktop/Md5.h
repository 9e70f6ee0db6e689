// File digests for the patcher's calcMD5 and the downloader's check of a pack already on disk:
// OpenSSL's EVP MD5 over the file, read in large blocks.
#pragma once

#include <string>

namespace desktop_host {

// The lower-case hexadecimal MD5 of the file's bytes; empty when the file cannot be read.
std::string fileMd5(const std::string& path);

// The lower-case hexadecimal MD5 of a text (local download names).
std::string textMd5(const std::string& text);

}  // namespace desktop_host
