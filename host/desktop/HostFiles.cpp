// File and JSON helpers of the desktop host. The atomic write is what keeps the properties file
// whole when the program is killed mid-write.
#include "host/desktop/HostFiles.h"

#include "Classes/bridge/HostText.h"
#include "engine/base/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

namespace desktop_host {

namespace {

constexpr const char* kTag = "DesktopHost";
constexpr const char* kTempMarker = ".tmp-";

// A single write may accept only part of the data, so the loop resumes at the first unsent byte:
// if 4 of 10 bytes go out, the next call starts at offset 4 and asks for 6. Empty contents succeed
// without any write.
bool writeAll(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            // A signal that interrupts the call before any byte is written is not a failure; done
            // is unchanged, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gives a folder that can be opened for any form of path: "a" yields ".", "/a" yields "/", and
// "/d/a" yields "/d".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An empty file counts as read and gives an empty string. On failure, contents keeps its earlier
// value.
bool readWholeFile(const std::string& path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    *contents = buffer.str();
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& contents) {
    const std::string folder = folderOf(path);
    // mkstemp replaces the six X characters in place, which is why the name is copied to a
    // writable, null-terminated buffer. The temporary shares the target's folder because rename
    // cannot move a file across file systems.
    std::string temp = path + kTempMarker + "XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        ENGINE_LOGE(kTag, "cannot create a temporary file next to %s: %s", path.c_str(),
                    std::strerror(errno));
        return false;
    }
    temp.assign(name.data());
    // The data must be on disk before the rename, or a power cut could leave the new name on a
    // file with missing contents.
    const bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
    // close may overwrite errno, so the cause of a failed write or fsync is kept for the log line.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    // The tests short-circuit, so rename runs only after the write, fsync and close have all
    // succeeded.
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ENGINE_LOGE(kTag, "cannot write %s: %s", path.c_str(),
                    std::strerror(written && closed ? errno : writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a power cut could bring the old name back.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Matches by prefix: for "/d/p.json" it deletes "/d/p.json.tmp-a1B2c3" but not "/d/p.json". A
// temporary still being written matches too, so call this only while no writer is active on path.
void removeStaleTemporaries(const std::string& path) {
    const std::string prefix = nameOf(path) + kTempMarker;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folderOf(path).c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            ::unlink(joinPath(folderOf(path), entry->d_name).c_str());
        }
    }
}

bool appendLine(const std::string& path, const std::string& line) {
    // O_APPEND puts each write at the current end of the file, even if another descriptor has
    // extended it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ENGINE_LOGE(kTag, "cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // One write per line, so lines of a killed program end at a line boundary or not at all.
    const bool ok = writeAll(fd, line + "\n");
    ::close(fd);
    if (!ok) ENGINE_LOGE(kTag, "cannot append to %s", path.c_str());
    return ok;
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The outcome is judged by what exists now, since create_directories also returns false for a
    // folder that was already there. A plain file at path gives false.
    return std::filesystem::is_directory(path, ec);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool parseJson(const std::string& text, Json::Value* value, std::string* error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Text after the first value is an error, so "1 2" fails instead of yielding 1.
    builder["failIfExtra"] = true;
    // {"a":1,"a":2} is refused rather than silently keeping one of the two values.
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), value, &errors)) {
        if (error) *error = errors.empty() ? "not JSON" : errors;
        return false;
    }
    return true;
}

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation drops the line breaks between elements, so the result fits appendLine's
    // one line per record.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string styledJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

Json::Value hostValueJson(const bridge::HostValue& value) {
    using Type = bridge::HostValue::Type;
    switch (value.type()) {
        case Type::Void:
            return Json::Value();
        case Type::Bool:
            return Json::Value(value.asBool());
        case Type::Int:
            return Json::Value(value.asInt());
        case Type::Long:
            // The cast selects the 64-bit integer overload of Json::Value explicitly.
            return Json::Value(static_cast<Json::Int64>(value.asLong()));
        case Type::Float:
        case Type::Double: {
            const double d = value.asDouble();
            if (std::isnan(d)) return Json::Value("nan");
            if (std::isinf(d)) return Json::Value(d > 0 ? "inf" : "-inf");
            return Json::Value(d);
        }
        case Type::Text:
            return Json::Value(validUtf8(value.text()));
    }
    // Reached only if type() holds a value outside the cases above; the result is null, as for
    // Void.
    return Json::Value();
}

std::string validUtf8(const std::string& text) {
    return bridge::utf16ToUtf8(bridge::utf8ToUtf16(text));
}

}  // namespace desktop_host
