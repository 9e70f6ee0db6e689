// Child programs (espeak-ng, sox, ffmpeg) started from argument vectors with posix_spawn, so no
// recipe text ever passes through a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace assetgen {

// A running child, optionally fed through a pipe on its standard input.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up on PATH. False (and a log line) when it cannot be started.
    bool start(const std::vector<std::string>& argv, bool pipeStdin = false);
    // Writes to the child's standard input; false once the child stopped reading.
    bool write(const uint8_t* data, size_t size);
    // Closes the pipe and waits; true when the child exited with status 0.
    bool finish();

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string name_;
};

// Runs a program to its end; true when it exited with status 0.
bool runProgram(const std::vector<std::string>& argv);

// ffmpeg's arguments for raw RGBA frames of `size` ("WxH") on stdin at `fps`, with the sound of
// `audio`, into an H.264 + AAC MP4 at `out` with no metadata and bit-exact flags, so the same
// frames and sound give the same bytes. `preset` is x264's; `mono` mixes the sound down.
std::vector<std::string> rawFramesToMp4(const std::string& size, int fps, const std::string& audio,
                                        const std::string& preset, bool mono,
                                        const std::string& out);

}  // namespace assetgen
