// The instant actions: calls of functions (plain, with the node, with a retained object),
// showing and hiding, and removing the node from its parent. They take no time; inside a
// sequence they run exactly when the sequence reaches them.
#pragma once

#include <functional>

#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    using Func = std::function<void()>;
    // None for an empty function.
    static CallFunc* create(Func func);
    bool init(Func func);
    CallFunc* clone() const override;
    CallFunc* reverse() const override;
    void update(float t) override;

protected:
    Func func_;
};

// Calls with the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    using Func = std::function<void(Node* node)>;
    static CallFuncN* create(Func func);
    bool init(Func func);
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;
    void update(float t) override;

protected:
    Func func_;
};

// Calls with an object the action retains (a command set, a record), and optionally keeps the
// object whose method the function calls alive as well (the owner). Copies share both.
class CallFuncO : public ActionInstant {
public:
    using Func = std::function<void(Ref* object)>;
    static CallFuncO* create(Func func, Ref* object);
    static CallFuncO* create(Ref* owner, Func func, Ref* object);
    bool init(Ref* owner, Func func, Ref* object);
    CallFuncO* clone() const override;
    CallFuncO* reverse() const override;
    void update(float t) override;

    Ref* getObject() const { return object_.get(); }
    Ref* getOwner() const { return owner_.get(); }

protected:
    RefPtr<Ref> owner_;
    Func func_;
    RefPtr<Ref> object_;
};

class Show : public ActionInstant {
public:
    static Show* create();
    bool init() { return true; }
    Show* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    bool init() { return true; }
    Hide* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;
};

// Removes the node from its parent; with cleanup its actions and scheduled functions stop too
// (this action and the sequence around it included).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup) {
        cleanup_ = cleanup;
        return true;
    }
    RemoveSelf* clone() const override;
    void update(float t) override;
    bool isCleanup() const { return cleanup_; }

private:
    bool cleanup_ = true;
};

}  // namespace engine
