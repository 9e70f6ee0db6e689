// The song packs and the catalogue that lists them: a song video of one table per album and
// content locale, the album's cover, and the catalogue with every pack's size and digest.
#include "tools/packs/Songs.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Process.h"
#include "tools/assets/Recipes.h"
#include "tools/packs/Pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace packgen {

using assetgen::Canvas;
using assetgen::intAt;
using assetgen::intOf;
using assetgen::member;
using assetgen::numberOf;
using assetgen::textOf;
using assetgen::textValue;

namespace {

constexpr const char* kTag = "packgen";
constexpr int kRate = 22050;  // espeak-ng speaks at this rate; the tune is made to match
// The most lines planSong lets one song have.
constexpr int kMaxLines = 12;

// Indexes wrap around, so callers may pass any number: with 6 colours, index 8 picks entry 2. An
// empty list or an unreadable colour gives the fallback instead of an error.
engine::Color4B colorOf(const Json::Value& list, size_t i, engine::Color4B fallback) {
    if (!list.isArray() || list.empty()) return fallback;
    engine::Color4B c;
    return assetgen::parseColor(textValue(list[Json::ArrayIndex(i % list.size())]), c) ? c
                                                                                       : fallback;
}

const engine::Color4B kWhite(255, 255, 255, 255);

// An empty file counts as read and leaves out empty, so callers have to check the size themselves.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings out errors of data still in the buffer, such as a full disk,
    // which the destructor would swallow.
    return bool(out.flush());
}

// The song's timing from the recipe: beats before the first line, for each line, and after.
struct Timing {
    // Seconds for one beat; the other fields count beats.
    double beat = 0.5;
    int lead = 2, perLine = 4, tail = 2;
    double lineStart(int i) const { return (lead + i * perLine) * beat; }
    // The length of the whole song: nine lines with the defaults last (2 + 36 + 2) * 0.5 = 20 s.
    double seconds(int lines) const { return (lead + lines * perLine + tail) * beat; }
};

bool readTiming(const Json::Value& songs, Timing& t) {
    const double tempo = numberOf(songs, "tempo", 120);
    t.lead = intOf(songs, "leadBeats", 2);
    t.perLine = intOf(songs, "beatsPerLine", 4);
    t.tail = intOf(songs, "tailBeats", 2);
    // The tempo test is written as a negated range so that a NaN is refused too. A line needs at
    // least one beat, as otherwise all lines would start together.
    if (!(tempo >= 40 && tempo <= 240) || t.lead < 0 || t.lead > 16 || t.perLine < 1 ||
        t.perLine > 16 || t.tail < 0 || t.tail > 16) {
        ENGINE_LOGE(kTag, "songs: tempo 40..240, beats 0..16 (a line at least 1)");
        return false;
    }
    t.beat = 60.0 / tempo;
    return true;
}

// The beats a bar of notes lasts ("C5/1 E5/0.5 ..."), or -1 when a length is unreadable;
// the notes themselves are checked by the synthesiser.
double beatsOf(const std::string& bar) {
    // Adds up the part after each slash, so "C5/1 E5/0.5" gives 1.5. An empty string gives 0,
    // which lets a track leave out its lead when leadBeats is 0.
    std::istringstream in(bar);
    std::string token;
    double total = 0;
    while (in >> token) {
        const size_t slash = token.find('/');
        if (slash == std::string::npos) {
            total += 1;
            continue;
        }
        const std::string count = token.substr(slash + 1);
        char* end = nullptr;
        const double beats = std::strtod(count.c_str(), &end);
        // The whole count must be a number above zero: "C5/1x" stops before the x, and "C5/" gives
        // zero beats, so both return -1.
        if (end != count.c_str() + count.size() || !(beats > 0)) return -1;
        total += beats;
    }
    return total;
}

// The tune of one song: each track's lead-in, one bar for each line (the bars taken in turn,
// starting at the table, so the tables do not all sound alike), and its ending.
bool tuneFor(const Json::Value& songs, int song, const SongPlan& plan, const Timing& timing,
             Json::Value& sound) {
    // The tunes are keyed by the song's number as text, "0" or "1", matching the (album - 1) % 2
    // that buildAlbumArt passes.
    const Json::Value& tune = member(member(songs, "tunes"), std::to_string(song).c_str());
    const Json::Value& tracks = member(tune, "tracks");
    if (!tracks.isArray() || tracks.empty()) {
        ENGINE_LOGE(kTag, "songs: song %d has no tune", song);
        return false;
    }
    sound = Json::Value(Json::objectValue);
    sound["tempo"] = numberOf(songs, "tempo", 120);
    sound["rate"] = kRate;
    for (const Json::Value& track : tracks) {
        const Json::Value& bars = member(track, "bars");
        const std::string lead = textOf(track, "lead"), tail = textOf(track, "tail");
        // Sums of fractional beats may miss the exact value by a rounding error, hence the
        // tolerance. A -1 from beatsOf can never match, because the expected lengths are not
        // negative, so unreadable notes fail here as well.
        if (!bars.isArray() || bars.empty() || std::fabs(beatsOf(lead) - timing.lead) > 1e-6 ||
            std::fabs(beatsOf(tail) - timing.tail) > 1e-6) {
            ENGINE_LOGE(kTag,
                        "songs: song %d: a track needs bars and a lead and tail as long "
                        "as leadBeats and tailBeats",
                        song);
            return false;
        }
        std::string notes = lead;
        const int lines = plan.lastMultiplier - plan.firstMultiplier + 1;
        for (int i = 0; i < lines; ++i) {
            // With four bars, table 2 starts at bar 2 and goes on with 3, 0, 1. Every bar is as
            // long as a line, so each track lasts exactly Timing::seconds for the song's lines.
            const std::string bar =
                textValue(bars[Json::ArrayIndex((plan.table + i) % bars.size())]);
            if (std::fabs(beatsOf(bar) - timing.perLine) > 1e-6) {
                ENGINE_LOGE(kTag, "songs: song %d: every bar lasts beatsPerLine beats", song);
                return false;
            }
            notes += " " + bar;
        }
        notes += " " + tail;
        Json::Value out;
        out["wave"] = textOf(track, "wave", "sine");
        out["volume"] = numberOf(track, "volume", 1.0);
        out["notes"] = notes;
        sound["tracks"].append(out);
    }
    return true;
}

// ---- Sound mixing -------------------------------------------------------------------------

uint32_t le32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow when shifted by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A mono PCM WAV (16 or 32 bits, as espeak-ng and sox write them) at kRate, as samples in
// -1 ... 1; false (logged) for anything else.
bool readWav(const std::string& path, std::vector<float>& samples) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes) || bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        ENGINE_LOGE(kTag, "%s is no WAV file", path.c_str());
        return false;
    }
    // Stays 0 until a "fmt " chunk has been read, so a data chunk that comes first is refused by
    // the bit check below.
    int bits = 0;
    size_t at = 12;
    // Walks the chunks, each with a four-letter name, a four-byte size and then its body. The
    // condition guarantees a complete chunk header before it is read.
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        // espeak-ng writing to a file it cannot seek leaves the sizes at their maximum.
        const size_t length = std::min<size_t>(size, bytes.size() - body);
        if (!std::memcmp(bytes.data() + at, "fmt ", 4) && length >= 16) {
            const uint16_t format = le16(bytes.data() + body);
            // Format 1 is plain PCM. 0xfffe is the extensible form, which keeps the real format
            // code 24 bytes into the chunk, so at least 26 bytes must be there.
            const bool pcm = format == 1 || (format == 0xfffe && length >= 26 &&
                                             le16(bytes.data() + body + 24) == 1);
            // Two bytes into the chunk is the channel count and four bytes in the sample rate.
            // Nothing is resampled or mixed down later, so both must already fit.
            if (!pcm || le16(bytes.data() + body + 2) != 1 ||
                le32(bytes.data() + body + 4) != uint32_t(kRate)) {
                ENGINE_LOGE(kTag, "%s: mono PCM at %d Hz expected", path.c_str(), kRate);
                return false;
            }
            bits = le16(bytes.data() + body + 14);
        } else if (!std::memcmp(bytes.data() + at, "data", 4)) {
            if (bits != 16 && bits != 32) {
                ENGINE_LOGE(kTag, "%s: 16 or 32 bit samples expected", path.c_str());
                return false;
            }
            const size_t width = size_t(bits / 8);
            samples.clear();
            // An incomplete sample at the end is dropped. Dividing by 32768 or 2147483648 maps the
            // most negative value to exactly -1 and the largest to just under 1.
            for (size_t i = body; i + width <= body + length; i += width) {
                samples.push_back(
                    bits == 16 ? float(int16_t(le16(bytes.data() + i))) / 32768.f
                               : float(double(int32_t(le32(bytes.data() + i))) / 2147483648.0));
            }
            return true;
        }
        // RIFF pads chunks to an even length: a body of 5 bytes takes up 6. Without this step the
        // next chunk name would be read one byte too early.
        at = body + length + (length & 1);
    }
    ENGINE_LOGE(kTag, "%s has no samples", path.c_str());
    return false;
}

// Cuts the quiet ends off a spoken line, leaving a few milliseconds so no word is clipped.
void trimSilence(std::vector<float>& samples) {
    constexpr float kQuiet = 0.01f;
    // 22050 / 50 = 441 samples, which is 20 ms.
    constexpr size_t kMargin = kRate / 50;
    // The kept part runs from first up to, but not including, last. If everything is quiet, first
    // reaches the end and only the final margin's worth of samples remains.
    size_t first = 0, last = samples.size();
    while (first < last && std::fabs(samples[first]) < kQuiet)
        ++first;
    while (last > first && std::fabs(samples[last - 1]) < kQuiet)
        --last;
    // Compared before subtracting because the values are unsigned: a difference below zero would
    // wrap to a huge index.
    first = first > kMargin ? first - kMargin : 0;
    last = std::min(samples.size(), last + kMargin);
    samples = std::vector<float>(samples.begin() + long(first), samples.begin() + long(last));
}

// Writes the low byte first, as WAV files require, whatever the byte order of the machine. put32
// builds on it and sends the low half first.
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xffff));
    put16(s, uint16_t(v >> 16));
}

// Writes a 44-byte header and then 16-bit mono samples at kRate. The first size counts everything
// after itself and "RIFF": 36 more header bytes plus two for each sample.
bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::string s = "RIFF";
    put32(s, uint32_t(36 + samples.size() * 2));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, kRate);
    // Bytes per second, then bytes per sample frame, then bits per sample. They must agree with
    // the mono 16-bit samples written below.
    put32(s, kRate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, uint32_t(samples.size() * 2));
    // Clamping comes before the conversion, since a value beyond 1 would not fit 16 bits and would
    // wrap into a loud click. 1.0 becomes 32767 and -1.0 becomes -32767.
    for (float v : samples)
        put16(s, uint16_t(int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f))));
    return writeFile(path, s);
}

// ---- Voices -------------------------------------------------------------------------------

// An espeak-ng voice name ("en-us", "ko", "cmn"): it goes on the command line.
bool validVoice(const std::string& v) {
    // Accepts two or three lower-case letters, optionally followed by a hyphen and 2 to 8
    // lower-case letters or digits. "en-us" and "cmn" pass; "e", "EN" and "en-" do not. As the
    // first character must be a letter, a name cannot look like an option.
    size_t i = 0;
    while (i < v.size() && v[i] >= 'a' && v[i] <= 'z')
        ++i;
    if (i < 2 || i > 3) return false;
    if (i == v.size()) return true;
    if (v[i] != '-' || v.size() - i - 1 < 2 || v.size() - i - 1 > 8) return false;
    for (++i; i < v.size(); ++i)
        if (!((v[i] >= 'a' && v[i] <= 'z') || (v[i] >= '0' && v[i] <= '9'))) return false;
    return true;
}

// A number as the locale's voice should read it: digits, or words for Japanese, whose voice
// reads kana and not digits.
std::string spoken(const Json::Value& voice, int n) {
    if (textOf(voice, "speak", "digits") == "words")
        return assetgen::numberInWords(n, member(voice, "words"));
    return std::to_string(n);
}

// The line "a × b = c" as the locale reads it, from its template with {a}, {b} and {c}, and
// {s}: the word after b that follows its last digit (Korean picks 은 or 는 by how b ends).
std::string spokenLine(const Json::Value& voice, int a, int b) {
    // An empty result means that the line cannot be spoken, and buildPack then stops. It arises
    // when a number has no words or the suffix for b's last digit is missing.
    const std::string sa = spoken(voice, a), sb = spoken(voice, b), sc = spoken(voice, a * b);
    if (sa.empty() || sb.empty() || sc.empty()) return "";
    std::string line = textOf(voice, "line");
    // The suffix table is consulted only if the template asks for it, so other locales need none.
    // For b = 12 the key is "2", and for b = 10 it is "0".
    if (line.find("{s}") != std::string::npos) {
        const std::string suffix =
            textOf(member(voice, "suffixes"), std::to_string(b % 10).c_str());
        if (suffix.empty()) return "";
        line = assetgen::substitute(line, "s", suffix);
    }
    line = assetgen::substitute(line, "a", sa);
    line = assetgen::substitute(line, "b", sb);
    return assetgen::substitute(line, "c", sc);
}

bool speakLine(const Json::Value& voice, const std::string& text, const std::string& workDir,
               int index, std::vector<float>& samples) {
    // The line's index in both names keeps the files of one song apart in the shared work folder.
    const std::string textFile = workDir + "/line" + std::to_string(index) + ".txt";
    const std::string wav = workDir + "/line" + std::to_string(index) + ".wav";
    const std::string name = textOf(voice, "voice");
    const int speed = intOf(voice, "speed", 160), pitch = intOf(voice, "pitch", 60);
    if (!validVoice(name) || speed < 80 || speed > 450 || pitch < 0 || pitch > 99) {
        ENGINE_LOGE(kTag, "bad voice \"%s\" (speed 80..450, pitch 0..99)", name.c_str());
        return false;
    }
    if (!writeFile(textFile, text)) {
        ENGINE_LOGE(kTag, "cannot write %s", textFile.c_str());
        return false;
    }
    // -b 1: the text is UTF-8; it reaches espeak-ng only through the file.
    return assetgen::runProgram({"espeak-ng", "-b", "1", "-v", name, "-s", std::to_string(speed),
                                 "-p", std::to_string(pitch), "-w", wav, "-f", textFile}) &&
           readWav(wav, samples);
}

// ---- Pictures -----------------------------------------------------------------------------

std::string lineText(int table, int m) {
    return std::to_string(table) + " × " + std::to_string(m) + " = " + std::to_string(table * m);
}

// Sky, hills and a ring of stars in the table's colours, behind both the cover and the lines.
Canvas drawBackground(const Json::Value& songs, const SongPlan& plan, int w, int h) {
    const Json::Value& palette = member(songs, "palette");
    Canvas canvas(w, h);
    // Tables start at 2, so table 2 gets the first sky.
    canvas.clear(colorOf(member(songs, "skies"), size_t(plan.table - 2),
                         engine::Color4B(127, 211, 255, 255)));
    const float fw = float(w), fh = float(h);
    // The hills are circles centred below the lower edge. At a height of 100, the first has its
    // centre at 130 and radius 55, the second 140 and 65, so both peak at 75, a quarter of the way
    // up.
    canvas.circle(fw * 0.15f, fh * 1.3f, fh * 0.55f,
                  colorOf(palette, size_t(plan.table) + 3, kWhite));
    canvas.circle(fw * 0.85f, fh * 1.4f, fh * 0.65f,
                  colorOf(palette, size_t(plan.table) + 5, kWhite));
    // Draws as many stars as the table's number, evenly spaced on an ellipse and starting at the
    // right: table 5 gets five, 72 degrees apart.
    for (int i = 0; i < plan.table; ++i) {
        const float a = float(i) / float(plan.table) * 6.2831853f;
        canvas.star(fw * 0.5f + std::cos(a) * fw * 0.42f, fh * 0.5f + std::sin(a) * fh * 0.4f,
                    fh * 0.05f, fh * 0.022f, 5, engine::Color4B(255, 255, 255, 150));
    }
    return canvas;
}

}  // namespace

// Gives the path relative to the content folder, such as "packs/ko/album_03.npk". buildCatalogue
// uses it both to find the pack and as the end of its address. The locale goes in unchecked, so
// the caller has to vet it.
std::string packName(const std::string& locale, int album) {
    char name[64];
    std::snprintf(name, sizeof name, "album_%02d.npk", album);
    return "packs/" + locale + "/" + name;
}

// Turns an album number into its table and range of multipliers. buildAlbumArt and buildPack both
// call it, so an album's pictures, tune and voice agree on the lines.
bool planSong(const Json::Value& songs, int album, SongPlan& plan) {
    const int albums = intOf(songs, "albums", 16);
    const Json::Value& list = member(songs, "songs");
    if (album < 1 || album > albums || albums > 16 || !list.isArray() || list.size() != 2) {
        ENGINE_LOGE(kTag,
                    "album %d: albums run from 1 to the recipe's count (at most 16), "
                    "two songs a table",
                    album);
        return false;
    }
    const int panel = album - 1;
    const Json::Value& song = list[Json::ArrayIndex(panel % 2)];
    // Each table fills two albums, one per song: albums 1 and 2 are table 2, album 5 is table 4
    // with the first song, and album 16 is table 9 with the second.
    plan.table = panel / 2 + 2;
    plan.firstMultiplier = intAt(member(song, "multipliers"), 0);
    plan.lastMultiplier = intAt(member(song, "multipliers"), 1);
    // Both ends are included, so a difference below kMaxLines allows at most 12 lines; multipliers
    // 1 to 9 make nine.
    if (plan.firstMultiplier < 1 || plan.lastMultiplier < plan.firstMultiplier ||
        plan.lastMultiplier - plan.firstMultiplier >= kMaxLines || plan.lastMultiplier > 99) {
        ENGINE_LOGE(kTag, "album %d: a song sings 1 to %d lines", album, kMaxLines);
        return false;
    }
    return true;
}

// Makes what an album's packs share in all locales: background.png, cover.jpg and tune.wav.
// buildPack reads all three from artDir, so this has to succeed first.
bool buildAlbumArt(const Json::Value& songs, int album, const std::string& fontPath,
                   const std::string& artDir) {
    SongPlan plan;
    Timing timing;
    if (!planSong(songs, album, plan) || !readTiming(songs, timing)) return false;
    const int w = intAt(member(songs, "size"), 0), h = intAt(member(songs, "size"), 1);
    // The size checked here also becomes the video's, since buildPack takes its frame size from
    // the background picture.
    if (w < 64 || h < 64 || w > 1920 || h > 1080 || w % 2 || h % 2) {
        ENGINE_LOGE(kTag, "songs: an even size up to 1920 x 1080");
        return false;
    }
    const engine::RefPtr<engine::Font> font = assetgen::loadFace(fontPath);
    if (!font) return false;
    std::error_code ec;
    std::filesystem::create_directories(artDir, ec);

    Canvas background = drawBackground(songs, plan, w, h);
    std::vector<uint8_t> png;
    if (!background.image().encodePng(png) ||
        !assetgen::writeAsset(artDir, "background.png", png)) {
        return false;
    }
    // The cover: the table's sign big in the middle, the song's lines below it.
    const Json::Value& palette = member(songs, "palette");
    // Drawn afresh for the cover, so the sign and range never land on background.png, over which
    // buildPack draws the lines.
    Canvas cover = drawBackground(songs, plan, w, h);
    const float fh = float(h);
    const std::string sign = std::to_string(plan.table) + " ×";
    const std::string range =
        std::to_string(plan.firstMultiplier) + " – " + std::to_string(plan.lastMultiplier);
    if (!cover.text(*font, sign, fh * 0.42f, float(w) * 0.5f, fh * 0.42f,
                    colorOf(palette, size_t(plan.table), kWhite), fh * 0.025f, kWhite) ||
        !cover.text(*font, range, fh * 0.16f, float(w) * 0.5f, fh * 0.78f,
                    colorOf(palette, size_t(plan.table) + 1, kWhite), fh * 0.015f, kWhite)) {
        ENGINE_LOGE(kTag, "album %d: the face cannot draw the cover", album);
        return false;
    }
    std::vector<uint8_t> jpg;
    if (!cover.image().encodeJpeg(jpg, 85) || !assetgen::writeAsset(artDir, "cover.jpg", jpg))
        return false;

    Json::Value sound;
    if (!tuneFor(songs, (album - 1) % 2, plan, timing, sound)) return false;
    const std::string tuneWork = artDir + "/tune.work";
    std::filesystem::create_directories(tuneWork, ec);
    const bool made = assetgen::synthesiseWav(sound, tuneWork, "tune", artDir + "/tune.wav");
    // The work folder goes away whether or not the synthesis worked, which is why the result is
    // kept in a variable first.
    std::filesystem::remove_all(tuneWork, ec);
    return made;
}

// Finishes the sound before the picture, because ffmpeg is started with the complete WAV and is
// then fed the frames. The zip is written last from the finished video and the album's cover.
bool buildPack(const Json::Value& songs, int album, const std::string& locale,
               const std::string& fontPath, const std::string& artDir, const std::string& workDir,
               const std::string& out) {
    SongPlan plan;
    Timing timing;
    if (!planSong(songs, album, plan) || !readTiming(songs, timing)) return false;
    const Json::Value& voice = member(member(songs, "locales"), locale.c_str());
    if (!voice.isObject()) {
        ENGINE_LOGE(kTag, "no voice for the locale \"%s\"", locale.c_str());
        return false;
    }
    const int fps = intOf(songs, "fps", 8);
    if (fps < 1 || fps > 30) {
        ENGINE_LOGE(kTag, "songs: 1..30 fps");
        return false;
    }
    engine::Image background;
    if (!background.loadFile(artDir + "/background.png")) {
        ENGINE_LOGE(kTag, "album %d: no background in %s", album, artDir.c_str());
        return false;
    }
    const engine::RefPtr<engine::Font> font = assetgen::loadFace(fontPath);
    if (!font) return false;
    std::error_code ec;
    // Whatever workDir holds is deleted, so it must belong to this pack alone. After a failure
    // from here on its files stay behind; only success removes them at the end.
    std::filesystem::remove_all(workDir, ec);
    std::filesystem::create_directories(workDir, ec);

    // The sound: the album's tune under the locale's voice, each line read as it appears.
    const int lines = plan.lastMultiplier - plan.firstMultiplier + 1;
    std::vector<float> mix;
    if (!readWav(artDir + "/tune.wav", mix)) return false;
    const float tuneVolume = float(numberOf(songs, "tuneVolume", 0.45));
    if (!(tuneVolume >= 0.f && tuneVolume <= 1.f)) {
        ENGINE_LOGE(kTag, "songs: tuneVolume lies in 0..1");
        return false;
    }
    // Brings the tune to exactly the song's length, cutting extra samples or adding silence: 20 s
    // need 441000 samples. The video's frame count comes from the same length.
    mix.resize(size_t(std::lround(timing.seconds(lines) * kRate)), 0.f);
    for (float& v : mix)
        v *= tuneVolume;
    for (int i = 0; i < lines; ++i) {
        const std::string text = spokenLine(voice, plan.table, plan.firstMultiplier + i);
        std::vector<float> said;
        if (text.empty() || !speakLine(voice, text, workDir, i, said)) {
            ENGINE_LOGE(kTag, "album %d (%s): line %d was not spoken", album, locale.c_str(), i);
            return false;
        }
        // espeak-ng pads both ends with silence; without it the voice starts on the line's
        // first beat and must end before the next line's.
        trimSilence(said);
        const double slot = timing.perLine * timing.beat;
        // With the defaults a line has 4 * 0.5 = 2 s, or 44100 samples. A longer reading is
        // refused because it would run into the next line's voice.
        if (double(said.size()) > slot * kRate) {
            ENGINE_LOGE(kTag, "album %d (%s): \"%s\" takes %.2f s, longer than its line's %.2f s",
                        album, locale.c_str(), text.c_str(), double(said.size()) / kRate, slot);
            return false;
        }
        const size_t at = size_t(std::lround(timing.lineStart(i) * kRate));
        // The voice is added on top of the tune, and the second condition keeps it inside the mix.
        for (size_t s = 0; s < said.size() && at + s < mix.size(); ++s)
            mix[at + s] += said[s];
    }
    // Tune and voice together can go beyond 1, which writeWav would clip. Scaling the whole mix
    // keeps their balance: a peak of 1.2 is multiplied by about 0.79. A mix that peaks at 0.95 or
    // less is left as it is.
    float peak = 0.f;
    for (float v : mix)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.95f)
        for (float& v : mix)
            v *= 0.95f / peak;
    const std::string wav = workDir + "/song.wav";
    if (!writeWav(wav, mix)) {
        ENGINE_LOGE(kTag, "cannot write %s", wav.c_str());
        return false;
    }

    // The picture: the lines one under another, each popping in on its first beat.
    const int w = background.width(), h = background.height();
    const std::string video = workDir + "/song.mp4";
    assetgen::ChildProcess ffmpeg;
    if (!ffmpeg.start(assetgen::rawFramesToMp4(std::to_string(w) + "x" + std::to_string(h), fps,
                                               wav, "ultrafast", true, video),
                      true)) {
        return false;
    }
    const Json::Value& palette = member(songs, "palette");
    // Shares 90 % of the height among the lines but counts at least six rows, so that a short song
    // does not get oversized text. Nine lines at a height of 480 give rows of 48.
    const float rowHeight = float(h) * 0.9f / float(std::max(lines, 6));
    const float top = float(h) * 0.05f + rowHeight * 0.5f;
    const int frames = int(std::lround(timing.seconds(lines) * fps));
    // The newest line's size on its first four frames: small, larger, slightly too large, then the
    // normal size it keeps.
    static const float kPop[] = {0.55f, 0.85f, 1.12f, 1.0f};
    std::vector<uint8_t> last;
    // No real state has these values, so the first frame is always drawn and last is never sent
    // empty.
    int lastShown = -1, lastPop = -1;
    bool fed = true;
    for (int f = 0; f < frames && fed; ++f) {
        const double t = double(f) / fps;
        int shown = 0;
        // Counts the lines that have started by time t. The small allowance lets a frame that
        // falls exactly on a line's start count despite rounding.
        while (shown < lines && timing.lineStart(shown) <= t + 1e-9)
            ++shown;
        const int pop =
            shown == 0
                ? 3
                : std::min(3, int(std::floor((t - timing.lineStart(shown - 1)) * fps + 1e-6)));
        // Frames between two lines are alike: draw once, send again.
        if (shown != lastShown || pop != lastPop) {
            Canvas canvas(w, h);
            canvas.draw(background, 0, 0);
            for (int i = 0; i < shown; ++i) {
                const float scale = i == shown - 1 ? kPop[pop] : 1.f;
                const float size = rowHeight * 0.78f * scale;
                canvas.text(*font, lineText(plan.table, plan.firstMultiplier + i), size,
                            float(w) * 0.5f, top + rowHeight * float(i),
                            colorOf(palette, size_t(plan.table + i), kWhite), size * 0.09f, kWhite);
            }
            // Keeps the finished pixels, because the canvas is gone before the next frames send
            // them again.
            last = canvas.image().data();
            lastShown = shown;
            lastPop = pop;
        }
        // A failed write ends the loop, so no more frames are drawn for a program that no longer
        // takes them.
        fed = ffmpeg.write(last.data(), last.size());
    }
    // finish() stands first so that it runs even after a failed write. The video counts only if
    // every frame was taken and the program ended well.
    if (!ffmpeg.finish() || !fed) {
        ENGINE_LOGE(kTag, "album %d (%s): the video was not made", album, locale.c_str());
        return false;
    }
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    if (!writePack(out, {{"song.mp4", video}, {"s.jpg", artDir + "/cover.jpg"}})) return false;
    std::filesystem::remove_all(workDir, ec);
    return true;
}

// ---- The catalogue ------------------------------------------------------------------------

namespace {

// A file entry's picture: its text on a band of the sky colour.
bool drawFilePicture(const engine::Font& font, const Json::Value& entry, const std::string& text,
                     const std::string& contentDir, const std::string& name) {
    // The size and colours come from the main entry, while text and name belong to the variant, so
    // all variants of an entry look alike but for their words.
    const int w = intAt(member(entry, "size"), 0), h = intAt(member(entry, "size"), 1);
    engine::Color4B sky, ink;
    if (w < 16 || h < 16 || w > 2048 || h > 2048 ||
        !assetgen::parseColor(textOf(entry, "sky", "#7fd3ff"), sky) ||
        !assetgen::parseColor(textOf(entry, "color", "#ff5a5f"), ink)) {
        ENGINE_LOGE(kTag, "file entry %s: a size up to 2048 and colours", name.c_str());
        return false;
    }
    Canvas canvas(w, h);
    canvas.clear(sky);
    canvas.roundRect(float(w) * 0.05f, float(h) * 0.1f, float(w) * 0.9f, float(h) * 0.8f,
                     float(h) * 0.2f, kWhite);
    if (!canvas.text(font, text, float(h) * 0.3f, float(w) * 0.5f, float(h) * 0.5f, ink)) {
        ENGINE_LOGE(kTag, "file entry %s: the face cannot draw its text", name.c_str());
        return false;
    }
    std::vector<uint8_t> png;
    return canvas.image().encodePng(png) && assetgen::writeAsset(contentDir, name, png);
}

// The value is always a text; structured values have to be turned into JSON text before they are
// passed in.
Json::Value configEntry(const std::string& key, const std::string& value) {
    Json::Value e;
    e["k"] = key;
    e["v"] = value;
    return e;
}

}  // namespace

// Measures and digests the packs as they lie in contentDir, so every locale's albums must be built
// before this runs. The document is written only at the very end, so a failure leaves an earlier
// catalogue.json as it was.
bool buildCatalogue(const Json::Value& songs, const Json::Value& catalogue,
                    const std::string& fontPath, const std::string& contentDir) {
    const std::string origin = textOf(catalogue, "origin");
    if (origin.rfind("http://", 0) != 0 || origin.back() != '/') {
        ENGINE_LOGE(kTag, "catalogue: the origin is an http address ending in \"/\"");
        return false;
    }
    const std::string fallback = textOf(catalogue, "fallbackLocale", "en");
    const int albums = intOf(songs, "albums", 16);
    Json::Value doc(Json::objectValue);
    for (const std::string& locale : member(songs, "locales").getMemberNames()) {
        if (!assetgen::isSafeAssetName(locale)) {
            ENGINE_LOGE(kTag, "catalogue: refusing the locale \"%s\"", locale.c_str());
            return false;
        }
        Json::Value list(Json::arrayValue);
        for (int album = 1; album <= albums; ++album) {
            const std::string name = packName(locale, album);
            const std::string path = contentDir + "/" + name;
            std::error_code ec;
            // This overload reports a missing file through ec instead of throwing, and the digest
            // is then left empty, so one test below covers both cases.
            const uintmax_t size = std::filesystem::file_size(path, ec);
            const std::string digest = ec ? "" : md5OfFile(path);
            // The limit is the largest signed 32-bit number, 2147483647 bytes.
            if (digest.empty() || size == 0 || size > 0x7fffffffu) {
                ENGINE_LOGE(kTag, "catalogue: the pack %s is missing or too large", name.c_str());
                return false;
            }
            Json::Value entry;
            entry["album_item_id"] = album;
            entry["data"]["url"] = origin + name;
            entry["data"]["size"] = Json::Int64(size);
            entry["data"]["checksum"] = digest;
            list.append(entry);
        }
        // The fallback locale's list has the plain key and the others add their name: with the
        // default "en", Korean packs go under "album_list_ko".
        doc[locale == fallback ? std::string("album_list") : "album_list_" + locale] = list;
    }
    if (!doc.isMember("album_list")) {
        ENGINE_LOGE(kTag, "catalogue: no packs for the fallback locale %s", fallback.c_str());
        return false;
    }

    Json::Value config(Json::arrayValue);
    for (const Json::Value& value : member(catalogue, "config")) {
        const Json::Value& v = member(value, "v");
        if (textOf(value, "k").empty() || !v.isString()) {
            ENGINE_LOGE(kTag, "catalogue: a configuration value needs a key and a text");
            return false;
        }
        config.append(configEntry(textOf(value, "k"), v.asString()));
    }
    const engine::RefPtr<engine::Font> font = assetgen::loadFace(fontPath);
    if (!font) return false;
    // Without indentation the writer puts everything on one line, which suits the small JSON texts
    // stored inside a value below.
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    for (const Json::Value& entry : member(catalogue, "files")) {
        const std::string key = textOf(entry, "k");
        // The entry itself comes first under its plain key, then each variant under key-language.
        // The pointers refer into the catalogue argument, which outlives the loop.
        std::vector<std::pair<std::string, const Json::Value*>> variants = {{key, &entry}};
        for (const Json::Value& variant : member(entry, "variants")) {
            const std::string lang = textOf(variant, "lang");
            // The language is joined to the key with a hyphen, so it may not contain one itself;
            // what follows the last hyphen of a variant's key is then its whole language.
            if (lang.empty() || lang.find('-') != std::string::npos) {
                ENGINE_LOGE(kTag, "catalogue: file entry \"%s\": a variant needs a language",
                            key.c_str());
                return false;
            }
            variants.push_back({key + "-" + lang, &variant});
        }
        for (const auto& [k, v] : variants) {
            const std::string name = textOf(*v, "name");
            if (key.empty() || !assetgen::isSafeAssetName(name) ||
                !drawFilePicture(*font, entry, textOf(*v, "text"), contentDir, name)) {
                ENGINE_LOGE(kTag, "catalogue: file entry \"%s\" was not made", k.c_str());
                return false;
            }
            Json::Value file;
            file["url"] = origin + name;
            // The value is itself JSON text holding the picture's address, and "vt" set to "file"
            // tells such an entry from the plain texts added above.
            Json::Value e = configEntry(k, Json::writeString(compact, file));
            e["vt"] = "file";
            config.append(e);
        }
    }
    doc["config"] = config;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return assetgen::writeAsset(contentDir, "catalogue.json",
                                Json::writeString(builder, doc) + "\n");
}

}  // namespace packgen
