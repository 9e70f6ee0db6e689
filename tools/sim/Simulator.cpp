// The runner: launches the chosen app on the desktop host, then plays the steps frame by frame.
// Every touch goes to the host's layer first (an open box takes it), the way a finger on the
// device reaches a system dialog before the app. Call, event and text expectations look at what
// happened since the previous one of their kind, so a script reads as "do this, then see that".
#include "tools/sim/Simulator.h"

#include "Classes/framework/PlioCommand.h"
#include "Classes/framework/PlioPopupScene.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/menu/PopupKidsLock.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/image/Image.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/platform/TimeSource.h"
#include "engine/renderer/Renderer.h"
#include "tools/desktop/Screens.h"
#include "tools/sim/Launchers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sim {
namespace {

using desktop_host::DesktopHost;
using desktop_host::HostRecord;
using engine::Director;
using engine::Vec2;

// The tag the runner's own log lines carry; a failed step is not logged under it but printed to
// stderr by fail().
const char* const kTag = "sim";
constexpr size_t kCallsShown = 5;

// Rounds to the nearest whole frame, so a time worth 2.4 frames gives 2 and one worth 2.6 gives 3.
// Less than half a frame gives 0, which makes a wait or a hold run no frames at all.
int framesFor(double seconds) {
    return static_cast<int>(std::lround(seconds / kFrameTime));
}

std::string describeArgs(const bridge::HostArgs& args) {
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += args[i].describe();
    }
    return out + ")";
}

std::string describeRecord(const HostRecord& r) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", r.time);
    std::string out = std::string("    ") + time + " " + r.direction + " " + r.hostClass + "." +
                      r.method + describeArgs(r.args);
    // A call without a result ends after its arguments; the arrow appears when a value came back,
    // so a missing arrow in a report means void and not an empty text.
    if (r.result.type() != bridge::HostValue::Type::Void) out += " -> " + r.result.describe();
    return out;
}

// A pattern matches a text argument by its text, any other by its written form ("true", "7").
bool argMatches(const std::string& pattern, const bridge::HostValue& value) {
    if (value.type() == bridge::HostValue::Type::Text) return globMatch(pattern, value.text());
    return globMatch(pattern, value.describe());
}

// Compares by stored type before value, so a property saved under the wrong type fails even if it
// prints the same. Whole numbers are the lenient case: an expected 3 accepts an Int or Long 3 as
// well as a Float or Double 3.0.
bool valueMatches(const Value& expected, const bridge::HostValue& actual) {
    using T = bridge::HostValue::Type;
    switch (expected.type) {
        case Value::Type::Bool:
            return actual.type() == T::Bool && actual.asBool() == expected.boolean;
        case Value::Type::Int:
            if (actual.type() == T::Int || actual.type() == T::Long) {
                return actual.asLong() == expected.integer;
            }
            if (actual.type() == T::Float || actual.type() == T::Double) {
                return actual.asDouble() == double(expected.integer);
            }
            return false;
        // The other way round is strict: an expected 2.0 does not match an Int 2. The tolerance is
        // relative with a floor, so 1000 accepts a difference of 0.001 while 0.5 accepts 0.000001.
        // That leaves room for a value that passed through a float on its way to the store.
        case Value::Type::Double:
            if (actual.type() != T::Float && actual.type() != T::Double) return false;
            return std::fabs(actual.asDouble() - expected.real) <=
                   1e-6 * std::max(1.0, std::fabs(expected.real));
        case Value::Type::Text:
            return actual.type() == T::Text && globMatch(expected.text, actual.text());
    }
    return false;
}

// A node's click command as "name(arg,arg)"; a command from an "onClick" text also as its
// arguments alone ("panel,4"), which is how scripts usually name it.
bool clickMatches(const std::string& pattern, engine::Node* node) {
    // The cast also sorts out nodes without a command and nodes that keep some other object under
    // this key, so any node of the scene may be passed in.
    auto* command = dynamic_cast<PlioCommand*>(node->getUserObject(PlioScene::kOnClickKey));
    if (!command) return false;
    std::string args;
    for (size_t i = 0; i < command->getArgCount(); ++i)
        args += (i ? "," : "") + command->getArg(i);
    return globMatch(pattern, args) || globMatch(pattern, command->getName() + "(" + args + ")");
}

// An integer takes the smallest host type that holds it: 2147483647 becomes an Int and 2147483648
// a Long. valueMatches() accepts both types for an expected integer, so a script can set a number
// and check it later without knowing which one was chosen.
bridge::HostValue toHostValue(const Value& v) {
    switch (v.type) {
        case Value::Type::Bool:
            return bridge::HostValue::ofBool(v.boolean);
        case Value::Type::Int:
            if (v.integer >= INT32_MIN && v.integer <= INT32_MAX) {
                return bridge::HostValue::ofInt(static_cast<int32_t>(v.integer));
            }
            return bridge::HostValue::ofLong(v.integer);
        case Value::Type::Double:
            return bridge::HostValue::ofDouble(v.real);
        case Value::Type::Text:
            break;
    }
    return bridge::HostValue::ofText(v.text);
}

// Two words of state per seed bit pattern: the same seed always gives the same generator.
uint64_t splitmix(uint64_t* state) {
    // The state moves on by a fixed step and the result is mixed from a copy, so a state of 0 is
    // as good a start as any other. The sums and products are meant to wrap; that is well defined
    // because the type is unsigned.
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Seeds both sources of chance, the C library's rand() and the Well1024a state in PlioUtil. The
// one 32-bit seed is stretched over all state words by splitmix(), each taking the low half of a
// 64-bit result, so neighbouring seeds still give unrelated states. Leaving out either generator
// would make runs with equal seeds differ.
void seedRandom(uint32_t seed) {
    std::srand(seed);
    uint64_t state = seed;
    Well1024a::State words;
    for (auto& word : words)
        word = static_cast<uint32_t>(splitmix(&state));
    PlioUtil::setRandomState(words, 0);
}

// Plays one script from start to end. run() gathers host flags and the app name, lets the first
// step that needs the app trigger launch(), then hands steps to runStep(), which acts through
// touch() and frame() or looks through expect(). The host's growing lists of records, texts,
// shares and events are read from cursors kept here. The first failure ends the run, and the
// destructor takes down whatever launch() had built.
class Runner {
public:
    Runner(const Script& script, const Options& options)
        : script_(script), options_(options), config_(options.config), appName_(options.app) {}

    // Runs on the failing paths too, so the global hooks that point into this object are removed
    // however run() ended.
    ~Runner() { shutDown(); }

    // The order is checked over the whole script before anything starts, so a misplaced setup line
    // near the end costs no playing time. Launching is lazy: it waits for the first step that is
    // neither setup nor a property, and that same step is then run. A script that opens with a tap
    // therefore launches the app and taps in one go.
    int run() {
        if (!checkOrder()) return kFailed;
        const auto started = std::chrono::steady_clock::now();
        for (const Step& step : script_.steps) {
            if (step.kind == StepKind::HostFlag) {
                if (!applyHostFlag(step)) return kFailed;
                continue;
            }
            if (step.kind == StepKind::App) {
                // With several such lines the last one before the launch decides, and it overrides
                // the app given in the options.
                appName_ = step.name;
                continue;
            }
            // Properties before the launch are in the store when the app starts.
            if (!launched_ && step.kind == StepKind::Property) continue;
            if (!launched_ && !launch(step)) return kFailed;
            std::string why;
            if (!runStep(step, &why)) {
                fail(step, why);
                return kFailed;
            }
        }
        // A script made of nothing but setup and property lines still has to prove that the app
        // starts. The placeholder step gives fail() something to print; it is not part of the
        // script, so launch() sees it as coming after all steps.
        if (!launched_) {
            Step none;
            none.source = "(end of script)";
            if (!launch(none)) return kFailed;
        }
        writeMissingAssets();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("numbaroo-sim: %s: %zu steps passed (%.2f simulated seconds in %.2f s)\n",
                    script_.name.c_str(), script_.steps.size(), simulatedSeconds(), wall);
        return kPassed;
    }

private:
    // Host flags and the app to run shape the launch, so they come before anything runs.
    bool checkOrder() {
        // Properties do not count as running, so setup lines and properties may be mixed freely at
        // the top. For example property, app, tap is accepted, while tap, app is refused at the
        // second line.
        bool running = false;
        for (const Step& step : script_.steps) {
            if (step.isSetup() && running) {
                fail(step,
                     "this sets what the app starts with; put the line above the first "
                     "step that runs the app");
                return false;
            }
            if (!step.isSetup() && step.kind != StepKind::Property) running = true;
        }
        return true;
    }

    bool applyHostFlag(const Step& step) {
        // applyFlag() reads an argv like that of a main function, so a program name fills slot 0
        // and the flag sits at index 1. The pointers lead into the strings of words, which must
        // not grow or change once argv has been filled.
        std::vector<std::string> words{"numbaroo-sim", step.name};
        words.insert(words.end(), step.args.begin(), step.args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string error;
        const int taken = config_.applyFlag(int(words.size()), argv.data(), 1, &error);
        // The count taken includes the flag's own name, hence the one added to the number of
        // values. A flag written with three values of which it uses two returns 3 instead of the 4
        // needed, and the message says it takes 2 values. Leftover words are thus an error and not
        // silently dropped.
        if (taken <= 0 || size_t(taken) != step.args.size() + 1) {
            fail(step, taken < 0    ? error
                       : taken == 0 ? "\"" + step.name + "\" is not a host flag:\n" +
                                          desktop_host::HostConfig::flagsUsage()
                                    : "the flag takes " + std::to_string(taken - 1) + " values");
            return false;
        }
        return true;
    }

    bool launch(const Step& at) {
        // Set before anything can go wrong, because shutDown() and the reports in fail() both
        // depend on it. A launch that stops halfway is then still cleaned up; the price is that
        // shutDown() must cope with an app_ or host_ that was never made.
        launched_ = true;
        if (config_.clockStart <= 0.0) config_.clockStart = kDefaultClockStart;
        // Emptying applies to the default folder alone. A writable folder chosen by a host flag or
        // the options keeps its contents, which lets a script start from saved data.
        if (config_.writableDir.empty()) {
            // The run's own folder starts empty every time, so runs do not depend on each other.
            config_.writableDir = options_.outDir + "/writable";
            std::error_code ec;
            std::filesystem::remove_all(config_.writableDir, ec);
        }
        if (config_.logDir.empty()) config_.logDir = options_.outDir;
        if (config_.outboxDir.empty()) {
            // What the run shared, beside its logs, for scripts and people to look at.
            config_.outboxDir = options_.outDir + "/outbox";
            std::error_code ec;
            std::filesystem::remove_all(config_.outboxDir, ec);
        }
        if (!engine::FileUtils::createDirectory(config_.writableDir) ||
            !engine::FileUtils::createDirectory(config_.logDir)) {
            fail(at, "the folders " + config_.writableDir + " and " + config_.logDir +
                         " cannot be made");
            return false;
        }
        // The host appends its records; this run's files hold this run alone, and exist even
        // when nothing was recorded.
        for (const char* file : {"/host-calls.jsonl", "/analytics.jsonl", "/shares.jsonl"}) {
            // The unnamed stream empties or creates the file and closes it again in the same
            // statement. This has to come before the host is built below, or records of this run
            // could be wiped.
            std::ofstream(config_.logDir + file, std::ios::trunc);
        }
        const Launcher* launcher = findLauncher(appName_);
        if (!launcher) {
            fail(at, "there is no app \"" + appName_ + "\" (numbaroo-sim --list-apps)");
            return false;
        }

        clock_ = std::make_unique<desktop_host::SimulatedClock>(config_.clockStart);
        // The lambda keeps a plain pointer, and the host gets the same one, so app and host agree
        // on the time to the last digit. clock_ must outlive both uses; shutDown() drops the host
        // and clears the time source before the member is destroyed.
        desktop_host::SimulatedClock* clock = clock_.get();
        engine::timesource::setSource([clock] { return clock->now(); });
        // Comes before the app is created, so that random draws made during its start are covered
        // by the seed as well.
        seedRandom(options_.seed);

        engine::FileUtils* files = engine::FileUtils::getInstance();
        if (!options_.resources.empty()) files->setResourceRoot(options_.resources);
        files->setWritablePath(config_.writableDir);
        // The three observers hold this runner's address inside globally reachable objects.
        // Whoever adds another one must also clear it in shutDown(), or it would be called on a
        // runner that no longer exists.
        files->setMissingFileObserver([this](const std::string& name) { noteMissing(name); });
        files->setFoundFileObserver(
            [this](const std::string&, const std::string& path) { noteUsed(path); });
        engine::setImageWriteObserver([this](const std::string& path) { noteWritten(path); });

        width_ = config_.screenWidth;
        height_ = config_.screenHeight;
        // The pictures the screens are built from are textures, so a context is current from
        // the start; the director only draws when a step asks.
        gl_ = engine::HeadlessGLContext::create(width_, height_);
        if (!gl_ || !renderer_.init()) {
            fail(at, "no headless GL context (EGL on Mesa is needed)");
            return false;
        }
        renderer_.makeActive();
        renderer_.setDefaultFramebuffer(gl_->framebuffer(), width_, height_);

        host_ = std::make_unique<DesktopHost>(config_, clock);
        host_->install();
        // Stores the properties that run() skipped, in script order, so a key set twice ends with
        // its later value. The stop is found by address: `at` is the very element of script_.steps
        // that caused the launch, and passing a copy of it would make the loop apply later
        // properties too. With the placeholder from the end of run() nothing matches, and all
        // properties are applied, as they should be.
        for (const Step& step : script_.steps) {
            if (&step == &at) break;
            if (step.kind == StepKind::Property)
                host_->setProperty(step.name, toHostValue(step.value));
        }

        Director* director = Director::getInstance();
        // Without a renderer the director runs its frames undrawn, which keeps long waits cheap.
        // draw() lends it renderer_ for a single picture.
        director->setRenderer(nullptr);
        // The handler merely sets a flag; needsApp() and the expectation of an ended app look at
        // it later, so the end can come in the middle of a step's frames.
        director->setEndHandler([this] { ended_ = true; });
        LaunchContext context;
        context.screenWidth = width_;
        context.screenHeight = height_;
        context.host = host_.get();
        context.outDir = options_.outDir;
        app_ = launcher->create(context);
        // The scope opens before the app runs and closes when this method returns, after the first
        // frame, so what the app autoreleases while starting is still covered by a pool.
        engine::PoolScope pool;
        if (!app_ || !app_->run()) {
            fail(at, "the app \"" + appName_ + "\" did not start (see the log above)");
            return false;
        }
        // The first frame brings the first scene on stage.
        frame();
        return true;
    }

    // Undoes launch() in an order that matters. The observers and the end handler go first, so
    // tearing down scenes cannot call back into the runner. The director lets go of its scenes
    // before the app is destroyed, the app goes before the host it was given, and the time source
    // is cleared last because the others may still ask for the time. Clearing launched_ makes a
    // second call do nothing.
    void shutDown() {
        if (!launched_) return;
        engine::FileUtils::getInstance()->setMissingFileObserver(nullptr);
        engine::FileUtils::getInstance()->setFoundFileObserver(nullptr);
        engine::setImageWriteObserver(nullptr);
        Director* director = Director::getInstance();
        director->setEndHandler(nullptr);
        director->reset();
        app_.reset();
        director->setRenderer(nullptr);
        host_.reset();
        engine::timesource::setSource(nullptr);
        launched_ = false;
    }

    double simulatedSeconds() const { return clock_ ? clock_->now() - config_.clockStart : 0.0; }

    // ---- Frames ----------------------------------------------------------------------------

    void frame() {
        // Time moves first, then the host, then the app, so a host report due at the new time
        // reaches the app within the same frame. Changing the order would shift when reactions
        // appear and could break scripts that wait an exact time.
        clock_->advance(kFrameTime);
        engine::PoolScope pool;
        host_->update();
        Director::getInstance()->mainLoop(float(kFrameTime));
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            frame();
    }

    // ---- Finding points ----------------------------------------------------------------------

    // Where nodes are looked for: the scene on stage, or the one a transition brings in.
    engine::Scene* stageScene() const {
        engine::Scene* scene = Director::getInstance()->getRunningScene();
        // While a transition plays, the running scene is the transition itself, which holds none
        // of the nodes a script means. Its incoming scene can be null, so the result has to be
        // checked like that of an empty stage.
        if (auto* transition = dynamic_cast<engine::TransitionScene*>(scene)) {
            return transition->getInScene();
        }
        return scene;
    }

    std::string sceneLabel() const {
        // During a transition the label names both, in the form "Fade to Menu" for a transition
        // class Fade bringing in a scene Menu, so a failure message shows why a scene was not yet
        // the running one.
        engine::Scene* running = Director::getInstance()->getRunningScene();
        if (!running) return "(launch)";
        std::string label = running->getClassName();
        if (auto* transition = dynamic_cast<engine::TransitionScene*>(running)) {
            if (transition->getInScene()) {
                label += " to " + std::string(transition->getInScene()->getClassName());
            }
        }
        return label;
    }

    // The popup drawn last on the scene (popups are the scene's children, on top by z-order).
    PlioPopupScene* topPopup() const {
        engine::Scene* scene = stageScene();
        if (!scene) return nullptr;
        PlioPopupScene* top = nullptr;
        for (engine::Node* child : scene->getChildren()) {
            auto* popup = dynamic_cast<PlioPopupScene*>(child);
            // Later children overwrite earlier ones, so the last visible popup wins. A popup that
            // is hidden but still attached does not cover the one below it.
            if (popup && popup->isVisible()) top = popup;
        }
        return top;
    }

    // Every node a node target names, in search order.
    engine::RefVector<engine::Node> findNodes(const Target& target) const {
        engine::Scene* scene = stageScene();
        engine::RefVector<engine::Node> found;
        if (target.kind == Target::Kind::Tag) {
            PlioUtil::findAllChildsByTag(scene, target.tag, found);
        } else if (target.kind == Target::Kind::Click) {
            // The visitor returns false even on a match, so the walk goes on and collects the
            // later ones a target's index may ask for.
            PlioUtil::walk(scene, PlioUtil::kUnlimitedDepth, true, [&](engine::Node* n) {
                if (clickMatches(target.stringTag, n)) found.pushBack(n);
                return false;
            });
        } else {
            PlioUtil::findAllChildsByTag(scene, target.stringTag, found);
        }
        // The filter works before the index is applied. With three matches of which the first is
        // hidden, index 0 then means the second one. Without the filter the index counts hidden
        // and off-screen nodes too.
        if (!target.shownOnly) return found;
        engine::RefVector<engine::Node> touchable;
        for (engine::Node* node : found) {
            bool shown = true;
            // A node's own flag is not enough: a visible button in a hidden panel is not on the
            // screen, so its parents are asked as well. The position test uses the node's middle
            // without the target's offset.
            for (engine::Node* n = node; n && shown; n = n->getParent())
                shown = n->isVisible();
            const Vec2 pixel = pixelOf(node, Vec2());
            if (shown && pixel.x >= 0.f && pixel.y >= 0.f && pixel.x < float(width_) &&
                pixel.y < float(height_)) {
                touchable.pushBack(node);
            }
        }
        return touchable;
    }

    // The middle of the node's own rectangle in view pixels, moved by `offset` design points: a
    // scroll view's content size is its container's, but a finger lands on the view.
    Vec2 pixelOf(engine::Node* node, const Vec2& offset) const {
        // The bounding box is in the parent's coordinates, so the parent converts it; a node
        // without a parent is taken to be in world space already. A box at (100, 50) of 40 by 20
        // has its middle at (120, 60). The offset is added before the change to pixels and
        // therefore counts in design points, whatever the screen size.
        const engine::Rect box = node->getBoundingBox();
        const Vec2 centre(box.origin.x + box.size.width * 0.5f,
                          box.origin.y + box.size.height * 0.5f);
        const Vec2 world =
            node->getParent() ? node->getParent()->convertToWorldSpace(centre) : centre;
        return Director::getInstance()->convertToUI(world + offset);
    }

    engine::Node* findNode(const Target& target, std::string* why) const {
        const engine::RefVector<engine::Node> found = findNodes(target);
        // The index counts from 0, so two matches allow 0 and 1. Asking for 2 fails with a message
        // that gives the count, which tells a wrong index from a wrong tag.
        if (size_t(target.index) < found.size()) return found.at(size_t(target.index));
        *why = target.describe() + ": the scene " + sceneLabel() + " has " +
               std::to_string(found.size()) + " such node(s)";
        return nullptr;
    }

    // The target in view pixels (origin top-left), or false with the reason.
    bool resolve(const Target& target, Vec2* pixel, std::string* why) {
        Director* director = Director::getInstance();
        if (target.kind == Target::Kind::Screen) {
            *pixel = Vec2(target.x, target.y);
        } else if (target.kind == Target::Kind::Design) {
            *pixel = director->convertToUI(Vec2(target.x, target.y));
        } else {
            engine::Node* node = findNode(target, why);
            if (!node) return false;
            *pixel = pixelOf(node, Vec2(target.dx, target.dy));
        }
        // The upper edges are excluded: on a screen 640 wide, x = 639.5 passes and 640 fails.
        // expectPixel() relies on this when it cuts the point down to whole numbers and uses them
        // to index the picture.
        if (pixel->x < 0.f || pixel->y < 0.f || pixel->x >= float(width_) ||
            pixel->y >= float(height_)) {
            char where[64];
            std::snprintf(where, sizeof where, "(%.1f, %.1f)", pixel->x, pixel->y);
            *why = target.describe() + " is off the " + std::to_string(width_) + " x " +
                   std::to_string(height_) + " screen, at pixel " + where;
            return false;
        }
        return true;
    }

    // ---- Touches -----------------------------------------------------------------------------

    // phase 0 down, 1 moved, 2 up. The host's layer sees the touch first; a finger that went
    // down on the host's layer stays there until it is lifted.
    void touch(int phase, int finger, const Vec2& p) {
        // Ownership of the finger is decided once, on the way down, by whether the host took the
        // touch. Moves and the release follow that decision even if the box has closed meanwhile,
        // so the app does not get the end of a touch it never saw begin.
        if (phase == 0) hostFingers_[finger] = host_->touch(0, p.x, p.y);
        const bool toHost = hostFingers_[finger];
        if (toHost) {
            if (phase != 0) host_->touch(phase, p.x, p.y);
        } else if (phase == 0) {
            engine::input::touchDown(finger, p.x, p.y);
        } else if (phase == 1) {
            engine::input::touchMove(finger, p.x, p.y);
        } else {
            engine::input::touchUp(finger, p.x, p.y);
        }
        if (phase == 2) hostFingers_.erase(finger);
        // fingerAt_ doubles as the record of which fingers are down. The press, move, release and
        // drag steps look for an entry here, so a touch sent around this method would confuse
        // their checks.
        if (phase == 0) fingerAt_[finger] = p;
        if (phase == 1) fingerAt_[finger] = p;
        if (phase == 2) fingerAt_.erase(finger);
    }

    // Moves the finger from a to b in `count` frames, one move per frame.
    void slide(int finger, const Vec2& a, const Vec2& b, int count) {
        // At least one move is made even when the time rounds to no frames, since otherwise the
        // finger would be lifted without having reached b. In the last round the fraction is 1, so
        // the path ends on b.
        count = std::max(1, count);
        for (int i = 1; i <= count; ++i) {
            touch(1, finger, a + (b - a) * (float(i) / float(count)));
            frame();
        }
    }

    // The points of a step are worked out before its first touch. A bad last target thus fails the
    // step with no finger left down, and a node that moves during the gesture does not drag the
    // path along.
    bool resolveAll(const Step& step, std::vector<Vec2>* points, std::string* why) {
        for (const Target& t : step.targets) {
            Vec2 p;
            if (!resolve(t, &p, why)) return false;
            points->push_back(p);
        }
        return true;
    }

    // ---- Drawing -----------------------------------------------------------------------------

    engine::Image draw() {
        // The overlay goes on after the scene, so an open box covers the app as it would on the
        // device, and the pixels are read while everything is in place. Taking the renderer away
        // again returns the director to undrawn frames.
        Director* director = Director::getInstance();
        director->setRenderer(&renderer_);
        director->drawScene();
        host_->drawOverlay(renderer_, width_, height_);
        engine::Image image = renderer_.readPixels(0, 0, width_, height_);
        director->setRenderer(nullptr);
        return image;
    }

    // ---- Steps ---------------------------------------------------------------------------------

    bool needsApp(const Step& step, std::string* why) {
        // Guards steps that would act on a scene. Waiting, host messages and looks at host records
        // do not ask it, so a script can still check what the app called or sent after its last
        // scene was gone.
        if (!ended_) return true;
        *why = "the app has ended (its last scene was popped); \"" + step.source +
               "\" has nothing to act on";
        return false;
    }

    bool runStep(const Step& step, std::string* why) {
        const bool result = runStepInner(step, why);
        // Each kind of expectation looks at what came after the previous one of its kind, so a
        // scene check between a tap and its call check does not hide the call.
        if (result && (step.kind == StepKind::ExpectCall || step.kind == StepKind::ExpectNoCall)) {
            // The cursor jumps to the end of the list and not to just behind the match. With the
            // cursor at 4, ten records and a hit at 6, the next call expectation starts at 10 and
            // does not see 7 to 9. Both kinds of call expectation share this cursor; a failed one
            // leaves it alone, which is why waiting can repeat the same look.
            callCursor_ = host_->records().size();
        }
        if (result && step.kind == StepKind::ExpectText) textCursor_ = host_->shownTexts().size();
        if (result && step.kind == StepKind::ExpectShared) shareCursor_ = host_->shares().size();
        if (result && step.kind == StepKind::ExpectEvent) eventCursor_ = host_->analytics().size();
        return result;
    }

    bool runStepInner(const Step& step, std::string* why) {
        std::vector<Vec2> points;
        switch (step.kind) {
            // Nothing is left to do here: run() has already launched the app before it gets to
            // this step, and it handles host flags itself.
            case StepKind::Launch:
            case StepKind::HostFlag:
                return true;
            case StepKind::Property:
                host_->setProperty(step.name, toHostValue(step.value));
                return true;
            // The finger rests for six frames, so the app sees a press that lasts and not a down
            // and up within one frame. The release uses the point found at the start, even if the
            // node has moved by then, and the closing frame lets the app react before the next
            // step looks.
            case StepKind::Tap:
                if (!needsApp(step, why) || !resolveAll(step, &points, why)) return false;
                touch(0, step.finger, points[0]);
                frames(6);
                touch(2, step.finger, points[0]);
                frame();
                return true;
            case StepKind::Press:
            case StepKind::Move:
            case StepKind::Release: {
                if (!needsApp(step, why) || !resolveAll(step, &points, why)) return false;
                // A script may hold several fingers across steps, so press demands a free finger
                // and move or release one that is down. This catches a forgotten release at the
                // step where it matters.
                const bool down = fingerAt_.count(step.finger) > 0;
                if (step.kind == StepKind::Press && down) {
                    *why = "finger " + std::to_string(step.finger) + " is already down";
                    return false;
                }
                if (step.kind != StepKind::Press && !down) {
                    *why = "finger " + std::to_string(step.finger) + " is not down (press first)";
                    return false;
                }
                if (step.kind == StepKind::Move) {
                    slide(step.finger, fingerAt_[step.finger], points[0], 6);
                    return true;
                }
                // A release lands on its own target, which need not be where the finger last was,
                // so the step must carry a point just as a press does.
                touch(step.kind == StepKind::Press ? 0 : 2, step.finger, points[0]);
                frame();
                return true;
            }
            case StepKind::Drag:
            case StepKind::Fling:
            case StepKind::Trace: {
                if (!needsApp(step, why) || !resolveAll(step, &points, why)) return false;
                if (fingerAt_.count(step.finger)) {
                    *why = "finger " + std::to_string(step.finger) + " is already down";
                    return false;
                }
                touch(0, step.finger, points[0]);
                frame();
                // The time is per leg and not for the whole path: a trace over four points with
                // 0.5 seconds takes 1.5 seconds. In a leg from x = 100 to 180 in four frames the
                // finger reports 120, 140, 160 and 180.
                for (size_t i = 1; i < points.size(); ++i)
                    slide(step.finger, points[i - 1], points[i], framesFor(step.seconds));
                // The hold lets the finger rest on the last point before it lifts. With a hold of
                // 0 the release comes straight after the last move's frame, so the app sees a
                // finger still in motion.
                frames(framesFor(step.hold));
                touch(2, step.finger, points.back());
                frame();
                return true;
            }
            case StepKind::Back:
                if (!needsApp(step, why)) return false;
                // The system's back key reaches an open box before the app.
                if (!host_->key(27)) engine::input::backKey();
                frame();
                return true;
            case StepKind::Wait:
                // Needs no living app: the frames run on after the end too, so the host's clock
                // and its reports can still be waited for.
                frames(framesFor(step.seconds));
                return true;
            case StepKind::Background:
                if (!needsApp(step, why)) return false;
                return background(step.seconds);
            case StepKind::AnswerBox:
                if (!host_->answerBox(step.button, step.data)) {
                    *why = host_->openBoxes().empty()
                               ? "no box is open"
                               : "the box has no button " + std::to_string(step.button);
                    return false;
                }
                frame();
                return true;
            case StepKind::AnswerGate:
                if (!needsApp(step, why)) return false;
                return answerGate(step.granted, why);
            case StepKind::AnswerPermission:
                if (step.name.empty() ? !host_->answerPermission(step.granted)
                                      : !host_->answerPermission(step.name, step.granted)) {
                    *why = "no " + (step.name.empty() ? std::string() : step.name + " ") +
                           "permission question is open (the host asks only with \"host "
                           "permissions ask\" or \"host permission KIND=ask\")";
                    return false;
                }
                frame();
                return true;
            case StepKind::Message:
                host_->sendMessageToApp(step.name, step.data);
                frame();
                return true;
            case StepKind::Network:
                host_->setNetworkState(step.network);
                frame();
                return true;
            case StepKind::Screenshot:
                return screenshot(step, why);
            default:
                // The remaining kinds are expectations. One that is not awaited gets a single look
                // at the present state; an awaited one repeats the look, on simulated time where
                // the step says so and otherwise on real time.
                if (!step.awaited) return expect(step, why);
                return step.simulated ? waitFor(step, why) : await(step, why);
        }
    }

    // Taps the parental gate's keys: the number it shows, or one that differs in its first digit.
    bool answerGate(bool right, std::string* why) {
        // The cast gives null both when no popup is open and when the top one is something else,
        // so one message serves both cases.
        auto* gate = dynamic_cast<KidsLockBase*>(topPopup());
        if (!gate || !gate->getPopupRoot()) {
            *why = "no parental gate is open on " + sceneLabel();
            return false;
        }
        for (int i = 0; i < KidsLockBase::kDigitCount; ++i) {
            int digit = gate->getDigit(i);
            // One changed digit is enough for a wrong answer, and the remainder keeps it on a key
            // that exists: a first digit of 9 turns into 0.
            if (!right && i == 0) digit = (digit + 1) % 10;
            // The search starts at the popup's root and not at the scene, because small numbers
            // are likely tags elsewhere too. It is repeated for each digit, so no key pointer is
            // kept over the frames in between.
            engine::Node* key = findByTag(gate->getPopupRoot(), digit);
            if (!key) {
                *why = "the gate has no key tagged " + std::to_string(digit);
                return false;
            }
            const Vec2 p = pixelOf(key, Vec2());
            // Taps the way a tap step does, always with finger 0 and through touch(), so a host
            // box lying over the gate takes these touches.
            touch(0, 0, p);
            frames(6);
            touch(2, 0, p);
            frame();
        }
        return true;
    }

    static engine::Node* findByTag(engine::Node* node, int tag) {
        // Goes depth first and tests a child before what lies below it. The node passed in is not
        // tested itself, and with a tag used twice the first in this order is returned.
        for (engine::Node* child : node->getChildren()) {
            if (child->getTag() == tag) return child;
            if (engine::Node* found = findByTag(child, tag)) return found;
        }
        return nullptr;
    }

    bool background(double seconds) {
        // A frame follows the switch before time starts to jump, and another follows the return,
        // so the app's reactions to both are done when the next step begins.
        engine::lifecycle::enterBackground();
        frame();
        // Away from the app nothing draws and no frames run; the host's clock still moves and
        // its due reports (notifications) still come.
        double left = seconds;
        // Time passes in pieces of at most a second, so 2.5 seconds become 1, 1 and 0.5, with a
        // host update after each. One big jump would bring reports due at different moments out
        // together, all stamped with the end time. With 0 seconds the app just leaves and returns.
        while (left > 0.0) {
            const double stepSeconds = std::min(left, 1.0);
            clock_->advance(stepSeconds);
            left -= stepSeconds;
            engine::PoolScope pool;
            host_->update();
        }
        engine::lifecycle::enterForeground();
        frame();
        return true;
    }

    bool screenshot(const Step& step, std::string* why) {
        const engine::Image image = draw();
        const std::string file = options_.outDir + "/" + step.name + ".png";
        {
            // The run's own pictures are not what the app wrote.
            std::lock_guard<std::mutex> lock(filesMutex_);
            // Entered before the picture is saved, because saving reports the path to
            // noteWritten(), which must already find it here. The lock ends with the block for the
            // same reason: noteWritten() takes this mutex too, and a std::mutex cannot be locked
            // twice by one thread.
            ownPictures_.insert(file);
        }
        if (image.empty() || !image.savePng(file)) {
            *why = "the screenshot " + file + " could not be written";
            return false;
        }
        // What the way to this screen asked for and lacked, for the gallery's contact sheet.
        std::lock_guard<std::mutex> lock(filesMutex_);
        // The names move into this screen's row, and the clear() afterwards puts the moved-from
        // list into a known empty state. A screenshot that fails returns earlier, so its missing
        // files are counted towards the next one.
        screens_.emplace_back(step.name, std::move(missingSinceShot_));
        missingSinceShot_.clear();
        return true;
    }

    // ---- Expectations --------------------------------------------------------------------------

    std::string recentCalls() const {
        const auto& records = host_->records();
        std::string out = "  the last host records:";
        if (records.empty()) return out + " none";
        // Shows the tail of the list whatever the cursor says: of 12 records, those at 7 to 11. A
        // call that an earlier expectation already passed over can therefore show up here, which
        // often explains why it was not found.
        const size_t from = records.size() > kCallsShown ? records.size() - kCallsShown : 0;
        for (size_t i = from; i < records.size(); ++i)
            out += "\n" + describeRecord(records[i]);
        return out;
    }

    bool callMatches(const Step& step, const HostRecord& r) const {
        if (r.direction != "call" || !globMatch(step.name, r.hostClass) ||
            !globMatch(step.method, r.method)) {
            return false;
        }
        // Arguments are compared from the front and the rest is ignored. One pattern "a" matches a
        // call with ("a", 7), while two patterns do not match a call with one argument. No
        // patterns at all accept any arguments.
        if (step.args.size() > r.args.size()) return false;
        for (size_t i = 0; i < step.args.size(); ++i) {
            if (!argMatches(step.args[i], r.args[i])) return false;
        }
        return true;
    }

    std::string callText(const Step& step) const {
        std::string out = step.name + "." + step.method;
        if (!step.args.empty()) {
            out += "(";
            for (size_t i = 0; i < step.args.size(); ++i)
                out += (i ? ", " : "") + step.args[i];
            out += ", ...)";
        }
        return out;
    }

    bool expect(const Step& step, std::string* why) {
        const auto& records = host_->records();
        switch (step.kind) {
            case StepKind::ExpectScene: {
                // Looks at the running scene itself and not at stageScene(), so a script must wait
                // until a transition is over, although nodes of the incoming scene can already be
                // touched.
                engine::Scene* running = Director::getInstance()->getRunningScene();
                const std::string actual = running ? running->getClassName() : "none";
                if (running && actual == step.name) return true;
                *why = "expected the running scene " + step.name + ", found " + sceneLabel();
                if (running && running->isTransition()) *why += " (wait for the transition)";
                return false;
            }
            case StepKind::ExpectPopup: {
                // Since a missing popup is called "none", a script can expect that name to check
                // that no popup is open.
                PlioPopupScene* popup = topPopup();
                const std::string actual = popup ? popup->getClassName() : "none";
                if (actual == step.name) return true;
                *why = "expected the popup " + step.name + " on top of " + sceneLabel() +
                       ", found " + actual;
                return false;
            }
            case StepKind::ExpectCall:
            case StepKind::ExpectNoCall: {
                const HostRecord* hit = nullptr;
                for (size_t i = callCursor_; i < records.size() && !hit; ++i) {
                    if (callMatches(step, records[i])) hit = &records[i];
                }
                if (step.kind == StepKind::ExpectCall && !hit) {
                    *why = "expected the host call " + callText(step) +
                           " since the last call expectation; there was none\n" + recentCalls();
                    return false;
                }
                if (step.kind == StepKind::ExpectNoCall && hit) {
                    *why = "expected no host call " + callText(step) +
                           " since the last call expectation; there was\n" + describeRecord(*hit);
                    return false;
                }
                return true;
            }
            case StepKind::ExpectProperty: {
                // A key that was never set fails whatever value is expected, even false or 0, and
                // the message says there is no value.
                const auto actual = host_->property(step.name);
                if (actual && valueMatches(step.value, *actual)) return true;
                *why = "expected the property " + step.name + " = " + step.value.describe() +
                       ", found " + (actual ? actual->describe() : std::string("no value"));
                return false;
            }
            case StepKind::ExpectEvent:
                return expectEvent(step, why);
            case StepKind::ExpectText:
                return expectText(step, why);
            case StepKind::ExpectShared:
                return expectShared(step, why);
            case StepKind::ExpectPixel:
                return expectPixel(step, why);
            case StepKind::ExpectNode: {
                const engine::RefVector<engine::Node> found = findNodes(step.targets[0]);
                const size_t index = size_t(step.targets[0].index);
                engine::Node* node = index < found.size() ? found.at(index) : nullptr;
                bool shown = node != nullptr;
                // Shown here is about visibility flags, the node's own and its parents'. The point
                // is not resolved to a pixel, so a node outside the screen can still count as
                // shown, unlike with a tap, which would fail on it.
                for (engine::Node* n = node; n && shown; n = n->getParent())
                    shown = n->isVisible();
                const std::string actual = !node ? "absent" : shown ? "shown" : "hidden";
                if (actual == step.name) return true;
                *why = "expected " + step.targets[0].describe() + " " + step.name + ", it is " +
                       actual + " in " + sceneLabel();
                return false;
            }
            case StepKind::ExpectEnded:
                if (ended_) return true;
                *why = "expected the app to have ended; the running scene is " + sceneLabel();
                return false;
            default:
                *why = "this step cannot run here";
                return false;
        }
    }

    bool expectEvent(const Step& step, std::string* why) {
        const auto& events = host_->analytics();
        for (size_t i = eventCursor_; i < events.size(); ++i) {
            if (!globMatch(step.name, events[i].event)) continue;
            // All wanted parameters have to be found in the same event; two events that each carry
            // one of them do not add up. Parameters the script does not name are ignored, and with
            // none given the name alone decides.
            bool all = true;
            for (const auto& wanted : step.params) {
                bool found = false;
                for (const auto& have : events[i].params) {
                    if (have.first == wanted.first && globMatch(wanted.second, have.second)) {
                        found = true;
                    }
                }
                all = all && found;
            }
            if (all) return true;
        }
        std::string wanted = step.name;
        for (const auto& p : step.params)
            wanted += " " + p.first + "=" + p.second;
        *why =
            "expected the analytics event " + wanted + " since the last event expectation; sent:";
        if (eventCursor_ >= events.size()) *why += " none";
        for (size_t i = eventCursor_; i < events.size(); ++i) {
            *why += "\n    " + events[i].event;
            for (const auto& p : events[i].params)
                *why += " " + p.first + "=" + p.second;
        }
        return false;
    }

    bool expectText(const Step& step, std::string* why) {
        const auto& texts = host_->shownTexts();
        for (size_t i = textCursor_; i < texts.size(); ++i) {
            if (globMatch(step.name, texts[i])) return true;
        }
        // A box that is still open is still being shown.
        for (const auto& box : host_->openBoxes()) {
            // Boxes are looked at without regard to textCursor_, so a box left open can satisfy
            // several text expectations in a row, while an ordinary text counts once.
            if (globMatch(step.name, box.title) || globMatch(step.name, box.message)) return true;
        }
        *why = "expected the host to show \"" + step.name +
               "\" since the last text expectation; shown:";
        if (textCursor_ >= texts.size()) *why += " nothing";
        for (size_t i = textCursor_; i < texts.size(); ++i)
            *why += "\n    \"" + texts[i] + "\"";
        return false;
    }

    // A share that went out (result 0) to the target, given by its number or its name ("2",
    // "instagram", "*"), with a text matching the pattern.
    bool expectShared(const Step& step, std::string* why) {
        const auto& shares = host_->shares();
        // The target's name is compared without regard to case, the shared text with it. The
        // detour over unsigned char is needed because tolower() is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        auto lower = [](std::string t) {
            for (char& c : t)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        for (size_t i = shareCursor_; i < shares.size(); ++i) {
            const auto& s = shares[i];
            const bool target = step.name == std::to_string(s.target) ||
                                globMatch(lower(step.name), lower(s.targetName));
            if (s.result == 0 && target && globMatch(step.data, s.text)) return true;
        }
        *why = "expected a share to " + step.name + " with the text \"" + step.data +
               "\" since the last share expectation; shares:";
        if (shareCursor_ >= shares.size()) *why += " none";
        // Lists shares that failed as well, with their result, so a share that reached the right
        // target but did not go out can be told from one that was never tried.
        for (size_t i = shareCursor_; i < shares.size(); ++i) {
            *why += "\n    " + std::to_string(shares[i].target) + " " + shares[i].targetName +
                    " \"" + shares[i].text + "\" -> " + std::to_string(shares[i].result);
        }
        return false;
    }

    bool expectPixel(const Step& step, std::string* why) {
        Vec2 p;
        // The target is resolved before the costly drawing, which also guarantees a point inside
        // the picture, as both use width_ and height_.
        if (!resolve(step.targets[0], &p, why)) return false;
        const engine::Image image = draw();
        if (image.empty()) {
            *why = "nothing could be drawn";
            return false;
        }
        const engine::Color4B c = image.pixel(int(p.x), int(p.y));
        const uint8_t have[4] = {c.r, c.g, c.b, c.a};
        bool ok = true;
        // The tolerance holds for each channel by itself, alpha included: with 4, an expected 128
        // accepts 124 to 132. A large miss in one channel is not made up for by the others.
        for (int i = 0; i < 4; ++i)
            ok = ok && std::abs(int(have[i]) - int(step.rgba[i])) <= step.tolerance;
        if (ok) return true;
        char text[256];
        std::snprintf(text, sizeof text,
                      "expected %02x%02x%02x%02x (within %d) at %s (pixel %d, %d from the "
                      "top left), found %02x%02x%02x%02x",
                      step.rgba[0], step.rgba[1], step.rgba[2], step.rgba[3], step.tolerance,
                      step.targets[0].describe().c_str(), int(p.x), int(p.y), have[0], have[1],
                      have[2], have[3]);
        *why = text;
        return false;
    }

    // Work the host does on wall time (downloads through the content server) does not follow
    // the simulated clock, so an awaited expectation runs frames paced to real time until it
    // holds, for the step's real seconds at most. What a script checks right after stays
    // reproducible as long as the host's pace is capped (a bandwidth limit); the times in the
    // host records are not.
    bool await(const Step& step, std::string* why) {
        using WallClock = std::chrono::steady_clock;
        const auto until = WallClock::now() + std::chrono::duration<double>(step.seconds);
        auto next = WallClock::now();
        const auto frameTime = std::chrono::duration_cast<WallClock::duration>(
            std::chrono::duration<double>(kFrameTime));
        // Drawing costs more than a frame: pixels are looked at every tenth of a second.
        const int every = step.kind == StepKind::ExpectPixel ? 6 : 1;
        for (int n = 0;; ++n) {
            // Looks before it tests the time, so even 0 seconds gives one check and *why is filled
            // before the message below builds on it. expect() is called directly, not through
            // runStep(), so the cursors stay put until the whole wait has succeeded.
            if (n % every == 0 && expect(step, why)) return true;
            if (WallClock::now() >= until) {
                char within[64];
                std::snprintf(within, sizeof within, "within %g real seconds: ", step.seconds);
                *why = within + *why;
                return false;
            }
            // The next frame is due a fixed time after the previous due time, not after now. A
            // slow frame is thus made up for by shorter sleeps, and simulated time keeps up with
            // real time over the whole wait.
            next += frameTime;
            std::this_thread::sleep_until(next);
            frame();
        }
    }

    // What the app does by itself on the simulated clock (a bubble rising into view, an end
    // overlay): frames run until the expectation holds, for the step's simulated seconds at most.
    bool waitFor(const Step& step, std::string* why) {
        // The limit is turned into a count of frames, so the outcome does not depend on the speed
        // of the machine. A limit of 30 frames means up to 31 looks, the first before any frame
        // has run, and something already true costs no simulated time.
        const int frames = static_cast<int>(step.seconds / kFrameTime + 0.5);
        for (int n = 0;; ++n) {
            if (expect(step, why)) return true;
            if (n >= frames) {
                char within[64];
                std::snprintf(within, sizeof within, "within %g seconds: ", step.seconds);
                *why = within + *why;
                return false;
            }
            frame();
        }
    }

    // ---- Reports -------------------------------------------------------------------------------

    void fail(const Step& step, const std::string& why) {
        std::fprintf(stderr, "%s:%d: FAILED: %s\n  %s\n", script_.name.c_str(), step.line,
                     step.source.c_str(), why.c_str());
        // A failed run leaves its lists of files too, since a missing picture may be the cause.
        // Before the launch there is nothing to report, and the files of an earlier run stay as
        // they are.
        if (launched_) writeMissingAssets();
    }

    void noteMissing(const std::string& name) {
        const std::pair<std::string, std::string> entry(name, sceneLabel());
        // The texture cache's loader thread looks files up too.
        std::lock_guard<std::mutex> lock(filesMutex_);
        // Two lists with different ideas of a repeat. For the run, a name counts once per scene
        // label, so one file missed in two scenes gives two entries; for the next screenshot it
        // counts once whatever the scene. The set answers quickly whether a pair is new, while the
        // vector keeps the order of first appearance.
        if (missingSeen_.insert(entry).second) missing_.push_back(entry);
        if (std::find(missingSinceShot_.begin(), missingSinceShot_.end(), name) ==
            missingSinceShot_.end()) {
            missingSinceShot_.push_back(name);
        }
    }

    // Resource files by their path below the resource root; files elsewhere (downloads, the
    // writable folder) are not the app's resources.
    void noteUsed(const std::string& path) {
        const std::string root = engine::FileUtils::getInstance()->getResourceRoot();
        // With a root of "res/" the path "res/ui/a.png" is stored as "ui/a.png". The test compares
        // text and not folders, so a path spelled differently from the root is passed over, and
        // without a root nothing is recorded.
        if (root.empty() || path.compare(0, root.size(), root) != 0) return;
        std::lock_guard<std::mutex> lock(filesMutex_);
        used_.insert(path.substr(root.size()));
    }

    // Every picture the app saved (the camera's photos, the photo writer's thread included).
    void noteWritten(const std::string& path) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        std::lock_guard<std::mutex> lock(filesMutex_);
        // Compares the path as reported, before it is made absolute, because screenshot() stored
        // its own in that same form. Everything else is normalised first, so "out/./a.png" and
        // "out/a.png" are listed once; if no absolute path can be had, the reported one is kept.
        if (ownPictures_.count(path)) return;
        const std::string name = ec ? path : full.lexically_normal().string();
        if (std::find(written_.begin(), written_.end(), name) == written_.end())
            written_.push_back(name);
    }

    void writeMissingAssets() {
        // The lock is held throughout because the loader thread may still report files while the
        // lists are written. Problems with writing are logged and leave the script's verdict
        // unchanged.
        std::lock_guard<std::mutex> lock(filesMutex_);
        std::ofstream out(options_.outDir + "/missing-assets.txt", std::ios::trunc);
        for (const auto& entry : missing_)
            out << entry.first << '\t' << entry.second << '\n';
        if (!out) ENGINE_LOGE(kTag, "missing-assets.txt could not be written");
        std::ofstream usedOut(options_.outDir + "/used-files.txt", std::ios::trunc);
        for (const std::string& path : used_)
            usedOut << path << '\n';
        std::ofstream screensOut(options_.outDir + "/screens.tsv", std::ios::trunc);
        // One row per screenshot in the order taken, the name first and then the files missed on
        // the way to it. A screen that lacked nothing still gets its row, with the name alone.
        for (const auto& screen : screens_) {
            screensOut << screen.first;
            for (const std::string& name : screen.second)
                screensOut << '\t' << name;
            screensOut << '\n';
        }
        std::ofstream writtenOut(options_.outDir + "/written-pictures.txt", std::ios::trunc);
        for (const std::string& path : written_)
            writtenOut << path << '\n';
        if (!usedOut || !screensOut || !writtenOut) {
            ENGINE_LOGE(kTag,
                        "used-files.txt, screens.tsv or written-pictures.txt could not be "
                        "written");
        }
    }

    // Both are references, so the caller's objects must live as long as the runner. launch() also
    // depends on this being the caller's script and not a copy made in between, as it compares
    // addresses of steps.
    const Script& script_;
    const Options& options_;
    // A copy, since flags and launch() change it; the caller's options stay as they were given.
    desktop_host::HostConfig config_;
    std::string appName_;
    bool launched_ = false;
    bool ended_ = false;

    // The order of these members matters, as they are destroyed from the last to the first. The
    // renderer goes while the GL context it works in still exists, and the clock outlasts the host
    // that points to it.
    std::unique_ptr<desktop_host::SimulatedClock> clock_;
    std::unique_ptr<engine::HeadlessGLContext> gl_;
    engine::Renderer renderer_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<engine::Application> app_;
    int width_ = 0;
    int height_ = 0;

    std::map<int, bool> hostFingers_;
    std::map<int, Vec2> fingerAt_;
    // Each is the index of the first entry the next expectation of its kind looks at; runStep()
    // moves them and nothing else does.
    size_t callCursor_ = 0;
    size_t textCursor_ = 0;
    size_t shareCursor_ = 0;
    size_t eventCursor_ = 0;
    // What the file lookups reported, from the engine thread and the texture loader's.
    std::mutex filesMutex_;
    std::vector<std::pair<std::string, std::string>> missing_;
    std::set<std::pair<std::string, std::string>> missingSeen_;
    std::vector<std::string> missingSinceShot_;
    std::vector<std::pair<std::string, std::vector<std::string>>> screens_;
    std::set<std::string> used_;
    std::set<std::string> ownPictures_;
    std::vector<std::string> written_;
};

}  // namespace

int runScript(const Script& script, const Options& options) {
    // Comes before the runner exists because the default folders, the lists and the screenshots
    // all go below it. On return the runner's destructor shuts the app down, after the result has
    // been decided.
    if (!engine::FileUtils::createDirectory(options.outDir)) {
        std::fprintf(stderr, "numbaroo-sim: cannot create %s\n", options.outDir.c_str());
        return kFailed;
    }
    Runner runner(script, options);
    return runner.run();
}

}  // namespace sim
