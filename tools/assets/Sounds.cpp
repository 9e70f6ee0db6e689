// Voices spoken by espeak-ng and tunes and effects synthesised by sox, all encoded as Ogg
// Vorbis. Every tool gets an argument vector, and recipe text reaches espeak-ng only through a
// file, so no recipe can add an option or name a file.
#include "tools/assets/Recipes.h"

#include "engine/base/Log.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

// Turns recipe entries into Ogg files by running outside programs and collecting the asset names
// in ctx.outputs. buildVoices works through numbers, phrases and questions, and each text goes
// through speak, which writes it to a scratch file, has it spoken to a WAV and passes that to
// encodeOgg. buildSounds sends each entry through synthesiseWav, which renders the tracks one by
// one and mixes them, and then through the same encodeOgg. Recipe values are checked before they
// become arguments, and the first failure ends the group. The scratch files are reused by name, so
// two builds must not share a work folder at the same time.
constexpr const char* kTag = "assetgen";
// Counts the notes of all tracks in one sound together, rests included, which bounds the length of
// the sox command lines.
constexpr int kMaxNotes = 4000;

// Both ends are included. The INT_MIN that intOf gives for a value of the wrong type falls outside
// every range used here.
bool inRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Fixed notation with four decimals, so a third of a second becomes 0.3333 and small values never
// turn into exponents.
std::string formatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An espeak-ng voice name: "ko", "cmn", "en-us".
bool validVoice(const std::string& v) {
    // Counts the leading lowercase letters, of which there must be two or three. "en-us" stops at
    // 2 and leaves a two-character suffix; "english" counts 7 and fails. A name starting with a
    // dash counts 0, so it cannot pass for an option.
    size_t i = 0;
    while (i < v.size() && isLower(v[i]))
        ++i;
    if (i < 2 || i > 3) return false;
    if (i == v.size()) return true;
    if (v[i] != '-') return false;
    const size_t rest = v.size() - i - 1;
    if (rest < 2 || rest > 8) return false;
    for (++i; i < v.size(); ++i)
        if (!isLower(v[i]) && !isDigit(v[i])) return false;
    return true;
}

// One pitch at p: a note ("C5", "A#4", "Eb3") or a frequency ("440", "261.6"); advances p.
bool readPitch(const std::string& s, size_t& p) {
    // A note needs its octave digit, 0 to 8: "A#4" moves p by three, while "A#" fails.
    if (p < s.size() && s[p] >= 'A' && s[p] <= 'G') {
        ++p;
        if (p < s.size() && (s[p] == '#' || s[p] == 'b')) ++p;
        if (p < s.size() && s[p] >= '0' && s[p] <= '8') return ++p, true;
        return false;
    }
    const size_t start = p;
    while (p < s.size() && isDigit(s[p]))
        ++p;
    // Between one and five digits may stand before the point, and a point must be followed by at
    // least one more, so "440." fails.
    if (p == start || p - start > 5) return false;
    if (p < s.size() && s[p] == '.') {
        const size_t fraction = ++p;
        while (p < s.size() && isDigit(s[p]))
            ++p;
        if (p == fraction) return false;
    }
    return true;
}

// One note's pitch: a pitch, or a sweep "C5-C6" / "C5~C6". Nothing else reaches sox.
bool validPitch(const std::string& s) {
    size_t p = 0;
    if (!readPitch(s, p)) return false;
    if (p < s.size() && (s[p] == '-' || s[p] == '~')) {
        ++p;
        if (!readPitch(s, p)) return false;
    }
    // Everything must be used up: "C5-C6" moves p through 2 and 3 to 5, its full length, while
    // "C5x" stops at 2 of 3 and is refused.
    return p == s.size();
}

// Speaks the text into a WAV file and encodes it under `name`.
bool speak(const Json::Value& recipe, const std::string& text, const std::string& name,
           GroupContext& ctx) {
    if (!isSafeAssetName(name)) {
        ENGINE_LOGE(kTag, "refusing voice name \"%s\"", name.c_str());
        return false;
    }
    // Both scratch files are overwritten by each call, so one text must be encoded before the next
    // is spoken.
    const std::string textFile = ctx.workDir + "/say.txt";
    const std::string wav = ctx.workDir + "/say.wav";
    if (!writeText(textFile, text)) {
        ENGINE_LOGE(kTag, "cannot write %s", textFile.c_str());
        return false;
    }
    const int speed = intOf(recipe, "speed", 140);
    const int pitch = intOf(recipe, "pitch", 60);
    if (!inRange(speed, 80, 450) || !inRange(pitch, 0, 99)) {
        ENGINE_LOGE(kTag, "voice speed lies in 80..450 and pitch in 0..99");
        return false;
    }
    const std::string voice = textOf(recipe, "voice", "");
    if (!validVoice(voice)) {
        ENGINE_LOGE(kTag, "bad espeak-ng voice \"%s\"", voice.c_str());
        return false;
    }
    // -b 1: the text file is UTF-8, which Korean, Chinese and kana need.
    if (!runProgram({"espeak-ng", "-b", "1", "-v", voice, "-s", std::to_string(speed), "-p",
                     std::to_string(pitch), "-w", wav, "-f", textFile})) {
        return false;
    }
    if (!encodeOgg(wav, ctx.root, name, intOf(recipe, "rate", 22050))) return false;
    // Listed only after encoding succeeded, so a failed voice never appears among the outputs.
    ctx.outputs.push_back(name);
    return true;
}

// The set is built on the first call and then shared. A wave name goes to sox as an argument of
// its own, so only these words are let through.
const std::set<std::string>& waves() {
    static const std::set<std::string> kWaves = {"sine",       "square",    "triangle",
                                                 "sawtooth",   "trapezium", "pluck",
                                                 "whitenoise", "pinknoise", "brownnoise"};
    return kWaves;
}

}  // namespace

bool encodeOgg(const std::string& wavPath, const std::string& root, const std::string& name,
               int rate) {
    if (!inRange(rate, 8000, 48000)) {
        ENGINE_LOGE(kTag, "%s: sample rate lies in 8000..48000", name.c_str());
        return false;
    }
    const std::string out = prepareOutput(root, name);
    if (out.empty()) return false;
    // sox writes under a temporary name so that a failed run never leaves a half-written file
    // under the final one. The .part ending says nothing about the format, which is why the
    // command names it with -t ogg.
    const std::string part = out + ".part";
    // -R: the same input gives the same bytes (fixed stream serial and dither seed).
    if (!runProgram({"sox", "-R", "-V1", wavPath, "-t", "ogg", "-C", "2", part, "rate",
                     std::to_string(rate), "channels", "1", "norm", "-1"})) {
        std::remove(part.c_str());
        return false;
    }
    std::error_code ec;
    // Within one folder the rename replaces an older file in a single step. The overload with an
    // error code reports a failure here instead of throwing.
    std::filesystem::rename(part, out, ec);
    if (ec) {
        ENGINE_LOGE(kTag, "cannot move %s into place: %s", name.c_str(), ec.message().c_str());
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool synthesiseWav(const Json::Value& sound, const std::string& workDir, const std::string& stem,
                   const std::string& wavPath) {
    const double tempo = numberOf(sound, "tempo", 120);
    const int rate = intOf(sound, "rate", 22050);
    const int repeat = intOf(sound, "repeat", 1);
    // The tempo test is a negated "within range" because NaN fails every comparison; asking
    // whether it is below 20 or above 600 would let NaN through.
    if (!(tempo >= 20 && tempo <= 600) || !inRange(rate, 8000, 48000) || !inRange(repeat, 1, 64)) {
        ENGINE_LOGE(kTag, "%s: tempo 20..600, rate 8000..48000, repeat 1..64", stem.c_str());
        return false;
    }
    // Seconds in one beat: a tempo of 120 gives 0.5.
    const double beat = 60.0 / tempo;
    std::vector<std::string> tracks;
    std::vector<double> volumes;
    int notes = 0;
    for (const Json::Value& track : member(sound, "tracks")) {
        const std::string wave = textOf(track, "wave", "sine");
        if (!waves().count(wave)) {
            ENGINE_LOGE(kTag, "%s: unknown wave \"%s\"", stem.c_str(), wave.c_str());
            return false;
        }
        // The stem keeps sounds apart and the number keeps tracks apart, as in sound0_track1.wav,
        // since all of them stay in the folder until the mix.
        const std::string file =
            workDir + "/" + stem + "_track" + std::to_string(tracks.size()) + ".wav";
        // -n stands for no input file, as the synth effects added below produce the audio
        // themselves.
        std::vector<std::string> argv = {"sox", "-R", "-V1", "-n", "-r", std::to_string(rate),
                                         "-c",  "1",  file};
        std::istringstream in(textOf(track, "notes", ""));
        std::string token;
        bool first = true;
        while (in >> token) {
            // Without a slash the whole token is the pitch and the note lasts one beat.
            const size_t slash = token.find('/');
            const std::string pitch = token.substr(0, slash);
            double beats = 1.0;
            if (slash != std::string::npos) {
                char* end = nullptr;
                const std::string count = token.substr(slash + 1);
                beats = std::strtod(count.c_str(), &end);
                // strtod has to consume the entire count, so "1x" is refused, and the negated
                // range also catches "nan" and the zero that "C5/" yields.
                if (end != count.c_str() + count.size() || !(beats > 0 && beats <= 64)) {
                    ENGINE_LOGE(kTag, "%s: bad length in note \"%s\"", stem.c_str(), token.c_str());
                    return false;
                }
            }
            if (pitch != "r" && !validPitch(pitch)) {
                ENGINE_LOGE(kTag, "%s: bad note \"%s\"", stem.c_str(), token.c_str());
                return false;
            }
            if (++notes > kMaxNotes) {
                ENGINE_LOGE(kTag, "%s: more than %d notes", stem.c_str(), kMaxNotes);
                return false;
            }
            const double seconds = beats * beat;
            // A colon makes sox start a new effects chain whose output follows the previous one,
            // so the notes play one after another in a single file.
            if (!first) argv.push_back(":");
            first = false;
            // A rest is a sine at 0 Hz: silence of the right length in the same chain.
            argv.insert(argv.end(),
                        {"synth", formatNumber(seconds), pitch == "r" ? std::string("sine") : wave,
                         pitch == "r" ? std::string("0") : pitch});
            // Short fades prevent clicks where notes meet, and they shrink with the note so they
            // cannot overlap. A note of 0.5 s fades in over 0.005 s and out over 0.02 s; one of
            // 0.01 s uses 0.0025 s for both.
            const double edge = std::min(0.02, seconds / 4);
            argv.insert(argv.end(), {"fade", "q", formatNumber(std::min(0.005, edge)),
                                     formatNumber(seconds), formatNumber(edge)});
        }
        // Still true only when no token was read, in which case sox would have no effect to make
        // sound with.
        if (first) {
            ENGINE_LOGE(kTag, "%s: a track without notes", stem.c_str());
            return false;
        }
        // Each track is rendered before the next is read, so a mistake in a later track shows up
        // after the earlier files exist.
        if (!runProgram(argv)) return false;
        tracks.push_back(file);
        const double volume = numberOf(track, "volume", 1.0);
        // Unlike tempo, a volume outside the range is not an error: zero, 1.5 or NaN all play at
        // full volume.
        volumes.push_back(volume > 0 && volume <= 1 ? volume : 1.0);
    }
    if (tracks.empty()) {
        ENGINE_LOGE(kTag, "%s: a sound needs a track", stem.c_str());
        return false;
    }
    std::vector<std::string> mix = {"sox", "-R", "-V1"};
    // Mixing needs at least two inputs, so a single track is passed as an ordinary input.
    if (tracks.size() > 1) mix.push_back("-m");
    // In sox -v applies to the input file that follows it, so each volume must come right before
    // its track.
    for (size_t i = 0; i < tracks.size(); ++i)
        mix.insert(mix.end(), {"-v", formatNumber(volumes[i]), tracks[i]});
    mix.push_back(wavPath);
    // sox counts the extra plays, so a recipe's repeat of 3 becomes 2 here.
    if (repeat > 1) mix.insert(mix.end(), {"repeat", std::to_string(repeat - 1)});
    const Json::Value& echo = member(sound, "echo");
    // An echo that is no number or lies outside the range is dropped without an error. A value of
    // 0.6 gives a decay of 0.3 after 120 ms, and as the effect follows repeat, its tail carries
    // over from one round into the next.
    if (echo.isNumeric() && echo.asDouble() > 0 && echo.asDouble() <= 1) {
        mix.insert(mix.end(), {"echo", "0.8", "0.7", "120", formatNumber(echo.asDouble() * 0.5)});
    }
    return runProgram(mix);
}

// "questions": {"folders": [...], "file": "{t}x{m}.wav", "text": "{t} times {m}?",
// "tables": [from, to], "multipliers": [from, to]}: one voice per pair, the numbers in words
// when the recipe speaks in words.
static bool speakQuestions(const Json::Value& recipe, const Json::Value& questions,
                           GroupContext& ctx) {
    const Json::Value& tables = member(questions, "tables");
    const Json::Value& multipliers = member(questions, "multipliers");
    const int t0 = intAt(tables, 0), t1 = intAt(tables, 1);
    const int m0 = intAt(multipliers, 0), m1 = intAt(multipliers, 1);
    const std::string file = textOf(questions, "file", "");
    const std::string pattern = textOf(questions, "text", "");
    const bool ranges = t0 >= 0 && t1 >= t0 && t1 <= 999 && m0 >= 0 && m1 >= m0 && m1 <= 999;
    // The range test comes first, so the product is only computed for bounds within 0..999 and
    // cannot overflow. Tables 2 to 9 with multipliers 1 to 12 give 8 * 12 = 96 questions; the
    // limit counts one folder, and each folder gets the full set.
    if (!ranges || (t1 - t0 + 1) * (m1 - m0 + 1) > 10000 || file.empty() || pattern.empty() ||
        member(questions, "folders").empty()) {
        ENGINE_LOGE(kTag, "questions need folders, a file, a text and two ranges within 0..999");
        return false;
    }
    const bool inWords = textOf(recipe, "speak", "digits") == "words";
    auto spoken = [&](int n) {
        return inWords ? numberInWords(n, member(recipe, "words")) : std::to_string(n);
    };
    for (const Json::Value& folder : member(questions, "folders")) {
        for (int t = t0; t <= t1; ++t) {
            for (int m = m0; m <= m1; ++m) {
                const std::string table = spoken(t);
                const std::string times = spoken(m);
                if (table.empty() || times.empty()) {
                    ENGINE_LOGE(kTag, "no words for %d or %d", t, m);
                    return false;
                }
                // Words go only into the spoken text. The file name takes digits in either mode,
                // so 2 and 3 in "{t}x{m}.wav" give 2x3.wav whatever the language.
                const std::string text = substitute(substitute(pattern, "t", table), "m", times);
                const std::string leaf =
                    substitute(substitute(file, "t", std::to_string(t)), "m", std::to_string(m));
                if (!speak(recipe, text, oggNameFor(textValue(folder) + "/" + leaf), ctx)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool buildVoices(const Json::Value& recipe, GroupContext& ctx) {
    // A recipe of phrases alone has no number list.
    const std::vector<int> numbers =
        recipe.isMember("numbers") ? expandNumbers(member(recipe, "numbers")) : std::vector<int>();
    // An empty list can mean that the recipe has none or that expandNumbers refused it; with
    // folders to fill, both are errors.
    if (numbers.empty() && !member(recipe, "folders").empty()) {
        ENGINE_LOGE(kTag, "voices for folders but no numbers to speak");
        return false;
    }
    const std::string file = textOf(recipe, "file", "{n}.wav");
    const bool inWords = textOf(recipe, "speak", "digits") == "words";
    for (const Json::Value& folder : member(recipe, "folders")) {
        for (int n : numbers) {
            const std::string text =
                inWords ? numberInWords(n, member(recipe, "words")) : std::to_string(n);
            // Checked before speaking, so a gap in the word table stops the build instead of
            // producing a silent file.
            if (text.empty()) {
                ENGINE_LOGE(kTag, "no words for %d", n);
                return false;
            }
            const std::string name =
                oggNameFor(textValue(folder) + "/" + substitute(file, "n", std::to_string(n)));
            if (!speak(recipe, text, name, ctx)) return false;
        }
    }
    for (const Json::Value& phrase : member(recipe, "phrases")) {
        const std::string text = textOf(phrase, "text", "");
        if (text.empty()) {
            ENGINE_LOGE(kTag, "phrase \"%s\" has no text", textOf(phrase, "name").c_str());
            return false;
        }
        if (!speak(recipe, text, oggNameFor(textOf(phrase, "name")), ctx)) return false;
    }
    const Json::Value& questions = member(recipe, "questions");
    // Questions are optional, and a recipe without them has succeeded by this point.
    return questions.isNull() || speakQuestions(recipe, questions, ctx);
}

bool buildSounds(const Json::Value& recipe, GroupContext& ctx) {
    int index = 0;
    for (const Json::Value& sound : member(recipe, "sounds")) {
        const std::string name = oggNameFor(textOf(sound, "name"));
        // Checked before synthesis, so a refused name costs no sox run.
        if (!isSafeAssetName(name)) {
            ENGINE_LOGE(kTag, "refusing sound name \"%s\"", name.c_str());
            return false;
        }
        // Numbered by position and not by asset name, so the scratch file names contain no recipe
        // text.
        const std::string stem = "sound" + std::to_string(index++);
        const std::string wav = ctx.workDir + "/" + stem + ".wav";
        if (!synthesiseWav(sound, ctx.workDir, stem, wav)) return false;
        // The default equals the one in synthesiseWav, so a recipe without a rate is rendered and
        // encoded at the same 22050 Hz.
        if (!encodeOgg(wav, ctx.root, name, intOf(sound, "rate", 22050))) return false;
        ctx.outputs.push_back(name);
    }
    return true;
}

}  // namespace assetgen
