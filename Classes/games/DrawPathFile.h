// The tracing game's figure file "config/draw_%d.txt": anchor points in drawing order and the
// paths sampled between them, which the game consumes point by point as the child traces.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <json/value.h>

#include "engine/math/Geometry.h"

// One segment's sampled path, front first; the game pops points off the front as they are inked.
struct DrawInfo {
    std::deque<engine::Vec2> points;
};

// Everything one figure file holds, already sampled. Coordinates are in the drawing layer's
// space with the origin at the drum's centre, y upwards.
struct DrawFigure {
    bool curveMode = false;
    // Every anchor, also those past the segment limit (the game places effects on them).
    std::vector<engine::Vec2> positions;
    std::vector<DrawInfo> drawInfos;
    int lineTypeNum = 0;
    int patternNum = 0;
    int guideNum = 0;
};

class DrawPathFile {
public:
    // More anchors are kept, but a figure has at most this many segments.
    static constexpr int kMaxSegments = 11;
    // Straight paths are sampled every 5 points, arcs every 9 points of height.
    static constexpr double kLineStep = 5.0;
    static constexpr double kArcStep = 9.0;
    // The oval the arcs lie on: x = ∓k (t² − 57 t − 49062.25), odd segments on the right.
    static constexpr double kArcFactor = 0.0023235787;
    // Sanity bounds for what a file may ask for: coordinates far outside any screen would
    // sample millions of points, picture counts far beyond a figure's would loop for ever.
    static constexpr double kMaxCoordinate = 10000.0;
    static constexpr int kMaxPictureCount = 64;

    // Reads the file through the resource search path. An unreadable or malformed file gives
    // the empty figure (no segments, every number 0) and one log line; answers whether the
    // file was read.
    static bool load(const std::string& path, DrawFigure& figure);
    // The same for a parsed document; `source` names it in log lines.
    static bool read(const Json::Value& document, const std::string& source, DrawFigure& figure);

    // The path from anchor `index` − 1 (a) to anchor `index` (b): a included, b not.
    static std::deque<engine::Vec2> sampleSegment(const engine::Vec2& a, const engine::Vec2& b,
                                                  bool curveMode, int index);
};
