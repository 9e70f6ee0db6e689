// The one way input enters the engine: the desktop program, the tests and the Android glue call
// these, and they forward to the director's touch and keypad dispatchers.
// touch* take view pixels (top-left origin); tap and drag take design points.
#pragma once

#include <vector>

#include "engine/input/TouchDispatcher.h"
#include "engine/math/Geometry.h"

namespace engine::input {

void touchDown(int id, float x, float y);
void touchMove(int id, float x, float y);
void touchUp(int id, float x, float y);
void touchCancel(int id, float x, float y);
// Several fingers reported together (the platform's multi-touch batches).
void touchesDown(const std::vector<RawTouch>& touches);
void touchesMove(const std::vector<RawTouch>& touches);
void touchesUp(const std::vector<RawTouch>& touches);
void touchesCancel(const std::vector<RawTouch>& touches);
void cancelAllTouches();

void backKey();
void menuKey();

// Test helpers in design points, converted to view pixels through the director.
// A press and release at one point.
void tap(const Vec2& point, int id = 0);
// A press at `from`, `steps` moves evenly spaced up to `to` (at least one), and a release there.
void drag(const Vec2& from, const Vec2& to, int steps = 5, int id = 0);
// The single phases in design points, for gestures a test builds step by step.
void pressAt(const Vec2& point, int id = 0);
void moveTo(const Vec2& point, int id = 0);
void releaseAt(const Vec2& point, int id = 0);

}  // namespace engine::input
