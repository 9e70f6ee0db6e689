// The SDL2_mixer backend on SDL's dummy audio driver: files found through FileUtils play, and
// the music and effect controls reach the mixer. Skipped where SDL cannot open even that.
#include "engine/audio/SdlAudioEngine.h"

#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

// One second of 8-bit mono silence at 8 kHz.
std::string silentWav() {
    const uint32_t samples = 8000;
    std::string wav = "RIFF";
    put32(wav, 36 + samples);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, 8000);
    put32(wav, 8000);
    put16(wav, 1);
    put16(wav, 8);
    wav += "data";
    put32(wav, samples);
    wav.append(samples, static_cast<char>(0x80));
    return wav;
}

class SdlAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(root_.path());
        root_.write("sound/tone.wav", silentWav());
    }
    void TearDown() override { engine::FileUtils::resetInstance(); }
    testing_support::TempDir root_;
};

TEST_F(SdlAudioEngineTest, PlaysThroughTheMixer) {
    std::unique_ptr<engine::SdlAudioEngine> audio = engine::SdlAudioEngine::open();
    if (!audio) GTEST_SKIP() << "SDL cannot open the dummy audio driver here";

    audio->playBackgroundMusic("sound/tone.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    const unsigned id = audio->playEffect("sound/tone.wav", true);
    EXPECT_NE(id, 0u);
    EXPECT_NE(audio->playEffect("sound/tone.wav", false), id);
    audio->stopEffect(id);
    audio->unloadEffect("sound/tone.wav");

    testing_support::LogCapture log;
    EXPECT_EQ(audio->playEffect("sound/missing.wav", false), 0u);
    audio->playBackgroundMusic("sound/missing.mp3", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(log.count("missing"), 2u);
    // Sounds are read like every other file: a device is refused, not streamed.
    EXPECT_EQ(audio->playEffect("/dev/zero", false), 0u);
    audio->playBackgroundMusic("/dev/zero", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(log.count("\"/dev/zero\" is not a regular file"), 2u);

    audio->end();
    // After end() every call is a harmless no-op.
    EXPECT_EQ(audio->playEffect("sound/tone.wav", false), 0u);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

}  // namespace
