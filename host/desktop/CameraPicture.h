// The desktop camera's pictures: the generated scene a machine without a webcam shows (a function
// of time only, so the simulator sees the same picture at the same moment), and the crop and
// scale from a sensor frame to the preview rectangle that both drawing and capture use.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/Image.h"

namespace desktop_host {

// One frame as a sensor delivers it: RGBA8 rows from the top, opaque.
struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return rgba.empty(); }
};

// The generated camera's sensor size: 4:3, as a webcam's.
constexpr int kGeneratedWidth = 640;
constexpr int kGeneratedHeight = 480;

// The friendly scene at `seconds` since the camera started: a sky, a turning sun, drifting
// clouds, a hill and a smiling face that bobs along and blinks. Fills `out` (resized to the
// generated size).
void drawGeneratedScene(double seconds, CameraFrame* out);

// The part of the frame a preview of aspect w:h shows: the largest centred crop of that
// aspect, in frame pixels.
struct CropRect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
};
CropRect previewCrop(int frameWidth, int frameHeight, int width, int height);

// The picture as the preview shows it, at width x height (sides 1 to kMaxImageSide): the crop
// above, scaled bilinearly, turned left to right when mirrored. Empty for an empty frame or a
// bad size.
engine::Image previewPicture(const CameraFrame& frame, int width, int height, bool mirrored);

}  // namespace desktop_host
