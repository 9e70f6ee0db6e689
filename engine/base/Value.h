// Small value objects that nodes keep as user objects: an integer and a text.
#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

// Wraps an int or a std::string in a reference-counted object. Constructors are private, so
// instances come from create() already autoreleased, and a caller must retain one to keep it past
// the pool's drain.
class Integer : public Ref {
public:
    static Integer* create(int value) {
        auto* obj = new Integer(value);
        obj->autorelease();
        return obj;
    }
    int value() const { return value_; }
    void setValue(int value) { value_ = value; }

private:
    explicit Integer(int value) : value_(value) {}
    int value_;
};

class String : public Ref {
public:
    static String* create(std::string text) {
        auto* obj = new String(std::move(text));
        obj->autorelease();
        return obj;
    }
    // The reference is valid only while the object lives, and setText() changes what it shows.
    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    void setText(std::string text) { text_ = std::move(text); }

private:
    explicit String(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace engine
