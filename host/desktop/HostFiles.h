// File and JSON helpers of the desktop host: whole-file reads, atomic replacement, JSONL
// appends, and host values as JSON.
#pragma once

#include <json/json.h>

#include <string>

#include "Classes/bridge/HostChannel.h"

namespace desktop_host {

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string* contents);

// Replaces path with contents so that a crash at any moment leaves the old file or the new
// one: a temporary file in the same folder, fsync, rename over path, fsync of the folder.
// False (and a log line) when any step fails; the old file is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& contents);
// Removes temporary files a killed writer left next to path.
void removeStaleTemporaries(const std::string& path);

// Appends one line (a newline is added); false (and a log line) on failure.
bool appendLine(const std::string& path, const std::string& line);

// Creates the folder and its parents; false when it is not a folder afterwards.
bool makeFolders(const std::string& path);

// "dir" + "/" + "name" without doubling the separator.
std::string joinPath(const std::string& dir, const std::string& name);

// Parses a JSON document; false (error says why) for anything that is not exactly one value.
bool parseJson(const std::string& text, Json::Value* value, std::string* error);
// One line of compact JSON, UTF-8 kept as it is.
std::string compactJson(const Json::Value& value);
std::string styledJson(const Json::Value& value);

// A host value as plain JSON (texts as strings, numbers as numbers, void as null); doubles
// that JSON cannot hold (NaN, infinities) become the strings "nan", "inf", "-inf".
Json::Value hostValueJson(const bridge::HostValue& value);

// A text made valid UTF-8 as it would arrive through the JNI channel (ill-formed bytes become
// U+FFFD), so that what the host stores and writes always parses.
std::string validUtf8(const std::string& text);

}  // namespace desktop_host
