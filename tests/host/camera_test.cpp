// The desktop camera through the bridge: the states and the capture report, the photo written
// at the preview's size, the album's configured answers and folder names from outside input,
// the generated picture and the webcam reader's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Classes/bridge/CameraProxy.h"
#include "engine/image/Image.h"
#include "host/desktop/CameraFeed.h"
#include "host/desktop/CameraPicture.h"
#include "host/desktop/CameraService.h"
#include "tests/host/HostFixture.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;

// Drives the desktop camera through CameraProxy, as the app does, and checks what comes back.
// CameraEars collects the proxy's callbacks, and CameraAsyncTest adds the steps the tests share:
// open a square preview, take a photo, wait for its report. A call on the proxy is followed by
// host().update(), which brings its reports, while the photo also needs the simulated clock moved
// on. The picture and crop functions are tested directly without a host, and the webcam reader
// runs on a real thread with a fake grabber, so those tests wait on real time.
struct CameraEars : CameraProxyHandler {
    CameraEars() { CameraProxy::sharedInstance()->setHandler(this); }
    std::vector<int> states;
    // path is what capture() was given, empty for the nullptr used here. file is the photo
    // written, empty when the capture failed.
    struct Capture {
        std::string path;
        bool ok;
        std::string file;
    };
    std::vector<Capture> captures;
    std::vector<std::pair<std::string, int>> registered;
    void onCameraProxyState(int32_t s) override { states.push_back(s); }
    void onCameraProxyCaptureComplete(const std::string& p, bool ok,
                                      const std::string& f) override {
        captures.push_back({p, ok, f});
    }
    void onCameraProxyRegisterPhotoAlbumComplete(const std::string& p, int32_t r) override {
        registered.emplace_back(p, r);
    }
};

class CameraAsyncTest : public HostFixture {
protected:
    // The capture scene's middle square on the default 1366 x 768 screen.
    void startSquare() {
        CameraProxyInitParam p;
        // The rectangle is given in fractions of the screen: 598 / 2732, about 0.219, is left free
        // on either side, and the width 768 / 1366 is about 0.562.
        p.left = (1366.f - 768.f) / (2.f * 1366.f);
        p.top = 0.f;
        p.width = 768.f / 1366.f;
        p.height = 1.f;
        CameraProxy::sharedInstance()->initCamera(p);
        CameraProxy::sharedInstance()->startCamera();
        host().update();
    }
    // Takes a photo and waits for its report.
    CameraEars::Capture take() {
        // The first update brings the shutter, and the second, half a simulated second later,
        // brings the photo's report.
        const size_t before = ears_.captures.size();
        CameraProxy::sharedInstance()->capture(nullptr);
        host().update();
        clock_.advance(0.5);
        host().update();
        // A fatal ASSERT cannot be used in a function that returns a value, so the line below
        // guards against an empty list itself.
        EXPECT_EQ(ears_.captures.size(), before + 1);
        return ears_.captures.empty() ? CameraEars::Capture{} : ears_.captures.back();
    }
    std::string albumDir() const { return dir_.path() + "data/album"; }

    // Built with the fixture, before a test calls start(), so it already listens when the host
    // comes up.
    CameraEars ears_;
};

TEST_F(CameraAsyncTest, CaptureWritesADecodableJpegOfThePreviewSizeAfterTheShutter) {
    start();
    startSquare();
    // The order counts: opened comes from initCamera, started from startCamera.
    EXPECT_EQ(ears_.states,
              (std::vector<int>{desktop_host::kCameraOpened, desktop_host::kCameraStarted}));
    EXPECT_TRUE(host().cameraPreview().running);

    CameraProxy::sharedInstance()->capture(nullptr);
    host().update();
    // The shutter comes first; the photo's report follows a moment later.
    EXPECT_EQ(ears_.states.back(), desktop_host::kCameraShutter);
    // The simulated clock has not moved yet, so the report cannot be due however long the test
    // really takes.
    EXPECT_TRUE(ears_.captures.empty());
    clock_.advance(0.5);
    host().update();
    ASSERT_EQ(ears_.captures.size(), 1u);
    const CameraEars::Capture shot = ears_.captures[0];
    EXPECT_TRUE(shot.ok);
    EXPECT_EQ(shot.path, "");
    EXPECT_EQ(fs::path(shot.file).parent_path(), fs::path(dir_.path() + "data/camera"));

    engine::Image photo;
    ASSERT_TRUE(photo.loadFile(shot.file));
    // The preview covers 768 / 1366 of a screen 1366 pixels wide and its full height, which makes
    // a photo of 768 x 768.
    EXPECT_EQ(photo.width(), 768);
    EXPECT_EQ(photo.height(), 768);
    EXPECT_FALSE(photo.hasAlpha());

    // Every photo gets its own file, so an older frame's last photo stays as it was.
    const auto second = take();
    EXPECT_TRUE(second.ok);
    EXPECT_NE(second.file, shot.file);

    CameraProxy::sharedInstance()->endCamera();
    host().update();
    EXPECT_EQ(ears_.states.back(), desktop_host::kCameraEnded);
    EXPECT_FALSE(host().cameraPreview().running);
}

TEST_F(CameraAsyncTest, NoRunningCameraOrNoCameraAtAllFailsTheCapture) {
    start();
    // No camera has been opened yet. The capture still gets its report, with ok false and no file,
    // so an app waiting for it is not left hanging.
    const auto early = take();
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.file, "");

    // A changed config_ takes effect when start() builds a new host from it.
    config_.camera = desktop_host::CameraMode::None;
    start();
    ears_.states.clear();
    startSquare();
    // One report for initCamera and one for startCamera.
    EXPECT_EQ(ears_.states, (std::vector<int>{desktop_host::kCameraUnavailable,
                                              desktop_host::kCameraUnavailable}));
    EXPECT_FALSE(take().ok);
    // Neither failed capture, on the first host or on the second, may leave a photo folder behind.
    EXPECT_FALSE(fs::exists(dir_.path() + "data/camera"));
}

TEST_F(CameraAsyncTest, AnOffScreenRectangleIsClampedAndALogLine) {
    start();
    testing_support::LogCapture log;
    CameraProxyInitParam p;
    p.left = 0.75f;
    p.top = -1.f;
    p.width = 0.5f;
    p.height = std::numeric_limits<float>::quiet_NaN();
    CameraProxy::sharedInstance()->initCamera(p);
    CameraProxy::sharedInstance()->startCamera();
    host().update();
    // Left 0.75 plus width 0.5 would end at 1.25, so the width is cut to 0.25. The top of -1
    // becomes 0, and the height, which is not a number, becomes the full 1.
    const auto preview = host().cameraPreview();
    EXPECT_FLOAT_EQ(preview.left, 0.75f);
    EXPECT_FLOAT_EQ(preview.top, 0.f);
    EXPECT_FLOAT_EQ(preview.width, 0.25f);
    EXPECT_FLOAT_EQ(preview.height, 1.f);
    EXPECT_TRUE(log.contains("not a rectangle on the screen"));
    engine::Image photo;
    ASSERT_TRUE(photo.loadFile(take().file));
    EXPECT_EQ(photo.width(), 342);  // a quarter of 1366, rounded
    EXPECT_EQ(photo.height(), 768);
}

TEST_F(CameraAsyncTest, SwitchFaceTurnsThePreviewAndThePhotos) {
    start();
    startSquare();
    EXPECT_FALSE(host().cameraPreview().mirrored);
    CameraProxy::sharedInstance()->switchFace();
    host().update();
    EXPECT_TRUE(host().cameraPreview().mirrored);
    EXPECT_EQ(ears_.states.back(), desktop_host::kCameraFaceSwitched);

    // The same moment's picture, mirrored, is the plain one read right to left.
    desktop_host::CameraFrame frame;
    // Both pictures are made from one frame, so a difference between them can come from the
    // mirroring alone.
    desktop_host::drawGeneratedScene(2.0, &frame);
    const engine::Image plain = desktop_host::previewPicture(frame, 200, 120, false);
    const engine::Image turned = desktop_host::previewPicture(frame, 200, 120, true);
    ASSERT_FALSE(plain.empty());
    for (int y = 0; y < 120; y += 7) {
        for (int x = 0; x < 200; x += 5) {
            // Column x of the plain picture matches column 199 - x of the turned one: 0 pairs with
            // 199, 195 with 4. The steps of 5 and 7 sample the picture instead of reading each
            // pixel.
            const auto a = plain.pixel(x, y), b = turned.pixel(199 - x, y);
            ASSERT_EQ(std::make_tuple(a.r, a.g, a.b), std::make_tuple(b.r, b.g, b.b))
                << x << "," << y;
        }
    }
}

TEST(CameraPictureTest, TheGeneratedSceneMovesWithTimeAndOnlyWithTime) {
    desktop_host::CameraFrame a, b, later;
    desktop_host::drawGeneratedScene(1.25, &a);
    desktop_host::drawGeneratedScene(1.25, &b);
    desktop_host::drawGeneratedScene(2.5, &later);
    ASSERT_EQ(a.width, desktop_host::kGeneratedWidth);
    // Four bytes a pixel, which the loop below relies on when it steps by 4.
    ASSERT_EQ(a.rgba.size(), size_t(a.width) * a.height * 4);
    EXPECT_EQ(a.rgba, b.rgba);
    size_t differing = 0;
    // A pixel adds at most 1, whether its red, its green or both changed.
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        differing += a.rgba[i] != later.rgba[i] || a.rgba[i + 1] != later.rgba[i + 1];
    // The face, the clouds and the sun's rays moved: a good part of the picture changed.
    EXPECT_GT(differing, a.rgba.size() / 4 / 50);
}

TEST(CameraPictureTest, ThePreviewCropsTheFrameToItsAspect) {
    using desktop_host::previewCrop;
    struct Case {
        int fw, fh, w, h;
        float x, y, cw, ch;
    } cases[] = {
        {640, 480, 768, 768, 80, 0, 480, 480},   // a square from a 4:3 sensor: sides cut
        {640, 480, 1366, 768, 0, 60, 640, 360},  // a wide screen: top and bottom cut
        {640, 480, 320, 240, 0, 0, 640, 480},    // the same aspect: all of it
    };
    for (const Case& c : cases) {
        // For the square the full height of 480 is kept and the width cut to 480, leaving (640 -
        // 480) / 2 = 80 at the left. For the wide screen the height is 640 x 768 / 1366, about
        // 359.8, which the tolerance of half a pixel lets pass as 360.
        const auto r = previewCrop(c.fw, c.fh, c.w, c.h);
        EXPECT_NEAR(r.x, c.x, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.y, c.y, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.width, c.cw, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.height, c.ch, 0.5f) << c.w << "x" << c.h;
    }
    desktop_host::CameraFrame frame;
    desktop_host::drawGeneratedScene(0.0, &frame);
    // A picture without width and a frame without pixels both give an empty image, not a failure.
    EXPECT_TRUE(desktop_host::previewPicture(frame, 0, 10, false).empty());
    EXPECT_TRUE(desktop_host::previewPicture({}, 10, 10, false).empty());
}

TEST_F(CameraAsyncTest, TheAlbumAnswersAsConfigured) {
    struct Case {
        int configured;
        // Result 0 means the photo was added. With 1 and 2 the configured number is reported and
        // nothing is copied.
        bool copied;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The rounds share one temporary folder, so the copy made in the first would make the
        // later checks for a missing folder fail.
        fs::remove_all(albumDir());
        config_.albumResult = c.configured;
        start();
        startSquare();
        const std::string photo = take().file;
        ears_.registered.clear();
        CameraProxy::sharedInstance()->registerToPhotoAlbum(photo, "Numbaroo");
        host().update();
        ASSERT_EQ(ears_.registered.size(), 1u);
        EXPECT_EQ(ears_.registered[0].second, c.configured);
        const fs::path folder = fs::path(albumDir()) / "Numbaroo";
        EXPECT_EQ(fs::exists(folder), c.copied);
        if (c.copied) {
            // The report names the album's copy, byte for byte the photo.
            const fs::path copy = ears_.registered[0].first;
            EXPECT_EQ(copy.parent_path(), folder);
            EXPECT_EQ(copy.filename().string().rfind("IMG_", 0), 0u);
            EXPECT_EQ(fs::file_size(copy), fs::file_size(photo));
        } else {
            // Without a copy, the report carries the path of the photo that was handed in.
            EXPECT_EQ(ears_.registered[0].first, photo);
        }
    }
}

TEST_F(CameraAsyncTest, RegisteringWhatIsNoPhotoFails) {
    start();
    const std::string text = dir_.write("notes.txt", "not a picture");
    // A file that holds no picture, a path where nothing exists, and a folder.
    for (const std::string& path : {text, dir_.path() + "missing.jpg", dir_.path()}) {
        ears_.registered.clear();
        CameraProxy::sharedInstance()->registerToPhotoAlbum(path, "Numbaroo");
        host().update();
        ASSERT_EQ(ears_.registered.size(), 1u) << path;
        EXPECT_EQ(ears_.registered[0].second, 2) << path;
    }
    // The photo is checked before the album folder is made, so a refused one leaves no trace.
    EXPECT_FALSE(fs::exists(albumDir()));
}

TEST_F(CameraAsyncTest, HostileAlbumNamesStayOneFolderInsideTheAlbum) {
    start();
    startSquare();
    const std::string photo = take().file;
    // 60 characters of three bytes make 180 bytes, well over the limit of 100 checked below. As
    // 100 is no multiple of 3, a cut by bytes alone would split a character; the longest whole cut
    // is 99.
    const std::string longKorean = [] {
        std::string s;
        for (int i = 0; i < 60; ++i)
            s += "\xEC\x88\xAB";  // 숫, three bytes
        return s;
    }();
    // The name with a zero byte is built with its length of 7, since otherwise the string would
    // end at the zero and the rest would not be tested.
    const std::string names[] = {"../../escape",
                                 "/etc",
                                 "..",
                                 ".",
                                 "",
                                 "a/b\\c",
                                 "  .hidden",
                                 std::string("nul\0cut", 7),
                                 "tab\there",
                                 longKorean,
                                 "\xEB\x84\x98\xEB\xB2\x84\xEB\xA3\xA8"};
    // canonical() needs an existing path. The album is not there yet, but its parent is, since the
    // photo was written below it.
    const fs::path album = fs::canonical(fs::path(albumDir()).parent_path()) / "album";
    for (const std::string& name : names) {
        ears_.registered.clear();
        CameraProxy::sharedInstance()->registerToPhotoAlbum(photo, name);
        host().update();
        ASSERT_EQ(ears_.registered.size(), 1u);
        ASSERT_EQ(ears_.registered[0].second, 0) << name;
        // Resolving the path removes dots and links, so a copy that landed elsewhere shows its
        // real place.
        const fs::path copy = fs::canonical(ears_.registered[0].first);
        const fs::path folder = copy.parent_path();
        // The folder's parent must be the album itself, which rules out both a way out of it and a
        // nested folder.
        EXPECT_EQ(folder.parent_path(), album) << name;
        const std::string leaf = folder.filename().string();
        EXPECT_NE(leaf[0], '.') << name;
        EXPECT_LE(leaf.size(), 100u) << name;
        EXPECT_EQ(leaf.find_first_of("/\\\t"), std::string::npos) << name;
        // Cut at a whole character: the name is still valid UTF-8 (multiples of three here).
        if (name == longKorean) {
            EXPECT_EQ(leaf.size() % 3, 0u);
        }
    }
    // Names that leave nothing usable fall back to the default folder, a separator becomes an
    // underscore, and a proper Korean name stays unchanged.
    EXPECT_EQ(desktop_host::albumFolderName(""), "Numbaroo");
    EXPECT_EQ(desktop_host::albumFolderName(".."), "Numbaroo");
    EXPECT_EQ(desktop_host::albumFolderName("a/b"), "a_b");
    EXPECT_EQ(desktop_host::albumFolderName("\xEB\x84\x98\xEB\xB2\x84\xEB\xA3\xA8"),
              "\xEB\x84\x98\xEB\xB2\x84\xEB\xA3\xA8");
}

// Frames on demand; fails after `failAfter` frames when set.
class FakeGrabber : public desktop_host::FrameGrabber {
public:
    // A negative failAfter means the grabber never fails.
    explicit FakeGrabber(std::atomic<int>* grabs, int failAfter = -1)
        : grabs_(grabs), failAfter_(failAfter) {}
    Result grab(desktop_host::CameraFrame* out) override {
        // fetch_add returns the value before the addition, so the first call has n = 0. The
        // counter is atomic because the reader's thread raises it while the test's thread may read
        // it.
        const int n = grabs_->fetch_add(1);
        if (failAfter_ >= 0 && n >= failAfter_) return Result::Failed;
        // Odd calls have nothing to give, so frames come from calls 0, 2, 4 and so on, and the
        // reader has to cope with the gaps.
        if (n % 2 == 1) return Result::Nothing;
        out->width = 2;
        out->height = 1;
        // Two pixels of four bytes. The call's number stands in byte 0, the first pixel's red, and
        // in byte 5, the second pixel's green, so a frame mixed from two grabs would show two
        // different numbers.
        out->rgba = {uint8_t(n), 0, 0, 255, 0, uint8_t(n), 0, 255};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return Result::Frame;
    }

private:
    // Not owned: the test's counter has to outlive the feed and its thread.
    std::atomic<int>* grabs_;
    int failAfter_;
};

TEST(CameraFeedThreadTest, TheReaderHandsOverWholeFramesAndStopsWhenTold) {
    std::atomic<int> grabs{0};
    auto feed = std::make_unique<desktop_host::CameraFeed>(std::make_unique<FakeGrabber>(&grabs));
    desktop_host::CameraFrame frame;
    uint64_t serial = 0, seen = 0;
    int copies = 0;
    // The reader runs on a real thread which the simulated clock does not move, so a real limit of
    // five seconds keeps a stuck reader from hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (copies < 20 && std::chrono::steady_clock::now() < until) {
        if (feed->latest(&frame, &serial)) {
            ++copies;
            // The serial has to grow with each copy, so the same frame is not handed over twice.
            // Frames may be skipped in between.
            EXPECT_GT(serial, seen);
            seen = serial;
            ASSERT_EQ(frame.rgba.size(), 8u);
            // Both pixels come from the same grab.
            EXPECT_EQ(frame.rgba[0], frame.rgba[5]);
        }
    }
    EXPECT_EQ(copies, 20);
    // The reader is still running, so a newer frame may or may not be there. What must not happen
    // is a success with the serial already seen.
    EXPECT_FALSE(feed->latest(&frame, &serial) && serial == seen);
    feed.reset();  // joins the reader
    EXPECT_GT(grabs.load(), 0);
}

TEST(CameraFeedThreadTest, ADeviceThatFailsEndsTheReader) {
    std::atomic<int> grabs{0};
    desktop_host::CameraFeed feed(std::make_unique<FakeGrabber>(&grabs, 3));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!feed.failed() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(feed.failed());
    // With failAfter 3, call 0 gives a frame, call 1 nothing, call 2 a frame and call 3 fails,
    // which makes two frames.
    EXPECT_EQ(feed.framesRead(), 2u);
}

TEST(CameraFeedTest, WhatIsNoWebcamDoesNotOpen) {
    testing_support::TempDir dir;
    // A path that does not exist, a device that is no camera, and an ordinary file.
    for (const std::string& device :
         {std::string("/nonexistent/video9"), std::string("/dev/null"), dir.write("f", "x")}) {
        std::string why;
        EXPECT_EQ(desktop_host::V4l2Grabber::open(device, &why), nullptr) << device;
        // The reason must name the device, so that a wrong setting can be recognised from the
        // message.
        EXPECT_NE(why.find(device), std::string::npos) << why;
    }
}

TEST_F(CameraAsyncTest, AWebcamThatWillNotOpenFallsBackToTheGeneratedPicture) {
    config_.camera = desktop_host::CameraMode::Webcam;
    config_.cameraDevice = "/nonexistent/video9";
    start();
    startSquare();
    // The camera counts as running although the webcam did not open, and the webcam flag tells
    // which source is shown.
    EXPECT_TRUE(host().cameraPreview().running);
    EXPECT_FALSE(host().cameraPreview().webcam);
    EXPECT_EQ(host().shownTexts().back(), "No webcam: showing the generated camera");
    // Captures go on working with the generated picture.
    EXPECT_TRUE(take().ok);
}

}  // namespace
}  // namespace host_test
