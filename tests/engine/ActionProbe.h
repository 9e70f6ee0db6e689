// A recording interval action for the action tests: it logs its start, every update(t) and its
// stop, so tests can check the order in which composites drive their steps.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions/Action.h"

namespace action_testing {

using Log = std::vector<std::string>;

class Probe : public engine::ActionInterval {
public:
    static Probe* create(float duration, std::string name, Log* log) {
        return engine::createWith<Probe>([&](Probe* probe) {
            probe->name_ = name;
            probe->log_ = log;
            return probe->initWithDuration(duration);
        });
    }
    Probe* clone() const override { return create(duration_, name_, log_); }
    void startWithTarget(engine::Node* target) override {
        ActionInterval::startWithTarget(target);
        log_->push_back(name_ + " start");
    }
    void update(float t) override {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", t);
        log_->push_back(name_ + " " + text);
    }
    void stop() override {
        log_->push_back(name_ + " stop");
        ActionInterval::stop();
    }

private:
    std::string name_;
    Log* log_ = nullptr;
};

}  // namespace action_testing
