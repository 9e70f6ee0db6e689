// Pictures the sample scene files draw with, made in code (the repository holds no binary
// art): a soft-edged disc for bubbles, rounded buttons and the round mask, a ring and a star.
#pragma once

#include "engine/image/Image.h"

namespace sample_pictures {

// The names the sample files use; they live only in the texture cache.
constexpr const char* kRound = "samples/generated/round.png";
constexpr const char* kStar = "samples/generated/star.png";
constexpr const char* kRing = "samples/generated/ring.png";

// The edge length of the pictures, in pixels (and points).
constexpr int kPictureSize = 128;

// A white disc filling the square, its edge anti-aliased (premultiplied RGBA).
engine::Image roundImage(int size = kPictureSize);
// A white ring: the disc without its middle (inner radius kRingInner of the outer one).
constexpr float kRingInner = 0.86f;
engine::Image ringImage(int size = kPictureSize);
// A white five-pointed star, point up, anti-aliased.
engine::Image starImage(int size = kPictureSize);

// Adds the pictures to the texture cache under their names (again after the cache was
// emptied); true when all are there. Needs a current GL context.
bool addToTextureCache();

}  // namespace sample_pictures
