#pragma once

#include <juce_graphics/juce_graphics.h>

// The ray tracer behind the lever switches and the joystick: a metal capped
// cylinder standing on the panel, with a soft shadow on the panel surface.
// World axes: x to the right, y toward the viewer, z up out of the panel;
// the panel is the plane z = 0 and a stick pivots at the origin.

struct Vec3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3f operator+ (Vec3f p, Vec3f q) noexcept  { return { p.x + q.x, p.y + q.y, p.z + q.z }; }
inline Vec3f operator- (Vec3f p, Vec3f q) noexcept  { return { p.x - q.x, p.y - q.y, p.z - q.z }; }
inline Vec3f operator* (Vec3f p, float f) noexcept  { return { p.x * f, p.y * f, p.z * f }; }
inline float dot (Vec3f p, Vec3f q) noexcept        { return p.x * q.x + p.y * q.y + p.z * q.z; }

// Unit vector; a zero vector stays zero.
Vec3f normalised (Vec3f v) noexcept;

// The smallest t >= 0 at which origin + t * direction meets the side or an end
// disc of the cylinder from a to b with the given radius, or -1 when it misses.
float rayCappedCylinder (Vec3f origin, Vec3f direction, Vec3f a, Vec3f b, float radius) noexcept;

// How renderStick spends its time; every choice gives the same pixels.
struct StickRenderOptions
{
    int maxThreads = 0;          // rows are shared out over this many threads; 0: one per core
    bool skipFarRays = true;     // rays that pass well clear of the stick skip the exact test
};

// An ARGB image of a metal stick from the origin along direction, seen from
// the front (side view, the levers) or from above (top view, the joystick).
juce::Image renderStick (int width, int height, Vec3f direction, float length, float radius,
                         float scale, float centreX, float centreY, bool topView,
                         StickRenderOptions options = {});

// How many images renderStick has made since the process started.
int getStickRenderCount() noexcept;
