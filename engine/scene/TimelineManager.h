// The timelines of one scene file and their playback: key frames per node and property,
// callbacks at key frames, chaining, tweening in, and moving an animation onto another node.
// A reader-made manager is the unnamed user object of its file's root.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Geometry.h"

namespace engine {

class Action;
class Node;

// What a track animates.
enum class TimelineProperty { Position, Scale, Rotation, Opacity, Color, Visible, SpriteFrame };

// How a key frame moves on to the next one.
enum class TimelineEase {
    Instant,  // holds its value until the next key frame
    Linear,
    In,
    Out,
    InOut,  // the three polynomial curves take the key frame's rate
    BackIn,
    BackOut,
    BackInOut,
    ElasticIn,
    ElasticOut,
    ElasticInOut,  // the elastic curves take the rate as their period
    BounceIn,
    BounceOut,
    BounceInOut,
};

// One animated value; which member counts depends on the property.
struct TimelineValue {
    Vec2 vec;            // position, scale (x and y)
    float number = 0.f;  // rotation in degrees, opacity 0..255
    Color3B color;
    bool flag = true;   // visible
    std::string frame;  // sprite frame name
};

struct TimelineKeyFrame {
    float time = 0.f;  // seconds from the timeline's start
    TimelineValue value;
    TimelineEase ease = TimelineEase::Linear;
    float rate = 2.f;
};

struct TimelineTrack {
    int node = -1;  // index into the manager's animated nodes
    TimelineProperty property = TimelineProperty::Position;
    std::vector<TimelineKeyFrame> keys;  // sorted by time
};

enum class CallbackTarget { Owner, Root };

// A callback key frame. The action (from the owner's or the root's resolver) runs on the
// animated root when the timeline passes the time; without one, a function registered on the
// manager under the name runs instead.
struct TimelineCallback {
    float time = 0.f;
    std::string name;
    CallbackTarget target = CallbackTarget::Owner;
    RefPtr<Action> action;
};

struct Timeline {
    int id = 0;
    std::string name;
    float length = 0.f;
    bool autoPlay = false;
    int next = -1;  // the chained timeline's id, -1 for none
    std::vector<TimelineTrack> tracks;
    std::vector<TimelineCallback> callbacks;  // sorted by time
};

class TimelineManager : public Ref {
public:
    // Sets a sprite frame by name on a node (supplied by the node's loader).
    using FrameSetter = std::function<void(Node* node, const std::string& frame)>;
    // Told when a timeline reaches its end (before a chained one starts).
    using CompletionCallback =
        std::function<void(TimelineManager* manager, const std::string& name)>;
    using CallbackFunc = std::function<void(Node* root)>;

    static TimelineManager* create();
    TimelineManager() = default;
    ~TimelineManager() override;

    // ---- Building (the reader; tests) --------------------------------------------------------
    // The node the timelines belong to: callbacks run on it and it drives playback. Not
    // retained: the root keeps its manager as user object, so the root outlives the manager's
    // use; whoever keeps a manager must keep its root.
    void setRootNode(Node* root) { root_ = root; }
    Node* getRootNode() const { return root_; }
    // Registers a node that tracks animate; answers its index (the same node gives the same
    // index). Nodes other than the root are retained.
    int addAnimatedNode(Node* node, FrameSetter frameSetter = nullptr);
    Node* getAnimatedNode(int index) const;
    size_t getAnimatedNodeCount() const { return nodes_.size(); }
    // Adds a timeline; false (and a log line) when its id or name is taken or a track points at
    // no registered node.
    bool addTimeline(Timeline timeline);
    // Remembers every animated node's current values as the ones to restore when a timeline
    // that does not animate a property runs.
    void captureBaseValues();
    // Multiplies every key-frame time, callback time and length (embedded files).
    void stretchTimes(float factor);

    // ---- Queries -----------------------------------------------------------------------------
    // In file order; the first is "the first timeline".
    const std::vector<Timeline>& getTimelines() const { return timelines_; }
    std::vector<std::string> getTimelineNames() const;
    const Timeline* findTimeline(int id) const;
    const Timeline* findTimeline(const std::string& name) const;
    // -1 when there is no timeline of that name.
    int getTimelineId(const std::string& name) const;
    // The length in seconds; 0 for an unknown timeline.
    float getTimelineDuration(int id) const;
    float getTimelineDuration(const std::string& name) const;
    // -1 when none plays automatically.
    int getAutoPlayTimelineId() const { return autoPlayId_; }
    // Another timeline (or none with -1) becomes the auto-play one.
    void setAutoPlayTimelineId(int id);
    float getAutoPlayTimelineDuration() const { return getTimelineDuration(autoPlayId_); }

    // ---- Playback ----------------------------------------------------------------------------
    // Starts a timeline from its start; with a tween, the animated values first move there from
    // where they are over `tween` seconds. A running timeline is replaced. False (and a log
    // line) for an unknown timeline. Playback runs as an action on the root, so it waits while
    // the root is not running and stops with the root's actions.
    bool runTimeline(int id, float tween = 0.f);
    bool runTimeline(const std::string& name, float tween = 0.f);
    bool runAutoPlayTimeline(float tween = 0.f);
    // Stops playback where it is.
    void stop();
    bool isPlaying() const { return runningId_ >= 0; }
    // -1 when nothing plays.
    int getRunningTimelineId() const { return runningId_; }
    // The empty text when nothing plays.
    std::string getRunningTimelineName() const;
    // Seconds into the running timeline (0 while tweening in).
    float getElapsed() const { return static_cast<float>(elapsed_); }

    void setCompletionCallback(CompletionCallback callback) { completion_ = std::move(callback); }
    // A function for callback key frames of that name that no resolver turned into an action.
    void setCallbackFunc(const std::string& name, CallbackFunc func);

    // Moves the animation of the single animated node onto `target` (retained), which also
    // becomes the root, and runs the named timeline (the auto-play one for an empty name).
    // Answers the timeline's id, -1 when there is no such timeline, -2 when the timelines do not
    // animate exactly one node.
    int retarget(Node* target, const std::string& timelineName);

    // Advances playback by dt seconds (the playback action calls this every frame).
    void update(float dt);

private:
    friend class TimelineDriver;

    struct AnimatedNode {
        Node* node = nullptr;
        RefPtr<Node> hold;  // empty for the root, which owns us
        FrameSetter frameSetter;
        std::string lastFrame;  // set by this timeline run, so a held frame is set once
        bool hasBase = false;
        TimelineValue base[7];
    };
    struct TweenChannel {
        int node = -1;
        TimelineProperty property = TimelineProperty::Position;
        TimelineValue from;
        TimelineValue to;
    };

    Timeline* timelineById(int id);
    void startTimeline(int id);
    void beginTween(const Timeline& timeline, float tween);
    void applyAt(const Timeline& timeline, double time);
    bool fireCallbacks(const Timeline& timeline, double fromExclusive, double toInclusive);
    void restoreUnanimated(const Timeline& timeline);
    void ensureDriver();
    void driverStopped(Action* driver);
    TimelineValue readValue(const AnimatedNode& node, TimelineProperty property) const;
    void applyValue(AnimatedNode& node, TimelineProperty property, const TimelineValue& value);

    Node* root_ = nullptr;
    std::vector<AnimatedNode> nodes_;
    std::vector<Timeline> timelines_;
    int autoPlayId_ = -1;

    int runningId_ = -1;
    double elapsed_ = 0.;
    bool fromStart_ = false;  // the next step also fires the callbacks at time 0
    float tweenDuration_ = 0.f;
    double tweenElapsed_ = 0.;
    std::vector<TweenChannel> tweens_;
    unsigned generation_ = 0;     // changes with every start and stop, so callbacks can tell
    Action* driver_ = nullptr;    // the running playback action; it retains us
    Node* driverNode_ = nullptr;  // what it runs on (retained by the action manager)
    CompletionCallback completion_;
    std::vector<std::pair<std::string, CallbackFunc>> callbackFuncs_;
};

}  // namespace engine
