// Timeline playback: a clock per running timeline that samples every track each frame, fires
// callbacks once as the clock passes them and chains on; it runs as an action on the root so it
// follows the root's running, pausing and clean-up like any other animation.
#include "engine/scene/TimelineManager.h"

#include "engine/actions/Action.h"
#include "engine/actions/Easing.h"
#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Turns key-framed tracks into property values on registered nodes. Nodes are registered first,
// then timelines whose tracks refer to them by index, and base values are captured before anything
// plays. Starting a timeline either blends from the current values or shows the first frame at
// once, then puts a driver action on the root, whose steps feed the update loop. That loop
// samples, applies, fires callbacks and moves on to the follow-up timeline. Outside code can start
// or stop playback from inside a callback, so a shared generation counter tells the calls further
// up the stack that their timeline is no longer current.
constexpr const char* kTag = "scene";
// Chained timelines started within one frame, so a loop of very short timelines cannot spin.
constexpr int kMaxChainsPerFrame = 64;

// Time sums of float frame steps fall a hair short of round numbers.
double timeTolerance(double length) {
    // Grows with the length because rounding errors do: a 0.5 s timeline gets 0.00001 s, a 20 s
    // one 0.0002 s.
    return 1e-5 * std::max(1.0, length);
}

// Maps linear progress between two key frames to eased progress. The rate only matters to the
// kinds that take it.
float ease(TimelineEase kind, float rate, float t) {
    switch (kind) {
        case TimelineEase::Instant:
            // Progress stays at 0 for the whole span, so the value jumps only when the clock
            // reaches the next key frame and sample() takes that one as its start.
            return 0.f;
        case TimelineEase::Linear:
            return t;
        case TimelineEase::In:
            return easing::in(t, rate);
        case TimelineEase::Out:
            return easing::out(t, rate);
        case TimelineEase::InOut:
            return easing::inOut(t, rate);
        case TimelineEase::BackIn:
            return easing::backIn(t);
        case TimelineEase::BackOut:
            return easing::backOut(t);
        case TimelineEase::BackInOut:
            return easing::backInOut(t);
        case TimelineEase::ElasticIn:
            return easing::elasticIn(t, rate);
        case TimelineEase::ElasticOut:
            return easing::elasticOut(t, rate);
        case TimelineEase::ElasticInOut:
            return easing::elasticInOut(t, rate);
        case TimelineEase::BounceIn:
            return easing::bounceIn(t);
        case TimelineEase::BounceOut:
            return easing::bounceOut(t);
        case TimelineEase::BounceInOut:
            return easing::bounceInOut(t);
    }
    // Reached only by a value outside the listed kinds, which then plays linearly.
    return t;
}

// These two have no values in between, so tweens set them at once and interpolate() switches them
// instead of mixing.
bool isDiscrete(TimelineProperty p) {
    return p == TimelineProperty::Visible || p == TimelineProperty::SpriteFrame;
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Rounds before clamping, so 254.6 gives 255. The range check matters because easing may overshoot
// its end points, and converting an out-of-range float to a byte is undefined.
uint8_t clampByte(float v) {
    v = std::round(v);
    if (!(v >= 0.f)) return 0;  // NaN included
    return v > 255.f ? 255 : static_cast<uint8_t>(v);
}

uint8_t lerpByte(float a, float b, float t) {
    return clampByte(lerp(a, b, t));
}

// Mixes every numeric field whatever the property is; applyValue() later reads only the one that
// belongs to it.
TimelineValue interpolate(TimelineProperty property, const TimelineValue& a, const TimelineValue& b,
                          float t) {
    // A discrete value keeps the earlier key's state until progress reaches 1.
    if (isDiscrete(property)) return t >= 1.f ? b : a;
    // Starting from a copy of the first value keeps the fields that are not mixed, such as the
    // flag and the frame name.
    TimelineValue v = a;
    v.vec = Vec2(lerp(a.vec.x, b.vec.x, t), lerp(a.vec.y, b.vec.y, t));
    v.number = lerp(a.number, b.number, t);
    // Opacity is rounded to a whole byte here: halfway from 0 to 255 is 127.5, which becomes 128.
    if (property == TimelineProperty::Opacity) v.number = lerpByte(a.number, b.number, t);
    v.color = Color3B(lerpByte(a.color.r, b.color.r, t), lerpByte(a.color.g, b.color.g, t),
                      lerpByte(a.color.b, b.color.b, t));
    return v;
}

// The track's value at `time`; false before its first key frame (the node keeps its value).
bool sample(const TimelineTrack& track, double time, TimelineValue& out) {
    // The binary search below needs the keys in time order, which addTimeline() sets up.
    const auto& keys = track.keys;
    if (keys.empty() || time < keys.front().time) return false;
    // The last key frame at or before `time`.
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](double t, const TimelineKeyFrame& k) { return t < k.time; });
    // The early return guarantees a key at or before the time, so stepping back one is valid. With
    // two keys at the same time the later one in the list wins, which allows a sudden jump.
    const TimelineKeyFrame& from = *(it - 1);
    // Past the last key frame its value holds until the timeline ends.
    if (it == keys.end()) {
        out = from.value;
        return true;
    }
    const TimelineKeyFrame& to = *it;
    double span = static_cast<double>(to.time) - from.time;
    // With keys at 1 and 3, time 2 gives 1 / 2 = 0.5, which is then eased with the curve of the
    // earlier key.
    float p = span > 0. ? static_cast<float>((time - from.time) / span) : 1.f;
    out = interpolate(track.property, from.value, to.value, ease(from.ease, from.rate, p));
    return true;
}

// Index into a node's base values and into the coverage table of beginTween(). Loops over all
// slots use SpriteFrame as the upper bound, so it has to stay the last property.
int propertySlot(TimelineProperty p) {
    return static_cast<int>(p);
}

}  // namespace

// ---- The playback action --------------------------------------------------------------------

// Steps its manager every frame while a timeline plays. It retains the manager; the manager
// knows it only by a plain pointer that stop() clears.
class TimelineDriver : public Action {
public:
    explicit TimelineDriver(TimelineManager* manager) : manager_(manager) {}
    Action* clone() const override {
        // A copy is never the manager's registered driver, so it reports done and its steps do
        // nothing; two copies cannot advance the same clock twice.
        auto* copy = new TimelineDriver(manager_.get());
        copy->autorelease();
        return copy;
    }
    bool isDone() const override {
        // The action ends by itself once no timeline is running, or once the manager has dropped
        // or replaced it.
        return !manager_ || manager_->driver_ != this || manager_->runningId_ < 0;
    }
    void step(float dt) override {
        // A callback fired during the update may stop this action and release it together with its
        // reference, so a local one keeps the manager alive until the call returns.
        RefPtr<TimelineManager> keep = manager_;
        if (keep && keep->driver_ == this) keep->update(dt);
    }
    void stop() override {
        // Lets the manager forget its plain pointer before this action can be destroyed.
        if (manager_) manager_->driverStopped(this);
        Action::stop();
    }

private:
    RefPtr<TimelineManager> manager_;
};

// ---- Building -------------------------------------------------------------------------------

TimelineManager* TimelineManager::create() {
    auto* manager = new TimelineManager();
    manager->autorelease();
    return manager;
}

TimelineManager::~TimelineManager() = default;

// Returns the index that tracks use to name the node. Registering a node again returns its
// existing index, and a frame setter passed then is taken only if none was set before. A null node
// gives -1.
int TimelineManager::addAnimatedNode(Node* node, FrameSetter frameSetter) {
    if (!node) return -1;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].node == node) {
            if (frameSetter && !nodes_[i].frameSetter)
                nodes_[i].frameSetter = std::move(frameSetter);
            return static_cast<int>(i);
        }
    }
    AnimatedNode entry;
    entry.node = node;
    // The root is left unretained, while other nodes are held. The comparison uses the current
    // root, so the root has to be set before it is registered.
    if (node != root_) entry.hold = node;
    entry.frameSetter = std::move(frameSetter);
    nodes_.push_back(std::move(entry));
    return static_cast<int>(nodes_.size() - 1);
}

Node* TimelineManager::getAnimatedNode(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return nullptr;
    return nodes_[static_cast<size_t>(index)].node;
}

// Refuses a timeline whole rather than in part: a taken id, a taken name or a track on an unknown
// node leaves the list unchanged. Nodes therefore have to be registered before the timelines that
// animate them.
bool TimelineManager::addTimeline(Timeline timeline) {
    for (const Timeline& t : timelines_) {
        if (t.id == timeline.id) {
            ENGINE_LOGW(kTag, "timeline id %d is taken; timeline '%s' left out", timeline.id,
                        timeline.name.c_str());
            return false;
        }
        // Unnamed timelines may coexist; they are told apart by id.
        if (!timeline.name.empty() && t.name == timeline.name) {
            ENGINE_LOGW(kTag, "timeline name '%s' is taken; the second one is left out",
                        timeline.name.c_str());
            return false;
        }
    }
    for (const TimelineTrack& track : timeline.tracks) {
        if (!getAnimatedNode(track.node)) {
            ENGINE_LOGW(kTag, "timeline '%s' animates an unregistered node; left out",
                        timeline.name.c_str());
            return false;
        }
    }
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    for (TimelineTrack& track : timeline.tracks) {
        // A stable sort keeps the given order of key frames that share a time, and sample()
        // depends on that order to pick the last of them.
        std::stable_sort(track.keys.begin(), track.keys.end(), byTime);
    }
    std::stable_sort(timeline.callbacks.begin(), timeline.callbacks.end(), byTime);
    // The first timeline marked for auto-play wins; later marks do not replace it.
    if (timeline.autoPlay && autoPlayId_ < 0) autoPlayId_ = timeline.id;
    timelines_.push_back(std::move(timeline));
    return true;
}

// Records the values that properties return to when a timeline does not animate them. Call it
// while the nodes still have their loaded state, since values read during playback would become
// the base. The sprite-frame slot only gets an empty value, as readValue() cannot read a frame
// back.
void TimelineManager::captureBaseValues() {
    for (AnimatedNode& entry : nodes_) {
        for (int p = 0; p <= propertySlot(TimelineProperty::SpriteFrame); ++p) {
            entry.base[p] = readValue(entry, static_cast<TimelineProperty>(p));
        }
        entry.hasBase = true;
    }
}

// Scales lengths, key frames and callbacks together so they stay aligned: factor 2 moves a key at
// 1.5 s to 3 s. A positive factor also preserves the sorted order. Calls add up, since the stored
// times are overwritten.
void TimelineManager::stretchTimes(float factor) {
    // Written as a negated test so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.f) || !std::isfinite(factor)) {
        ENGINE_LOGW(kTag, "stretch factor %f is not a positive number; times stay", factor);
        return;
    }
    for (Timeline& t : timelines_) {
        t.length *= factor;
        for (TimelineTrack& track : t.tracks) {
            for (TimelineKeyFrame& key : track.keys)
                key.time *= factor;
        }
        for (TimelineCallback& cb : t.callbacks)
            cb.time *= factor;
    }
}

// ---- Queries --------------------------------------------------------------------------------

std::vector<std::string> TimelineManager::getTimelineNames() const {
    std::vector<std::string> names;
    names.reserve(timelines_.size());
    for (const Timeline& t : timelines_)
        names.push_back(t.name);
    return names;
}

// The result points into the timeline list, so do not keep it across a change to that list.
const Timeline* TimelineManager::findTimeline(int id) const {
    for (const Timeline& t : timelines_) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

const Timeline* TimelineManager::findTimeline(const std::string& name) const {
    for (const Timeline& t : timelines_) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

Timeline* TimelineManager::timelineById(int id) {
    // The cast only gives back the write access that this non-const method already has to its own
    // list.
    return const_cast<Timeline*>(static_cast<const TimelineManager*>(this)->findTimeline(id));
}

int TimelineManager::getTimelineId(const std::string& name) const {
    const Timeline* t = findTimeline(name);
    return t ? t->id : -1;
}

// An unknown id gives 0, the same as a timeline of no length; use findTimeline() to tell them
// apart.
float TimelineManager::getTimelineDuration(int id) const {
    const Timeline* t = findTimeline(id);
    return t ? t->length : 0.f;
}

float TimelineManager::getTimelineDuration(const std::string& name) const {
    const Timeline* t = findTimeline(name);
    return t ? t->length : 0.f;
}

void TimelineManager::setAutoPlayTimelineId(int id) {
    // A negative id turns auto-play off, while an unknown one leaves the earlier choice in place.
    if (id >= 0 && !findTimeline(id)) {
        ENGINE_LOGW(kTag, "no timeline with id %d to play automatically", id);
        return;
    }
    autoPlayId_ = id;
    for (Timeline& t : timelines_)
        t.autoPlay = t.id == id;
}

std::string TimelineManager::getRunningTimelineName() const {
    const Timeline* t = findTimeline(runningId_);
    return t ? t->name : std::string();
}

// Keeps at most one function per name: a new one replaces the old, and an empty one removes the
// entry.
void TimelineManager::setCallbackFunc(const std::string& name, CallbackFunc func) {
    auto it = std::find_if(callbackFuncs_.begin(), callbackFuncs_.end(),
                           [&](const auto& entry) { return entry.first == name; });
    if (!func) {
        if (it != callbackFuncs_.end()) callbackFuncs_.erase(it);
    } else if (it != callbackFuncs_.end()) {
        it->second = std::move(func);
    } else {
        callbackFuncs_.emplace_back(name, std::move(func));
    }
}

// ---- Playback -------------------------------------------------------------------------------

bool TimelineManager::runTimeline(int id, float tween) {
    const Timeline* timeline = findTimeline(id);
    if (!timeline) {
        ENGINE_LOGW(kTag, "no timeline with id %d", id);
        return false;
    }
    if (!root_) {
        ENGINE_LOGW(kTag, "timeline '%s' has no root node to run on", timeline->name.c_str());
        return false;
    }
    RefPtr<TimelineManager> keep(this);
    // A tween time that is negative, NaN or infinite counts as none.
    if (!(tween > 0.f) || !std::isfinite(tween)) tween = 0.f;
    // Raised even when the same timeline restarts, because the id alone would not show a
    // callback's caller that the clock was reset.
    ++generation_;
    runningId_ = id;
    if (tween > 0.f) {
        beginTween(*timeline, tween);
    } else {
        startTimeline(id);
    }
    // The driver is only needed if the start succeeded; one that is still registered is used
    // again.
    if (runningId_ >= 0) ensureDriver();
    return true;
}

bool TimelineManager::runTimeline(const std::string& name, float tween) {
    const Timeline* timeline = findTimeline(name);
    if (!timeline) {
        ENGINE_LOGW(kTag, "no timeline named '%s'", name.c_str());
        return false;
    }
    return runTimeline(timeline->id, tween);
}

bool TimelineManager::runAutoPlayTimeline(float tween) {
    if (autoPlayId_ < 0) return false;
    return runTimeline(autoPlayId_, tween);
}

// Nodes stay at the values they have, and no completion callback is called.
void TimelineManager::stop() {
    ++generation_;
    runningId_ = -1;
    tweens_.clear();
    Action* driver = driver_;
    Node* node = driverNode_;
    // Both pointers are cleared before the action is stopped, because stopping it calls back into
    // driverStopped(), which then finds no match and returns without touching the state again.
    driver_ = nullptr;
    driverNode_ = nullptr;
    if (driver && node) node->stopAction(driver);
}

void TimelineManager::ensureDriver() {
    if (driver_) return;
    auto* driver = new TimelineDriver(this);
    driver->autorelease();
    // Set before the action is run, since the driver compares itself with this pointer to know
    // whether it is still in charge.
    driver_ = driver;
    // Remembered apart from the root, so stop() reaches the node that really runs the action even
    // if the root has changed since.
    driverNode_ = root_;
    root_->runAction(driver);
}

void TimelineManager::driverStopped(Action* driver) {
    // Ignores a copy or a driver that was already replaced, so neither can end the current
    // playback.
    if (driver_ != driver) return;
    // Stopped from outside (the root's actions were stopped): playback ends where it is.
    driver_ = nullptr;
    driverNode_ = nullptr;
    ++generation_;
    runningId_ = -1;
    tweens_.clear();
}

// Restarts the clock of a timeline and shows its first frame. Callbacks at time 0 wait for the
// first frame that plays it: a timeline started at load fires them once its root runs.
void TimelineManager::startTimeline(int id) {
    const Timeline* timeline = findTimeline(id);
    if (!timeline) {
        runningId_ = -1;
        return;
    }
    runningId_ = id;
    elapsed_ = 0.;
    // Dropping the tween state sends the next update() down the clock path.
    tweens_.clear();
    tweenDuration_ = 0.f;
    for (AnimatedNode& entry : nodes_)
        entry.lastFrame.clear();
    // Comes before the first frame is applied, so what an earlier timeline left behind is gone
    // when this one shows.
    restoreUnanimated(*timeline);
    applyAt(*timeline, 0.);
    // Tells update() to open its first callback interval before time 0.
    fromStart_ = true;
}

// Collects one channel per property to move, from its current value to the timeline's opening
// value or to the base value. The clock of the timeline itself starts only after the tween.
void TimelineManager::beginTween(const Timeline& timeline, float tween) {
    tweens_.clear();
    tweenDuration_ = tween;
    tweenElapsed_ = 0.;
    elapsed_ = 0.;
    // One flag per node and property, seven to a node: node 2 with slot 3 is entry 17.
    std::vector<bool> covered(nodes_.size() * 7, false);
    const double tolerance = timeTolerance(timeline.length);
    for (const TimelineTrack& track : timeline.tracks) {
        // Marked even if the track has no key at the start, so the property stays as it is and is
        // not sent to its base value.
        covered[static_cast<size_t>(track.node) * 7 + propertySlot(track.property)] = true;
        // Only a key at the very beginning gives a target; a track that starts later has no
        // opening value.
        if (track.keys.empty() || track.keys.front().time > tolerance) continue;
        AnimatedNode& entry = nodes_[static_cast<size_t>(track.node)];
        TweenChannel channel{track.node, track.property, readValue(entry, track.property),
                             track.keys.front().value};
        tweens_.push_back(channel);
    }
    // Properties that other timelines animate go back to their base values.
    for (const Timeline& other : timelines_) {
        for (const TimelineTrack& track : other.tracks) {
            size_t slot = static_cast<size_t>(track.node) * 7 + propertySlot(track.property);
            // Skips what the new timeline animates itself and what another track has already
            // queued, so no property gets two channels.
            if (covered[slot]) continue;
            covered[slot] = true;
            AnimatedNode& entry = nodes_[static_cast<size_t>(track.node)];
            // Sprite frames have no recorded base to return to.
            if (!entry.hasBase || track.property == TimelineProperty::SpriteFrame) continue;
            tweens_.push_back(TweenChannel{track.node, track.property,
                                           readValue(entry, track.property),
                                           entry.base[propertySlot(track.property)]});
        }
    }
    // Discrete values do not move gradually: they change as the tween starts.
    for (const TweenChannel& c : tweens_) {
        if (isDiscrete(c.property))
            applyValue(nodes_[static_cast<size_t>(c.node)], c.property, c.to);
    }
}

// The immediate counterpart of the base-value part of beginTween(), used whenever a timeline
// starts. A property met in several other timelines is simply set to the same base again.
void TimelineManager::restoreUnanimated(const Timeline& timeline) {
    for (const Timeline& other : timelines_) {
        if (other.id == timeline.id) continue;
        for (const TimelineTrack& track : other.tracks) {
            if (track.property == TimelineProperty::SpriteFrame) continue;
            bool animatedHere = std::any_of(
                timeline.tracks.begin(), timeline.tracks.end(), [&](const TimelineTrack& t) {
                    return t.node == track.node && t.property == track.property;
                });
            AnimatedNode& entry = nodes_[static_cast<size_t>(track.node)];
            if (!animatedHere && entry.hasBase) {
                applyValue(entry, track.property, entry.base[propertySlot(track.property)]);
            }
        }
    }
}

// Tracks whose first key is still ahead are skipped, so the node keeps what it had.
void TimelineManager::applyAt(const Timeline& timeline, double time) {
    for (const TimelineTrack& track : timeline.tracks) {
        TimelineValue value;
        if (sample(track, time, value)) {
            applyValue(nodes_[static_cast<size_t>(track.node)], track.property, value);
        }
    }
}

// Fires the callbacks with from < time <= to; false when one of them started or stopped
// playback (the caller then leaves the old timeline alone).
bool TimelineManager::fireCallbacks(const Timeline& timeline, double fromExclusive,
                                    double toInclusive) {
    const unsigned generation = generation_;
    const int id = timeline.id;
    // Copied: a callback may add timelines or change callback functions.
    std::vector<TimelineCallback> due;
    for (const TimelineCallback& cb : timeline.callbacks) {
        if (cb.time > fromExclusive && cb.time <= toInclusive) due.push_back(cb);
    }
    for (const TimelineCallback& cb : due) {
        // Holds the root while user code runs, which might remove it from the scene.
        RefPtr<Node> root(root_);
        if (cb.action) {
            Action* action = cb.action.get();
            auto* instant = dynamic_cast<ActionInstant*>(action);
            if (instant) {
                // Instant actions run now, so the callback lands on its own frame.
                instant->startWithTarget(root);
                instant->step(0.f);
                instant->stop();
            } else if (root) {
                // The stored action serves every pass of the timeline, so a lasting one runs as a
                // copy with its own progress.
                auto* copy = action->clone();
                if (copy) root->runAction(copy);
            }
        } else {
            for (const auto& entry : callbackFuncs_) {
                if (entry.first == cb.name) {
                    // Copied because the function may replace or remove its own entry while it
                    // runs. The break after the call matters for the same reason: the list may
                    // have changed and must not be walked further.
                    CallbackFunc func = entry.second;
                    func(root);
                    break;
                }
            }
        }
        // Checked after each callback; those still waiting belong to a playback that has ended and
        // are dropped.
        if (generation_ != generation || runningId_ != id) return false;
    }
    return true;
}

void TimelineManager::update(float dt) {
    if (runningId_ < 0) return;
    // A bad step counts as zero time but still runs the frame, so callbacks at time 0 can fire.
    if (!(dt > 0.f) || !std::isfinite(dt)) dt = 0.f;
    RefPtr<TimelineManager> keep(this);
    const unsigned generation = generation_;

    // The duration is tested as well, so a tween with nothing to move still waits its full time.
    if (!tweens_.empty() || tweenDuration_ > 0.f) {
        tweenElapsed_ += dt;
        float t = tweenDuration_ > 0.f ? static_cast<float>(tweenElapsed_ / tweenDuration_) : 1.f;
        // Snaps to the end when rounding leaves the progress just short of 1.
        if (t >= 1.f - 1e-5f) t = 1.f;
        for (const TweenChannel& c : tweens_) {
            if (isDiscrete(c.property)) continue;
            applyValue(nodes_[static_cast<size_t>(c.node)], c.property,
                       interpolate(c.property, c.from, c.to, t));
        }
        if (t < 1.f) return;
        tweens_.clear();
        tweenDuration_ = 0.f;
        // The timeline begins at time 0 here and its clock moves from the next frame on; time left
        // over from the tween is not carried into it.
        startTimeline(runningId_);
        return;
    }

    double time = elapsed_ + dt;
    // Each pass plays one timeline. Should the limit be reached, the remaining time of the frame
    // is dropped.
    for (int chain = 0; chain < kMaxChainsPerFrame; ++chain) {
        const Timeline* timeline = findTimeline(runningId_);
        if (!timeline) {
            runningId_ = -1;
            return;
        }
        const double length = timeline->length;
        const double tolerance = timeTolerance(length);
        // With length 2 the tolerance is 0.00002, so a clock at 1.99999 already counts as
        // finished.
        const bool finished = time >= length - tolerance;
        // Clamped to the length, so the final key frames are shown exactly even when a long frame
        // jumps past them.
        const double now = finished ? length : time;
        applyAt(*timeline, now);
        // Starts where the previous interval ended, tolerance included: after a frame at 0.5 with
        // tolerance 0.00001, callbacks up to 0.50001 have fired and the next interval begins just
        // after. None fires twice and none is skipped. The first frame starts at minus infinity to
        // include callbacks at 0.
        const double from =
            fromStart_ ? -std::numeric_limits<double>::infinity() : elapsed_ + tolerance;
        fromStart_ = false;
        // Stored before callbacks run, because one of them may start another timeline and set the
        // clock anew.
        elapsed_ = now;
        if (!fireCallbacks(*timeline, from, now + tolerance)) return;
        if (!finished) return;

        const std::string name = timeline->name;
        const int next = timeline->next;
        if (completion_) {
            CompletionCallback completion = completion_;
            completion(this, name);
            // If the completion callback started or stopped something itself, its choice replaces
            // the chained timeline.
            if (generation_ != generation) return;
        }
        if (next < 0 || !findTimeline(next)) {
            // With nothing to follow, the driver now reports done; the nodes keep their last
            // values.
            runningId_ = -1;
            ++generation_;
            return;
        }
        // With length 1, a clock at 0.9 and a step of 0.25, the time is 1.15 and the follow-up
        // starts 0.15 s in, within the same frame. A follow-up of no length waits for the next
        // frame instead.
        const double excess = time - length;
        startTimeline(next);
        if (generation_ != generation || runningId_ != next) return;
        // The rest of the frame goes to the chained timeline, so loops keep their pace.
        if (!(excess > timeTolerance(length)) || findTimeline(next)->length <= 0.f) return;
        time = excess;
    }
}

// ---- Values ---------------------------------------------------------------------------------

TimelineValue TimelineManager::readValue(const AnimatedNode& entry,
                                         TimelineProperty property) const {
    TimelineValue v;
    const Node* node = entry.node;
    if (!node) return v;
    switch (property) {
        case TimelineProperty::Position:
            v.vec = node->getPosition();
            break;
        case TimelineProperty::Scale:
            v.vec = Vec2(node->getScaleX(), node->getScaleY());
            break;
        case TimelineProperty::Rotation:
            v.number = node->getRotation();
            break;
        case TimelineProperty::Opacity:
            v.number = node->getOpacity();
            break;
        case TimelineProperty::Color:
            v.color = node->getColor();
            break;
        case TimelineProperty::Visible:
            v.flag = node->isVisible();
            break;
        // The current frame cannot be read from a node, so the value keeps an empty name, which
        // applyValue() ignores.
        case TimelineProperty::SpriteFrame:
            break;
    }
    return v;
}

void TimelineManager::applyValue(AnimatedNode& entry, TimelineProperty property,
                                 const TimelineValue& value) {
    Node* node = entry.node;
    // Slots emptied by retarget() have no node and are passed over.
    if (!node) return;
    switch (property) {
        case TimelineProperty::Position:
            node->setPosition(value.vec);
            break;
        case TimelineProperty::Scale:
            node->setScale(value.vec.x, value.vec.y);
            break;
        case TimelineProperty::Rotation:
            node->setRotation(value.number);
            break;
        case TimelineProperty::Opacity:
            node->setOpacity(clampByte(value.number));
            break;
        case TimelineProperty::Color:
            node->setColor(value.color);
            break;
        case TimelineProperty::Visible:
            node->setVisible(value.flag);
            break;
        case TimelineProperty::SpriteFrame:
            // The setter runs only when the frame name changes, not on each update while a key
            // frame holds.
            if (!entry.frameSetter || value.frame.empty() || value.frame == entry.lastFrame) break;
            entry.lastFrame = value.frame;
            entry.frameSetter(node, value.frame);
            break;
    }
}

// ---- Re-targeting ---------------------------------------------------------------------------

int TimelineManager::retarget(Node* target, const std::string& timelineName) {
    if (!target) {
        ENGINE_LOGW(kTag, "retarget: no target node");
        return -2;
    }
    int animated = -1;
    for (const Timeline& t : timelines_) {
        for (const TimelineTrack& track : t.tracks) {
            if (animated >= 0 && track.node != animated) {
                ENGINE_LOGW(kTag, "retarget: the timelines animate more than one node");
                return -2;
            }
            animated = track.node;
        }
    }
    if (animated < 0) {
        ENGINE_LOGW(kTag, "retarget: the timelines animate no node");
        return -2;
    }
    // An empty name selects the auto-play timeline.
    const Timeline* timeline =
        timelineName.empty() ? findTimeline(autoPlayId_) : findTimeline(timelineName);
    if (!timeline) return -1;
    const int id = timeline->id;

    // Has to come before the root is swapped, as the driver still runs on the old one.
    stop();
    // Keeps the target alive while holds are exchanged and released below.
    RefPtr<Node> keepTarget(target);
    AnimatedNode& entry = nodes_[static_cast<size_t>(animated)];
    entry.node = target;
    entry.hold = target;
    // The old root may go away now; playback and callbacks move to the target.
    root_ = target;
    for (int p = 0; p <= propertySlot(TimelineProperty::SpriteFrame); ++p) {
        // The target's present values become the new base, so later restores return to its own
        // state and not to that of the old node.
        entry.base[p] = readValue(entry, static_cast<TimelineProperty>(p));
    }
    entry.hasBase = true;
    // Other registered nodes no longer play a part; let them go.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (static_cast<int>(i) != animated) {
            // Entries are emptied, not erased, because tracks address nodes by index and erasing
            // would shift them.
            nodes_[i].node = nullptr;
            nodes_[i].hold = nullptr;
        }
    }
    runTimeline(id, 0.f);
    return id;
}

}  // namespace engine
