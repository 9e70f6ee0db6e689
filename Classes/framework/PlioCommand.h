// The command language carried by scene-file texts: "@" then commands name(arg,arg) separated
// by ";". PlioCommand is one parsed command, PlioCommandSet an ordered list of them, and
// PlioCommandAction the instant action that runs a set on a scene from inside a timeline.
#pragma once

#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"

namespace engine {
class Node;
}

class PlioScene;

// Finds the first `open` and the first `close` after it and answers the text strictly between
// them; `before` and `after` (when given) get the text around the pair. False, leaving the outs
// untouched, for an empty source or when the pair is not there.
bool extractWrap(std::string& out, const std::string& source, char open, char close,
                 std::string* before = nullptr, std::string* after = nullptr);

class PlioCommand : public engine::Ref {
public:
    // A command built in code (name without or with one leading "@").
    static PlioCommand* create(const std::string& name, const std::vector<std::string>& args = {},
                               engine::Node* node = nullptr);
    // Parses one command "name(a, b)"; none when the text has no "(" with a ")" after it.
    static PlioCommand* createFromCommandText(const std::string& text, engine::Node* node);

    PlioCommand() = default;
    bool init(const std::string& name, const std::vector<std::string>& args = {},
              engine::Node* node = nullptr);

    const std::string& getName() const { return name_; }
    // Case-insensitive, as every reader of command names compares them.
    bool isName(const std::string& name) const;
    const std::vector<std::string>& getArgs() const { return args_; }
    size_t getArgCount() const { return args_.size(); }
    // The argument at the index, or the empty text when there is none.
    const std::string& getArg(size_t index) const;

    // Not retained: the node owns (through its user objects) the commands that point at it.
    engine::Node* getNode() const { return node_; }
    void setNode(engine::Node* node) { node_ = node; }

private:
    std::string name_;
    std::vector<std::string> args_;
    engine::Node* node_ = nullptr;
};

class PlioCommandSet : public engine::Ref {
public:
    static PlioCommandSet* create();
    // Parses a command text. None, reporting nothing, when the trimmed text does not start with
    // "@"; pieces that do not parse are appended untrimmed to `rejected` (when given); none when
    // no piece parsed.
    static PlioCommandSet* createFromPlioCommandText(const std::string& text,
                                                     std::vector<std::string>* rejected,
                                                     engine::Node* node);

    PlioCommandSet() = default;
    bool init() { return true; }

    // Appends and retains; none is ignored.
    void add(PlioCommand* command);
    const engine::RefVector<PlioCommand>& getCommands() const { return commands_; }
    size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    PlioCommand* at(size_t index) const { return commands_.at(index); }

private:
    engine::RefVector<PlioCommand> commands_;
};

// Calls scene->onCallBackRunPlioCommand(set) when it runs. The set is retained. The scene is
// retained while the action runs; otherwise the action only points at it and the scene clears
// that pointer when it goes: scene files keep these actions in timelines inside the scene's
// own tree, and a retained scene there would never be freed.
class PlioCommandAction : public engine::ActionInstant {
public:
    // None when there is no scene. The set may be none: the scene reports that when it runs.
    static PlioCommandAction* create(PlioScene* scene, PlioCommandSet* commands);
    // Parses the text, hands every rejected piece to the scene's showLog, then builds the action
    // from whatever set resulted.
    static PlioCommandAction* create(PlioScene* scene, const std::string& commandText,
                                     engine::Node* node);

    PlioCommandAction() = default;
    ~PlioCommandAction() override;
    bool init(PlioScene* scene, PlioCommandSet* commands);

    PlioCommandAction* clone() const override;
    void startWithTarget(engine::Node* target) override;
    void stop() override;
    void update(float t) override;

    // None once the scene has gone.
    PlioScene* getScene() const { return scene_; }
    PlioCommandSet* getCommandSet() const { return commands_.get(); }

private:
    friend class PlioScene;
    void setScene(PlioScene* scene);

    PlioScene* scene_ = nullptr;
    engine::RefPtr<engine::Ref> runningHold_;  // the scene, from start to stop
    engine::RefPtr<PlioCommandSet> commands_;
};
