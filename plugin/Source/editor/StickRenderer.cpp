/*
 * Ray traces a metal capped cylinder, running from the origin along a direction, and its soft
 * shadow on the z = 0 panel into an ARGB image. Each pixel casts one parallel ray from a tilted
 * orthographic camera. A hit above the panel is shaded as metal; otherwise the ray's ground point
 * counts how many of 16 rays toward a disc round the light meet the stick, and darkens by that
 * count. makeScene precomputes everything once per image, so rows share only the read-only scene
 * and the bitmap, and an atomic counter hands rows out to threads. Optional culling drops rays
 * that a conservative distance bound shows cannot reach the stick.
 */
#include "editor/StickRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

Vec3f normalised (Vec3f v) noexcept
{
    // The squared length is floored at 1e-6, so a zero vector is multiplied by 1000 and stays zero
    // instead of dividing by zero. Vectors shorter than 0.001 are also only scaled by 1000 and do
    // not reach unit length.
    return v * (1.0f / std::sqrt (std::max (dot (v, v), 0.000001f)));
}

float rayCappedCylinder (Vec3f origin, Vec3f direction, Vec3f a, Vec3f b, float radius) noexcept
{
    const auto ba = b - a;
    const auto oc = origin - a;
    const auto baba = dot (ba, ba);
    const auto bard = dot (ba, direction);
    const auto baoc = dot (ba, oc);
    const auto k2 = baba - bard * bard;
    const auto k1 = baba * dot (oc, direction) - baoc * bard;
    const auto k0 = baba * dot (oc, oc) - baoc * baoc - radius * radius * baba;
    // Putting the ray into the side equation of the cylinder gives k2 t² + 2 k1 t + k0 = 0, every
    // term scaled by baba. h is a quarter of its discriminant and is negative when the ray misses
    // the infinite side.
    const auto h = k1 * k1 - k2 * k0;
    auto best = 1000000000.0f;

    // A k2 near zero means the ray runs parallel to the axis and never crosses the side, so only
    // the caps tested below can be hit.
    if (h >= 0.0f && k2 > 0.0001f)
    {
        const auto root = std::sqrt (h);

        for (auto sigma : { -1.0f, 1.0f })
        {
            const auto t = (sigma * root - k1) / k2;
            // along is baba times the hit's fraction along the axis, so the range 0..baba keeps
            // side hits between the two end discs.
            const auto along = baoc + t * bard;

            if (t >= 0.0f && along >= 0.0f && along <= baba)
                best = std::min (best, t);
        }
    }

    if (std::abs (bard) > 0.0001f)
    {
        for (auto w : { 0.0f, 1.0f })
        {
            // w = 0 tests the disc at a and w = 1 the disc at b. t is where the ray's projection
            // on the axis reaches that end, and q is the hit's offset from the disc centre.
            const auto t = (w * baba - baoc) / bard;
            const auto q = oc + direction * t - ba * w;

            if (t >= 0.0f && dot (q, q) <= radius * radius)
                best = std::min (best, t);
        }
    }

    // best starts at 1e9 and any real hit lowers it, so a value still above 1e8 means no hit was
    // found.
    return best < 100000000.0f ? best : -1.0f;
}

namespace
{
    std::atomic<int> renderCount { 0 };

    constexpr int shadowRayCount = 16;

    // The stick's axis as seen along one fixed direction: a 2D segment in the
    // plane across that direction.
    struct AxisShadow
    {
        Vec3f across1, across2;
        float startX, startY, spanX, spanY, inverseSpanSquared;

        // True when the line from p along the direction passes farther than
        // clearance from the axis segment.
        bool passesClear (Vec3f p, float clearanceSquared) const noexcept
        {
            const auto x = dot (p, across1) - startX;
            const auto y = dot (p, across2) - startY;
            // u is the clamped fraction along the projected segment, so points beyond an end
            // measure their distance to that end. When the axis projects to a single point,
            // inverseSpanSquared is 0 and u stays 0.
            const auto u = juce::jlimit (0.0f, 1.0f, (x * spanX + y * spanY) * inverseSpanSquared);
            const auto dx = x - u * spanX;
            const auto dy = y - u * spanY;
            return dx * dx + dy * dy > clearanceSquared;
        }
    };

    AxisShadow makeAxisShadow (Vec3f direction, Vec3f a, Vec3f b)
    {
        // The helper must not lie nearly parallel to direction, or removing its component along
        // direction would leave almost nothing to normalise. x is used unless direction lies close
        // to x.
        const auto helper = std::abs (direction.x) < 0.9f ? Vec3f { 1, 0, 0 } : Vec3f { 0, 1, 0 };
        const auto across1 = normalised (helper - direction * dot (helper, direction));
        // across2 is the cross product direction × across1, so for a unit direction the two
        // vectors span the plane across it with unit, perpendicular axes.
        const Vec3f across2 { direction.y * across1.z - direction.z * across1.y,
                              direction.z * across1.x - direction.x * across1.z,
                              direction.x * across1.y - direction.y * across1.x };
        AxisShadow shadow { across1, across2, dot (a, across1), dot (a, across2), 0.0f, 0.0f, 0.0f };
        shadow.spanX = dot (b, across1) - shadow.startX;
        shadow.spanY = dot (b, across2) - shadow.startY;
        const auto spanSquared = shadow.spanX * shadow.spanX + shadow.spanY * shadow.spanY;
        shadow.inverseSpanSquared = spanSquared > 1.0e-12f ? 1.0f / spanSquared : 0.0f;
        return shadow;
    }

    struct StickScene
    {
        float centreX, centreY, scale, length, radius;
        bool topView;
        float s, c;
        Vec3f view, ray, light, halfway, a, b;
        Vec3f shadowRays[shadowRayCount];

        // Far-ray culling: the stick lies inside the capsule of its radius round
        // the axis; the margin is far beyond float error.
        bool skipFarRays;
        float clearance;
        float shadowConeAngle;   // the widest angle of a shadow ray from the light
        AxisShadow shadowRayAxes[shadowRayCount];
        AxisShadow viewAxis;
    };

    StickScene makeScene (Vec3f direction, float length, float radius, float scale,
                          float centreX, float centreY, bool topView, bool skipFarRays)
    {
        StickScene scene {};
        scene.centreX = centreX;
        scene.centreY = centreY;
        scene.scale = scale;
        scene.length = length;
        scene.radius = radius;
        scene.topView = topView;
        // s and c are the sine and cosine of the camera tilt: 0.6² + 0.8² = 1 and 0.2² +
        // 0.9797959² = 1. This makes view and ray unit vectors, which the plane and distance
        // helpers rely on.
        scene.s = topView ? 0.2f : 0.6f;
        scene.c = topView ? 0.9797959f : 0.8f;
        scene.view = { 0.0f, scene.s, scene.c };
        scene.ray = { 0.0f, -scene.s, -scene.c };
        scene.a = {};
        scene.b = normalised (direction) * length;
        scene.light = { -0.33282012f, -0.44376016f, 0.8320503f };
        scene.halfway = normalised (scene.light + scene.view);

        // A disc of directions around the light, on a sunflower spiral: a soft shadow.
        for (int k = 0; k < shadowRayCount; ++k)
        {
            const auto phi = 2.3999631f * (float) k;
            // rho grows with the square root of k, which spreads the 16 offsets evenly over a disc
            // of radius 0.34: k = 0 gives about 0.06 and k = 15 about 0.335.
            const auto rho = 0.34f * std::sqrt (((float) k + 0.5f) / 16.0f);
            scene.shadowRays[k] = normalised ({ scene.light.x + rho * std::cos (phi),
                                                scene.light.y + rho * std::sin (phi),
                                                scene.light.z });
        }

        scene.skipFarRays = skipFarRays;
        scene.clearance = 1.01f * radius + 0.05f;
        scene.shadowConeAngle = 0.0f;

        for (const auto& ray : scene.shadowRays)
            scene.shadowConeAngle = std::max (scene.shadowConeAngle,
                                              std::acos (juce::jlimit (-1.0f, 1.0f, dot (ray, scene.light))));

        // The extra 0.01 radians widens the cone a little beyond its widest ray, so the bound in
        // shadowConeMissesStick covers every ray.
        scene.shadowConeAngle += 0.01f;

        for (int k = 0; k < shadowRayCount; ++k)
            scene.shadowRayAxes[k] = makeAxisShadow (scene.shadowRays[k], scene.a, scene.b);

        scene.viewAxis = makeAxisShadow (scene.ray, scene.a, scene.b);

        return scene;
    }

    juce::Colour shadeMetal (const StickScene& scene, Vec3f p)
    {
        const auto axis = scene.b - scene.a;
        // k is the clamped fraction along the axis, so points on an end disc get k of exactly 0 or
        // 1, and fromAxis is then their radial offset within the disc.
        const auto k = juce::jlimit (0.0f, 1.0f, dot (p - scene.a, axis) / dot (axis, axis));
        const auto fromAxis = p - (scene.a + axis * k);
        const auto rho = std::sqrt (dot (fromAxis, fromAxis));
        auto n = normalised (fromAxis);

        // On the caps the normal bends toward the side over the outer fifth: a rounded rim.
        if (k > 0.9999f || k < 0.0001f)
        {
            const auto e = normalised (axis) * (k > 0.5f ? 1.0f : -1.0f);
            // m stays 0 out to 80% of the radius and rises to its 0.65 cap at the full radius,
            // since (1 − 0.8) × 3.25 = 0.65. The centre of a cap therefore faces straight along
            // the axis, while its rim tilts outward.
            const auto m = juce::jlimit (0.0f, 0.65f, (rho / scene.radius - 0.8f) * 3.25f);
            n = normalised (n * m + e * (1.0f - m));
        }

        const auto& v = scene.view;
        const auto rx = 2.0f * dot (n, v) * n.x - v.x;
        // rx is the x component of the view reflected about the normal. The two Gaussian bands
        // brighten where rx is near −0.3 and near 0.65, and the final sine term adds a faint
        // ripple along the stick.
        const auto band1 = (rx + 0.3f) / 0.34f;
        const auto band2 = (rx - 0.65f) / 0.12f;

        auto brightness = 0.3f
                        + 0.38f * std::max (0.0f, dot (n, scene.light))
                        + 0.1f * std::exp (-(band1 * band1))
                        + 0.025f * std::exp (-(band2 * band2))
                        + 0.24f * std::pow (std::max (0.0f, dot (n, scene.halfway)), 24.0f)
                        + 0.008f * std::sin (1.8f * std::atan2 (n.y, n.x) + 65.0f * scene.length * k);
        brightness = juce::jlimit (0.0f, 1.0f, brightness);

        // The tint rises from 0.68 at the panel to 1.0 at height 4 and above, and the top view
        // darkens everything to 62%.
        const auto tint = (std::min (1.0f, std::max (0.0f, 0.25f * p.z)) * 0.32f + 0.68f)
                        * (scene.topView ? 0.62f : 1.0f);
        const auto bg = brightness * tint;
        return juce::Colour::fromFloatRGBA (0.96f * bg, 0.985f * bg, bg, 1.0f);
    }

    // The distance between the line through origin along the unit direction
    // and the stick's axis segment.
    float lineToAxisDistance (const StickScene& scene, Vec3f origin, Vec3f direction)
    {
        const auto e = scene.b - scene.a;
        const auto w = scene.a - origin;
        const auto eL = dot (e, direction);
        const auto wL = dot (w, direction);
        const auto quadratic = dot (e, e) - eL * eL;
        const auto linear = dot (w, e) - wL * eL;
        const auto constant = dot (w, w) - wL * wL;
        // u minimises the squared distance, a quadratic in the fraction along the axis, and is
        // clamped to the segment. When the axis runs along the line, the quadratic term vanishes
        // and the sign of the linear term picks an end.
        const auto u = quadratic > 1.0e-6f ? juce::jlimit (0.0f, 1.0f, -linear / quadratic)
                                           : (linear < 0.0f ? 1.0f : 0.0f);
        return std::sqrt (std::max (0.0f, quadratic * u * u + 2.0f * linear * u + constant));
    }

    // True when no ray from ground within the shadow cone round the light can
    // come near the stick: a ray turned by up to the cone angle moves at most
    // (distance along it) x (angle) away from the light's ray.
    bool shadowConeMissesStick (const StickScene& scene, Vec3f ground)
    {
        const auto toA = scene.a - ground;
        const auto toB = scene.b - ground;
        const auto farthest = std::sqrt (std::max (dot (toA, toA), dot (toB, toB)));
        // A ray turned by the cone angle moves at most farthest × angle away from the light's ray.
        // Subtracting that bounds how close any ray in the cone can come, so a result above
        // clearance proves every shadow ray misses.
        return lineToAxisDistance (scene, ground, scene.light) - farthest * scene.shadowConeAngle
                   > scene.clearance;
    }

    int countShadowRays (const StickScene& scene, Vec3f origin)
    {
        // The view ray is followed down to the plane z = 0. This needs ray.z to be nonzero, which
        // holds because c > 0 in both views.
        auto ground = origin + scene.ray * (-origin.z / scene.ray.z);
        // The shadow rays start 0.05 above the panel rather than on it.
        ground.z += 0.05f;

        if (scene.skipFarRays && shadowConeMissesStick (scene, ground))
            return 0;

        int count = 0;

        const auto clearanceSquared = scene.clearance * scene.clearance;

        for (int k = 0; k < shadowRayCount; ++k)
        {
            // A ray whose line passes farther than clearance from the axis cannot touch the
            // capsule round it, so the exact test is skipped.
            if (scene.skipFarRays && scene.shadowRayAxes[k].passesClear (ground, clearanceSquared))
                continue;

            if (rayCappedCylinder (ground, scene.shadowRays[k], scene.a, scene.b, scene.radius) > 0.0f)
                ++count;
        }

        return count;
    }

    void renderRow (const StickScene& scene, const juce::Image::BitmapData& pixels, int py)
    {
        const auto v = ((float) py + 0.5f - scene.centreY) / scene.scale;

        for (int px = 0; px < pixels.width; ++px)
        {
            const auto u = ((float) px + 0.5f - scene.centreX) / scene.scale;
            // The camera is orthographic: the screen plane is spanned by x and (0, c, −s), which
            // is perpendicular to view, and every ray starts 100 units back along view.
            const Vec3f origin { u, scene.c * v + 100.0f * scene.s, -scene.s * v + 100.0f * scene.c };
            const auto t = scene.skipFarRays && scene.viewAxis.passesClear (origin, scene.clearance * scene.clearance)
                               ? -1.0f
                               : rayCappedCylinder (origin, scene.ray, scene.a, scene.b, scene.radius);

            if (t >= 0.0f)
            {
                const auto hit = origin + scene.ray * t;

                // A hit at or below z = 0 lies under the panel, so it is drawn as panel and falls
                // through to the shadow test.
                if (hit.z > 0.0f)
                {
                    pixels.setPixelColour (px, py, shadeMetal (scene, hit));
                    continue;
                }
            }

            // With 16 rays at 0.021 each, the shadow's alpha is at most 0.336. Pixels with no
            // blocked ray are not written.
            const auto alpha = 0.021f * (float) countShadowRays (scene, origin);

            if (alpha > 0.0f)
                pixels.setPixelColour (px, py, juce::Colours::black.withAlpha (alpha));
        }
    }

    int threadsFor (int maxThreads, int rows)
    {
        const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
        // With maxThreads 0 and 8 cores on a 5-row image, the min gives 5 threads.
        // hardware_concurrency may report 0, which the max with 1u turns into a single thread.
        return std::max (1, std::min (maxThreads > 0 ? maxThreads : cores, rows));
    }
}

juce::Image renderStick (int width, int height, Vec3f direction, float length, float radius,
                         float scale, float centreX, float centreY, bool topView, StickRenderOptions options)
{
    ++renderCount;
    // The image is created cleared, so every pixel that is neither hit nor shadowed stays fully
    // transparent.
    juce::Image image (juce::Image::ARGB, width, height, true);

    // A size that JUCE cannot allocate gives a null image, which is returned as is and still
    // counts as a render.
    if (image.isNull())
        return image;

    const auto scene = makeScene (direction, length, radius, scale, centreX, centreY, topView, options.skipFarRays);

    {
        // The bitmap data lives only in this block, so it is released before the image is
        // returned.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // Rows are independent; threads take the next free row until none is left.
        std::atomic<int> nextRow { 0 };
        auto work = [&]
        {
            // nextRow++ is an atomic fetch-and-add, so each row index goes to exactly one thread,
            // and each thread stops once it draws an index at or past height.
            for (int py = nextRow++; py < height; py = nextRow++)
                renderRow (scene, pixels, py);
        };

        std::vector<std::thread> helpers;
        const auto threads = threadsFor (options.maxThreads, height);

        try
        {
            // threads includes the calling thread, so only threads − 1 helpers are started.
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back (work);
        }
        catch (const std::system_error&) {}   // fewer helpers: the rows still all get done

        // The calling thread renders rows too, so the image is finished even when no helper could
        // start.
        work();

        // Every helper is joined before pixels goes out of scope, so no thread writes after the
        // bitmap is released.
        for (auto& helper : helpers)
            helper.join();
    }

    return image;
}

int getStickRenderCount() noexcept
{
    return renderCount.load();
}
