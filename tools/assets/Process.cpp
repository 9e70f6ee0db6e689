// posix_spawnp with an explicit argument vector; the pipe's write end is closed in the child,
// and SIGPIPE is ignored so a child that dies early fails the write instead of killing us.
#include "tools/assets/Process.h"

#include "engine/base/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts one child process at a time, feeds its standard input and reaps it. A caller runs start,
// then write as often as needed, then finish. A pid_ above zero marks a child still to be waited
// for and a stdinFd_ of zero or more an open pipe, and the methods decide from these two fields
// what they may do. runProgram joins start and finish for programs that need no input, while
// rawFramesToMp4 only builds an argument list whose first input is the pipe.
extern char** environ;

namespace assetgen {

namespace {
constexpr const char* kTag = "assetgen";
}

ChildProcess::~ChildProcess() {
    // Leaves no zombie when the owner skipped finish, at the price of blocking here until the
    // child exits.
    if (pid_ > 0) finish();
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool pipeStdin) {
    // A second start would overwrite the pid of a child not yet waited for; after finish the
    // object can be used again.
    if (argv.empty() || pid_ > 0) return false;
    name_ = argv[0];
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2] = {-1, -1};
    if (pipeStdin && pipe2(fds, O_CLOEXEC) != 0) {
        ENGINE_LOGE(kTag, "%s: no pipe: %s", name_.c_str(), std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks the close-on-exec flag, so it survives the exec while the pipe's
    // original descriptors do not.
    if (pipeStdin) posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to argv's own strings, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a read end still open here, writing to a dead child would fill the pipe and block
    // instead of failing.
    if (pipeStdin) close(fds[0]);
    // posix_spawnp returns the error number, so the message uses rc and not errno.
    if (rc != 0) {
        pid_ = -1;
        if (pipeStdin) close(fds[1]);
        ENGINE_LOGE(kTag, "cannot start %s: %s", name_.c_str(), std::strerror(rc));
        return false;
    }
    stdinFd_ = pipeStdin ? fds[1] : -1;
    return true;
}

bool ChildProcess::write(const uint8_t* data, size_t size) {
    if (stdinFd_ < 0) return false;
    while (size > 0) {
        // A pipe may take only part of the data: if 4096 of 10000 bytes go through, the next round
        // offers the remaining 5904.
        const ssize_t n = ::write(stdinFd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ChildProcess::finish() {
    // Closing comes before waiting, since a child that reads to the end of its input would
    // otherwise never exit.
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Cleared even on failure, so the destructor cannot wait for a pid the system may have given
    // to another process.
    pid_ = -1;
    if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A child killed by signal 9 is logged as 137, the way shells report it; -1 means the wait
        // itself failed.
        ENGINE_LOGE(
            kTag, "%s failed (status %d)", name_.c_str(),
            r < 0 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
        return false;
    }
    return true;
}

bool runProgram(const std::vector<std::string>& argv) {
    ChildProcess child;
    return child.start(argv) && child.finish();
}

std::vector<std::string> rawFramesToMp4(const std::string& size, int fps, const std::string& audio,
                                        const std::string& preset, bool mono,
                                        const std::string& out) {
    // Order matters to ffmpeg: options before an -i describe that input, later ones the output.
    // Hence rgba for the incoming frames and yuv420p for the encoded video.
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgba",
                                     "-s",
                                     size,
                                     "-r",
                                     std::to_string(fps),
                                     "-i",
                                     "-",
                                     "-i",
                                     audio,
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "1:a",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     preset,
                                     "-crf",
                                     "30",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-threads",
                                     "1",
                                     "-c:a",
                                     "aac",
                                     "-b:a",
                                     "48k"};
    if (mono) argv.insert(argv.end(), {"-ac", "1"});
    argv.insert(argv.end(), {"-shortest", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v",
                             "+bitexact", "-flags:a", "+bitexact", "-movflags", "+faststart", "-f",
                             "mp4", out});
    return argv;
}

}  // namespace assetgen
