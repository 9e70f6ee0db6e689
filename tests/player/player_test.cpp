// The desktop movie player over generated clips: the reports an app hears, seeking, packs read
// in place and broken ones, and streams from a local server.
#include <gtest/gtest.h>
#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/bridge/HostMethods.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/VideoPlayer.h"
#include "tests/support/TestSupport.h"

namespace {

using bridge::HostValue;
using desktop_host::DesktopHost;

// File names are appended directly, so the configured path must end in a slash.
const std::string kClips = PLAYER_CLIPS;
const std::string kClip = kClips + "h264_aac.mp4";
constexpr double kStart = 1772323200.0;
// The step from one frame of the clip to the next, used as the tolerance wherever a test compares
// a shown frame or a clip's length.
constexpr int kFrameMs = 100;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A pack as the content side stores it: entries without compression (or with, to show the
// player refuses them).
std::string makePack(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries,
                     bool compress = false) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, file] : entries) {
        // libzip reads the source only when the archive is closed, so the file must stay in place
        // until then. The -1 means up to the end of the file.
        zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0);
        // libzip deflates new entries unless told otherwise, so storing has to be asked for
        // explicitly.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The entries are read and the archive written here, so a source file that cannot be read
    // shows up as a failed close.
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// Serves one file over http on 127.0.0.1 to every connection (status 404: not found; 0: never
// answers), until destroyed.
class TinyServer {
public:
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns; its connection waits in the queue until accept takes it.
    explicit TinyServer(std::string body, int status = 200) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        // The port was left at 0, so the system picked a free one at bind; it is read back here
        // for url(), and servers in parallel tests do not collide.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, status] { serve(status); });
    }
    // The order matters: stop_ ends the silent loop, shutdown wakes a thread blocked in accept,
    // and only then can join return.
    ~TinyServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

private:
    // Runs on the server's thread and handles one connection at a time, so a second client waits
    // until the first has its whole answer.
    void serve(int status) {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            // accept fails once the destructor has shut the socket down, which is the normal way
            // out of this thread.
            if (c < 0) return;
            char request[4096];
            (void)recv(c, request, sizeof request, 0);
            if (status == 0) {
                // Silent: holds the connection without a word until the server goes.
                while (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                close(c);
                return;
            }
            std::string head = status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            // The two branches give a temporary string, a copy of body_ or an empty one, and the
            // reference keeps it alive until the end of this round.
            const std::string& body = status == 200 ? body_ : std::string();
            // The length has to match the body exactly, since the client uses it to tell a
            // complete answer from a broken one.
            head += "Content-Type: video/mp4\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n";
            std::string all = head + body;
            size_t sent = 0;
            while (sent < all.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
                // that hung up early into an error return; without it SIGPIPE would end the whole
                // test program.
                const ssize_t n = send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            close(c);
        }
    }
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    // Written by the test's thread and read by the server's, so it has to be atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A host on a simulated clock, stepped in frames of 50 ms.
class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() : clock_(kStart) {
        config_.writableDir = dir_.path() + "data";
        host_ = std::make_unique<DesktopHost>(config_, &clock_);
    }

    // The signature is in JNI form, so "(Ljava/lang/String;)V" takes one string and returns
    // nothing. A refused call ends only this helper, and the test itself goes on.
    void call(const char* method, const char* signature, const bridge::HostArgs& args) {
        ASSERT_TRUE(host_->callStatic("MoviePlayerProxy", method, signature, args));
    }
    // Takes a file path or an http url, and asks for play at once without waiting for the movie to
    // be prepared.
    void load(const std::string& path) {
        call("loadMovie", "(Ljava/lang/String;)V", {HostValue::ofText(path)});
        call("play", "()V", {});
    }
    // The names of the song and the still are fixed here, so a test's pack has to use the same
    // ones to be playable.
    void loadPack(const std::string& pack) {
        call("loadMovieNPK", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {HostValue::ofText(pack), HostValue::ofText("song.mp4"), HostValue::ofText("s.jpg")});
        call("play", "()V", {});
    }
    // Steps simulated time and does not sleep. run(0.1) updates at 0, 0.05 and 0.1; the last
    // update, after the loop, catches what falls due at the end time itself. The 1e-9 keeps
    // rounding in the sum from adding a step.
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            host_->update();
            clock_.advance(0.05);
        }
        host_->update();
    }
    // The callbacks of the player so far, by method name.
    std::vector<const desktop_host::HostRecord*> callbacks(const std::string& method) const {
        // The pointers lead into the host's own records, so they must not be used after host_ is
        // replaced; the tests ask again after each run.
        std::vector<const desktop_host::HostRecord*> out;
        for (const auto& r : host_->records()) {
            if (r.direction == "callback" && r.hostClass == "MoviePlayerProxy" &&
                r.method == method)
                out.push_back(&r);
        }
        return out;
    }
    size_t count(const std::string& method) const { return callbacks(method).size(); }

    // Members are destroyed in reverse order, so the host goes first, while the clock it points to
    // and the folder it writes in still exist.
    testing_support::TempDir dir_;
    desktop_host::SimulatedClock clock_;
    desktop_host::HostConfig config_;
    std::unique_ptr<DesktopHost> host_;
};

TEST_F(PlayerTest, EachCodecPairReportsPreparedProgressAndOneCompletion) {
    for (const char* clip : {"h264_aac.mp4", "mpeg4_vorbis.mkv"}) {
        SCOPED_TRACE(clip);
        // A new host starts with no records, so the counts below belong to this clip alone.
        host_ = std::make_unique<DesktopHost>(config_, &clock_);
        load(kClips + clip);
        run(0.05);
        const auto prepared = callbacks("nativeNotifyOnPrepareComplete");
        ASSERT_EQ(prepared.size(), 1u);
        // Argument 1 is 0 for a movie that opened, and argument 2 is its length in milliseconds.
        EXPECT_EQ(prepared[0]->args[1].asInt(), 0);
        EXPECT_NEAR(prepared[0]->args[2].asInt(), 2000, kFrameMs);

        run(1.0);
        // About four reports a second, each later than the last, none past the length.
        const auto info = callbacks("nativeNotifyOnPlayingInfo");
        EXPECT_GE(info.size(), 3u);
        EXPECT_LE(info.size(), 5u);
        for (size_t i = 1; i < info.size(); ++i)
            EXPECT_GT(info[i]->args[1].asInt(), info[i - 1]->args[1].asInt());
        // The clock stands at 1.05 seconds here. With a report about every 250 ms, the latest one
        // is the report at about 1000.
        EXPECT_NEAR(info.back()->args[1].asInt(), 1000, 60);
        EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 0u);

        // Brings the total to 2.55 seconds, past the end of the two-second clip, with time left
        // for a second completion to show if there were one.
        run(1.5);
        EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 1u);
        EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 0u);
        for (const auto* r : callbacks("nativeNotifyOnPlayingInfo"))
            EXPECT_LE(r->args[1].asInt(), r->args[2].asInt());
    }
}

TEST_F(PlayerTest, PauseHoldsThePositionAndPlayGoesOn) {
    load(kClip);
    run(0.5);
    call("pause", "()V", {});
    const size_t before = count("nativeNotifyOnPlayingInfo");
    // Three seconds is longer than the whole clip, so a position that kept running during the
    // pause would show up as a completion.
    run(3.0);
    // Paused: no reports, no completion, however long.
    EXPECT_EQ(count("nativeNotifyOnPlayingInfo"), before);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 0u);
    call("play", "()V", {});
    run(0.3);
    const auto info = callbacks("nativeNotifyOnPlayingInfo");
    ASSERT_GT(info.size(), before);
    // 0.5 seconds before the pause and 0.3 after it make 800 ms, and the last report due by then
    // is the one at 750. Counting the pause would put it far beyond.
    EXPECT_NEAR(info.back()->args[1].asInt(), 750, 60);
}

TEST(VideoPlayerSeek, LandsWithinOneFrameOfTheTarget) {
    // Without sound the player takes its time from the now passed in, so the test moves it by hand
    // and needs no sleeping.
    desktop_host::VideoPlayer player(false);
    desktop_host::VideoEvents events;
    bool completed = false;
    events.complete = [&] { completed = true; };
    double now = 100.0;
    player.load({kClip}, now);
    player.update(now, events);
    player.play(now);
    // Forwards, backwards, onto a frame, between frames, onto a key frame, the start.
    for (int target : {1450, 300, 1200, 730, 1000, 0, 1650}) {
        SCOPED_TRACE(target);
        player.seek(target, now);
        player.update(now, events);
        const int shown = static_cast<int>(player.shownFrame().ptsMs);
        // The frame shown must be the last one at or before the target: for 730 that is the frame
        // at 700, and anything at or below 630 is too old.
        EXPECT_LE(shown, target);
        EXPECT_GT(shown, target - kFrameMs);
        // The position is the exact target even when it falls between two frames; only the picture
        // is rounded down to a frame.
        EXPECT_EQ(player.positionMs(now), target);
        // And it plays on from there.
        now += 0.25;
        player.update(now, events);
        EXPECT_NEAR(player.shownFrame().ptsMs, target + 250, kFrameMs);
    }
    // The furthest point reached is 1650 + 250 = 1900 ms, still inside the two-second clip, so any
    // completion would come from the seeking itself.
    EXPECT_FALSE(completed);
}

// The window's player, whose clock is the sound output's (SDL's dummy driver plays it at real
// speed): pausing holds the picture, a seek while paused lands there, and play goes on from it,
// also after pausing at the end.
TEST(VideoPlayerSound, PauseSeekAndPlayFollowTheSoundClock) {
    // Has to be set before the player opens its sound output, because SDL picks the driver from
    // this variable when audio starts.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    desktop_host::VideoPlayer player(true);
    desktop_host::VideoEvents events;
    bool prepared = false, completed = false;
    events.prepared = [&](int, int) { prepared = true; };
    events.complete = [&] { completed = true; };
    const auto start = std::chrono::steady_clock::now();
    auto now = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Unlike the fixture's run, this one waits in real time and updates about every 10 ms, because
    // the sound clock cannot be stepped by hand.
    auto run = [&](double seconds) {
        const double end = now() + seconds;
        while (now() < end) {
            player.update(now(), events);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        player.update(now(), events);
    };
    player.load({kClip}, now());
    // Preparing takes an unknown amount of real time, so this polls for about 5 seconds at most
    // and stops as soon as the callback has come.
    for (int i = 0; i < 500 && !prepared; ++i)
        run(0.01);
    ASSERT_TRUE(prepared);
    player.play(now());
    run(0.4);
    const int played = player.positionMs(now());
    // Well below the 400 ms that passed, since sound output may start late; the bound only has to
    // prove that the position moves.
    EXPECT_GT(played, 150);

    player.pause(now());
    // The position is taken a moment after the pause, so sound already on its way does not count
    // as movement in the comparison below.
    run(0.05);
    const int held = player.positionMs(now());
    run(0.4);
    EXPECT_NEAR(player.positionMs(now()), held, 30);

    player.seek(300, now());
    run(0.3);
    EXPECT_NEAR(player.shownFrame().ptsMs, 300, kFrameMs);
    player.play(now());
    run(0.5);
    // Playing on from 300 for half a second could reach about 800; more than 500 shows that it
    // moved, with room for a slow start.
    EXPECT_GT(player.positionMs(now()), 500);

    // Paused at the last frame, then back and on.
    player.seek(1950, now());
    player.pause(now());
    run(0.4);
    EXPECT_FALSE(completed);
    player.seek(500, now());
    run(0.2);
    player.play(now());
    run(0.5);
    // Starting from 500, both the position and the picture have to move on, so neither the sound
    // nor the frames may stay stuck at the end.
    EXPECT_GT(player.positionMs(now()), 700);
    EXPECT_GT(player.shownFrame().ptsMs, 600);
    EXPECT_FALSE(completed);
}

TEST_F(PlayerTest, ASeekPastTheEndCompletesTheSong) {
    load(kClip);
    run(0.2);
    // 60000 ms is far beyond the two-second clip; such a target counts as reaching the end and is
    // not an error.
    call("seek", "(I)V", {HostValue::ofInt(60000)});
    run(0.1);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 1u);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 0u);
}

TEST_F(PlayerTest, APackPlaysInPlaceAndHandsOverItsStill) {
    const std::string pack =
        makePack(dir_.path() + "song.npk", {{"s.jpg", kClips + "still.jpg"}, {"song.mp4", kClip}});
    loadPack(pack);
    run(0.05);
    ASSERT_EQ(count("nativeNotifyOnScreenShotReceived"), 1u);
    // The record describes the picture's bytes as text giving their number, so the test compares
    // that with the size of the original file.
    EXPECT_EQ(callbacks("nativeNotifyOnScreenShotReceived")[0]->args[0].text(),
              std::to_string(readFile(kClips + "still.jpg").size()) + " bytes");
    ASSERT_EQ(count("nativeNotifyOnPrepareComplete"), 1u);
    EXPECT_NEAR(callbacks("nativeNotifyOnPrepareComplete")[0]->args[2].asInt(), 2000, kFrameMs);
    run(2.2);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 1u);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 0u);
}

TEST_F(PlayerTest, BrokenSourcesReportOneErrorAndNoCompletion) {
    const std::string& d = dir_.path();
    const std::string whole = makePack(d + "whole.npk", {{"song.mp4", kClip}});
    const std::string bytes = readFile(whole);
    // A zip keeps its directory at the end, so the first half alone has lost the list of its
    // entries.
    dir_.write("cut.npk", bytes.substr(0, bytes.size() / 2));
    makePack(d + "nosong.npk", {{"s.jpg", kClips + "still.jpg"}});
    makePack(d + "deflated.npk", {{"song.mp4", kClip}}, true);
    const std::string movie = readFile(kClip);
    dir_.write("cut.mp4", movie.substr(0, movie.size() / 3));
    dir_.write("noise.mp4", std::string(4096, 'x'));
    // The zip itself is whole and its entry stored, so this case fails on the movie inside.
    // noise.mp4 must be written first, since makePack reads it.
    makePack(d + "noise.npk", {{"song.mp4", d + "noise.mp4"}});
    // Declared outside the loop, so it is still answering when its case is reached.
    TinyServer missing("", 404);

    struct Case {
        const char* what;
        bool pack;
        std::string path;
    };
    // The flag chooses between loadPack and load. Nothing is expected to listen on port 1, so that
    // stream is refused at once, while the last case connects and is answered with a 404.
    const Case cases[] = {
        {"a cut-off pack", true, d + "cut.npk"},
        {"a pack without the movie", true, d + "nosong.npk"},
        {"a compressed entry", true, d + "deflated.npk"},
        {"a pack of noise", true, d + "noise.npk"},
        {"no pack at all", true, d + "absent.npk"},
        {"a cut-off file", false, d + "cut.mp4"},
        {"a file of noise", false, d + "noise.mp4"},
        {"a movie not in the asset root", false, "intro_cover/absent.mp4"},
        {"a refused stream", false, "http://127.0.0.1:1/song.mp4"},
        {"a stream not found", false, missing.url("song.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_ = std::make_unique<DesktopHost>(config_, &clock_);
        // A new capture for each case, so the line looked for below cannot come from an earlier
        // one.
        testing_support::LogCapture log;
        c.pack ? loadPack(c.path) : load(c.path);
        // Longer than the whole clip, so a source that played in spite of its damage would have
        // time to report a completion.
        run(2.5);
        EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 1u);
        EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 0u);
        EXPECT_TRUE(log.contains("cannot play")) << "a log line says why";
    }
}

TEST_F(PlayerTest, AStreamFromALocalServerPlays) {
    TinyServer server(readFile(kClip));
    load(server.url("song.mp4"));
    run(0.05);
    ASSERT_EQ(count("nativeNotifyOnPrepareComplete"), 1u);
    EXPECT_NEAR(callbacks("nativeNotifyOnPrepareComplete")[0]->args[2].asInt(), 2000, kFrameMs);
    // Together with the first 0.05 seconds this passes the two-second length, so the stream has to
    // play to its end.
    run(2.2);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerComplete"), 1u);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 0u);
}

TEST_F(PlayerTest, EndingTheMovieDoesNotWaitForAStalledStream) {
    // Accepts the connection but never answers, so the player's read has nothing to return.
    // Leaving the test sets stop_, which ends the server's waiting loop.
    TinyServer silent("", 0);
    load(silent.url("song.mp4"));
    // Returns at once: the worker's blocked read gives up when told to stop.
    call("endMoviePlayer", "()V", {});
    // Updates after the end, so a late callback from the abandoned load would still be recorded;
    // stopping on request must count neither as prepared nor as an error.
    run(0.1);
    EXPECT_EQ(count("nativeNotifyOnPrepareComplete"), 0u);
    EXPECT_EQ(count("nativeNotifyOnMoviePlayerError"), 0u);
}

}  // namespace
