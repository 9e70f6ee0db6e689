// Parsing of command texts and the action that runs a parsed set on a scene. The grammar has no
// nesting or quoting: ";" splits first, then the first "(" and the first ")" after it, then ",".
#include "Classes/framework/PlioCommand.h"

#include "Classes/framework/PlioScene.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"

// Takes the first open mark and the first close mark after it, so nested pairs are not matched:
// "a(b(c)d)e" gives out "b(c", before "a" and after "d)e". All three outputs stay untouched on
// failure. out must not be the same string as source, because before and after are still cut from
// source once out has been written.
bool extractWrap(std::string& out, const std::string& source, char open, char close,
                 std::string* before, std::string* after) {
    if (source.empty()) return false;
    const size_t openPos = source.find(open);
    if (openPos == std::string::npos) return false;
    const size_t closePos = source.find(close, openPos + 1);
    if (closePos == std::string::npos) return false;
    out = source.substr(openPos + 1, closePos - openPos - 1);
    if (before) *before = source.substr(0, openPos);
    if (after) *after = source.substr(closePos + 1);
    return true;
}

// ---- PlioCommand ----------------------------------------------------------------------------

PlioCommand* PlioCommand::create(const std::string& name, const std::vector<std::string>& args,
                                 engine::Node* node) {
    return engine::createObject<PlioCommand>(name, args, node);
}

// "move( 10, 20 )" becomes the name "move" with the arguments "10" and "20". Whatever follows the
// first ")" is dropped, and text without a complete pair of brackets gives null.
PlioCommand* PlioCommand::createFromCommandText(const std::string& text, engine::Node* node) {
    std::string inner;
    std::string before;
    if (!extractWrap(inner, text, '(', ')', &before)) return nullptr;
    std::vector<std::string> args = strutil::split(inner, ",");
    for (auto& arg : args)
        arg = strutil::trim(arg);
    return create(strutil::trim(before), args, node);
}

bool PlioCommand::init(const std::string& name, const std::vector<std::string>& args,
                       engine::Node* node) {
    // Set parsing has already cut the "@" that opens the whole text, so this matters for later
    // pieces: "@a(1);@b(2)" splits into "a(1)" and "@b(2)", and both end up with bare names.
    name_ = (!name.empty() && name[0] == '@') ? name.substr(1) : name;
    args_ = args;
    node_ = node;
    return true;
}

bool PlioCommand::isName(const std::string& name) const {
    return strutil::equalsIgnoreCase(name_, name);
}

const std::string& PlioCommand::getArg(size_t index) const {
    // Returned by reference for an index past the end, so it has to outlive the call.
    static const std::string kEmpty;
    return index < args_.size() ? args_[index] : kEmpty;
}

// ---- PlioCommandSet -------------------------------------------------------------------------

PlioCommandSet* PlioCommandSet::create() {
    return engine::createObject<PlioCommandSet>();
}

// Null means either that the text does not start with "@" or that no piece of it parsed. Only the
// second case fills rejected, so a caller can tell them apart there.
PlioCommandSet* PlioCommandSet::createFromPlioCommandText(const std::string& text,
                                                          std::vector<std::string>* rejected,
                                                          engine::Node* node) {
    const std::string trimmed = strutil::trim(text);
    // Not a command text at all (a plain member-variable name): nothing to report.
    if (trimmed.empty() || trimmed[0] != '@') return nullptr;

    PlioCommandSet* set = create();
    if (!set) return nullptr;
    for (const auto& piece : strutil::split(trimmed.substr(1), ";")) {
        if (PlioCommand* command = PlioCommand::createFromCommandText(piece, node)) {
            set->add(command);
        } else if (rejected) {
            rejected->push_back(piece);
        }
    }
    return set->empty() ? nullptr : set;
}

void PlioCommandSet::add(PlioCommand* command) {
    if (command) commands_.pushBack(command);
}

// ---- PlioCommandAction ----------------------------------------------------------------------

PlioCommandAction* PlioCommandAction::create(PlioScene* scene, PlioCommandSet* commands) {
    return engine::createObject<PlioCommandAction>(scene, commands);
}

// Rejected pieces go to the scene's log, and the action is still created with whatever parsed,
// even with a null set.
PlioCommandAction* PlioCommandAction::create(PlioScene* scene, const std::string& commandText,
                                             engine::Node* node) {
    std::vector<std::string> rejected;
    PlioCommandSet* commands =
        PlioCommandSet::createFromPlioCommandText(commandText, &rejected, node);
    if (scene) {
        for (const auto& piece : rejected)
            scene->showLog(piece);
    }
    return create(scene, commands);
}

PlioCommandAction::~PlioCommandAction() {
    setScene(nullptr);
}

// Only the scene is required; a null command set is accepted and reaches the scene unchanged when
// the action runs.
bool PlioCommandAction::init(PlioScene* scene, PlioCommandSet* commands) {
    if (!scene) {
        ENGINE_LOGW("command", "a command action needs a scene");
        return false;
    }
    setScene(scene);
    commands_ = commands;
    return true;
}

// Keeps the scene's registration in step with scene_: the old scene is detached before the new one
// is attached, and setting the same scene again does not register the action twice.
void PlioCommandAction::setScene(PlioScene* scene) {
    if (scene_ == scene) return;
    if (scene_) scene_->detachCommandAction(this);
    scene_ = scene;
    if (scene_) scene_->attachCommandAction(this);
}

// The clone shares this action's command set instead of copying it, so a command added to the set
// later shows in both.
PlioCommandAction* PlioCommandAction::clone() const {
    if (!scene_) return nullptr;
    return create(scene_, commands_.get());
}

void PlioCommandAction::startWithTarget(engine::Node* target) {
    engine::ActionInstant::startWithTarget(target);
    // Holds the scene from start to stop, beyond the hold that update takes for its own call.
    runningHold_ = static_cast<engine::Ref*>(scene_);
}

void PlioCommandAction::stop() {
    engine::ActionInstant::stop();
    runningHold_.reset();
}

void PlioCommandAction::update(float t) {
    (void)t;
    if (!scene_) {
        ENGINE_LOGD("command", "the scene of a command action has gone; nothing runs");
        return;
    }
    // Held for the call: the commands may remove the node this action runs on, and with it
    // the last other reference to this action.
    engine::RefPtr<engine::Ref> self(this);
    engine::RefPtr<engine::Ref> scene(static_cast<engine::Ref*>(scene_));
    // A local reference, so the set outlasts the call even if commands_ is released meanwhile.
    engine::RefPtr<PlioCommandSet> commands = commands_;
    scene_->onCallBackRunPlioCommand(commands.get());
}
