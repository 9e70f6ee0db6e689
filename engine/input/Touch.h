// One finger on the screen: its id and its locations in view pixels and in design points.
// View pixels count from the top-left corner (as the platform reports them); design points
// from the bottom-left of the design area.
#pragma once

#include "engine/base/Ref.h"
#include "engine/math/Geometry.h"

namespace engine {

class Touch : public Ref {
public:
    Touch() = default;

    int getId() const { return id_; }

    // Design-space locations.
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previousLocation_; }
    Vec2 getStartLocation() const { return startLocation_; }
    Vec2 getDelta() const { return location_ - previousLocation_; }

    // View-space (screen pixel) locations.
    Vec2 getLocationInView() const { return viewLocation_; }
    Vec2 getPreviousLocationInView() const { return previousViewLocation_; }
    Vec2 getStartLocationInView() const { return startViewLocation_; }

    // Called by the dispatcher: the first call also sets the start locations.
    void setTouchInfo(int id, const Vec2& viewLocation, const Vec2& designLocation) {
        id_ = id;
        if (!started_) {
            started_ = true;
            startViewLocation_ = previousViewLocation_ = viewLocation;
            startLocation_ = previousLocation_ = designLocation;
        } else {
            previousViewLocation_ = viewLocation_;
            previousLocation_ = location_;
        }
        viewLocation_ = viewLocation;
        location_ = designLocation;
    }

private:
    int id_ = 0;
    bool started_ = false;
    Vec2 location_, previousLocation_, startLocation_;
    Vec2 viewLocation_, previousViewLocation_, startViewLocation_;
};

}  // namespace engine
