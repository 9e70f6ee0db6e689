// Short movies: frames drawn here (bubbles with numbers rising behind a bouncing title) and
// piped raw into ffmpeg with a sox-made jingle; bit-exact flags keep the bytes reproducible.
#include "tools/assets/Recipes.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Process.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace assetgen {

namespace {

// Renders a movie in one pass: buildMovie() checks the recipe, has the sound made, lays out
// bubbles from a seeded generator, then draws the frames one by one and writes their raw bytes to
// an ffmpeg process. drawFrame() works only from the time and its arguments, so no state passes
// between frames. The sound file has to be ready before ffmpeg starts, and the movie gets its
// final name only once ffmpeg has finished.
constexpr const char* kTag = "assetgen";
constexpr float kPi = 3.14159265358979f;

struct Bubble {
    float x, phase, speed, radius;
    int number;
    size_t color;
};

// A fixed little generator: the same recipe draws the same frames on every machine.
struct Lcg {
    uint32_t state;
    // Dropping the low eight bits leaves 24, which a float holds exactly, so the result lies in
    // [0, 1) and is never rounded up to 1.
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

engine::Color4B colorAt(const std::vector<engine::Color4B>& palette, size_t i) {
    return palette.empty() ? engine::Color4B(255, 255, 255, 255) : palette[i % palette.size()];
}

// The title's scale over time: it springs in during the first second and then breathes.
float titleScale(float t) {
    // Starts at 0 and is about 1.04 at half a second; the (1 - t) factor brings it to 1 at t = 1,
    // where the sine below starts from 0, so the two parts meet without a jump.
    if (t < 1.f) return 1.f - std::cos(t * 6.f) * std::exp(-t * 5.f) * (1.f - t);
    return 1.f + 0.04f * std::sin((t - 1.f) * 2.f * kPi);
}

void drawFrame(Canvas& canvas, float t, const std::vector<Bubble>& bubbles,
               const std::vector<engine::Color4B>& palette, engine::Color4B sky,
               const engine::Font& font, const std::string& title) {
    const float w = float(canvas.width()), h = float(canvas.height());
    canvas.clear(sky);
    // Rolling hills along the bottom.
    canvas.circle(w * 0.2f, h * 1.25f, h * 0.55f, colorAt(palette, 3));
    canvas.circle(w * 0.75f, h * 1.35f, h * 0.65f, colorAt(palette, 2));
    for (const Bubble& b : bubbles) {
        // The fraction carries a bubble from just below the picture to just above it, so its wrap
        // is out of sight: height 480 and radius 40 go from y = 520 to y = -40.
        const float y = h + b.radius - std::fmod(b.phase + t * b.speed, 1.f) * (h + 2 * b.radius);
        const float x = b.x * w + std::sin(t * 2.f + b.phase * 6.f) * b.radius * 0.4f;
        canvas.circle(x, y, b.radius, colorAt(palette, b.color));
        canvas.circle(x - b.radius * 0.62f, y - b.radius * 0.55f, b.radius * 0.14f,
                      engine::Color4B(255, 255, 255, 200));
        canvas.text(font, std::to_string(b.number), b.radius * 1.1f, x, y,
                    engine::Color4B(255, 255, 255, 255));
    }
    const float size = h * 0.2f * titleScale(t);
    canvas.text(font, title, size, w * 0.5f, h * 0.45f, colorAt(palette, 0), size * 0.08f,
                engine::Color4B(255, 255, 255, 255));
}

}  // namespace

bool buildMovie(const Json::Value& recipe, GroupContext& ctx) {
    const std::string name = textOf(recipe, "name");
    const int w = intAt(member(recipe, "size"), 0), h = intAt(member(recipe, "size"), 1);
    const int fps = intOf(recipe, "fps", 24);
    const double seconds = numberOf(recipe, "seconds", 3.0);
    // An absent or broken size arrives as INT_MIN and fails the minimum; the negated test on
    // seconds also refuses NaN.
    if (w < 16 || h < 16 || w > 1920 || h > 1080 || w % 2 || h % 2 || fps < 1 || fps > 60 ||
        !(seconds > 0 && seconds <= 30)) {
        ENGINE_LOGE(kTag, "movie \"%s\": even size up to 1920 x 1080, 1..60 fps, up to 30 s",
                    name.c_str());
        return false;
    }
    std::vector<engine::Color4B> palette;
    for (const Json::Value& c : member(recipe, "palette")) {
        engine::Color4B color;
        if (!parseColor(textValue(c), color)) {
            ENGINE_LOGE(kTag, "movie \"%s\": bad colour", name.c_str());
            return false;
        }
        palette.push_back(color);
    }
    engine::Color4B sky(120, 200, 255, 255);
    if (recipe.isMember("sky") && !parseColor(textOf(recipe, "sky"), sky)) return false;
    const engine::RefPtr<engine::Font> font = loadFace(ctx.fontPath);
    if (!font) return false;

    const std::string audio = ctx.workDir + "/movie_audio.wav";
    if (!synthesiseWav(member(recipe, "audio"), ctx.workDir, "movie", audio)) return false;

    Lcg random{uint32_t(uint32_t(intOf(recipe, "seed", 7)))};
    std::vector<Bubble> bubbles;
    // A count that is not a whole number arrives as INT_MIN and becomes 1, so the division below
    // never has a zero divisor.
    const int count = std::max(1, std::min(40, intOf(recipe, "bubbles", 12)));
    for (int i = 0; i < count; ++i) {
        Bubble b;
        b.x = (float(i) + 0.5f) / float(count);
        // The order of the next() calls fixes the look: adding or swapping one changes the bubbles
        // a given seed produces.
        b.phase = random.next();
        b.speed = 0.15f + random.next() * 0.2f;
        b.radius = float(h) * (0.06f + random.next() * 0.05f);
        // A multiple from the tables 2 to 9: the second bubble has table 3, and a draw of 0.5
        // gives 3 * (1 + 4) = 15.
        b.number = (2 + i % 8) * (1 + int(random.next() * 9.f));
        b.color = size_t(i) % std::max<size_t>(1, palette.size());
        bubbles.push_back(b);
    }

    const std::string out = prepareOutput(ctx.root, name);
    if (out.empty()) return false;
    const std::string part = out + ".part";
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ChildProcess ffmpeg;
    if (!ffmpeg.start(rawFramesToMp4(size, fps, audio, "veryfast", false, part), true)) {
        return false;
    }
    const int frames = int(std::lround(seconds * fps));
    const std::string title = textOf(recipe, "title", "");
    bool fed = true;
    for (int i = 0; i < frames && fed; ++i) {
        Canvas canvas(w, h);
        drawFrame(canvas, float(i) / float(fps), bubbles, palette, sky, *font, title);
        fed = ffmpeg.write(canvas.image().data().data(), canvas.image().data().size());
    }
    // finish() stands first so that it runs even after a failed write; the part file is renamed
    // only when both are true.
    const bool done = ffmpeg.finish() && fed;
    std::error_code ec;
    if (done) std::filesystem::rename(part, out, ec);
    if (!done || ec) {
        ENGINE_LOGE(kTag, "movie \"%s\" was not made", name.c_str());
        std::remove(part.c_str());
        return false;
    }
    ctx.outputs.push_back(name);
    return true;
}

}  // namespace assetgen
