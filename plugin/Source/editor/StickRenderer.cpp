#include "editor/StickRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

Vec3f normalised (Vec3f v) noexcept
{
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
    const auto h = k1 * k1 - k2 * k0;
    auto best = 1000000000.0f;

    if (h >= 0.0f && k2 > 0.0001f)
    {
        const auto root = std::sqrt (h);

        for (auto sigma : { -1.0f, 1.0f })
        {
            const auto t = (sigma * root - k1) / k2;
            const auto along = baoc + t * bard;

            if (t >= 0.0f && along >= 0.0f && along <= baba)
                best = std::min (best, t);
        }
    }

    if (std::abs (bard) > 0.0001f)
    {
        for (auto w : { 0.0f, 1.0f })
        {
            const auto t = (w * baba - baoc) / bard;
            const auto q = oc + direction * t - ba * w;

            if (t >= 0.0f && dot (q, q) <= radius * radius)
                best = std::min (best, t);
        }
    }

    return best < 100000000.0f ? best : -1.0f;
}

namespace
{
    std::atomic<int> renderCount { 0 };

    constexpr int shadowRayCount = 16;

    struct StickScene
    {
        float centreX, centreY, scale, length, radius;
        bool topView;
        float s, c;
        Vec3f view, ray, light, halfway, a, b;
        Vec3f shadowRays[shadowRayCount];
    };

    StickScene makeScene (Vec3f direction, float length, float radius, float scale,
                          float centreX, float centreY, bool topView)
    {
        StickScene scene {};
        scene.centreX = centreX;
        scene.centreY = centreY;
        scene.scale = scale;
        scene.length = length;
        scene.radius = radius;
        scene.topView = topView;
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
            const auto rho = 0.34f * std::sqrt (((float) k + 0.5f) / 16.0f);
            scene.shadowRays[k] = normalised ({ scene.light.x + rho * std::cos (phi),
                                                scene.light.y + rho * std::sin (phi),
                                                scene.light.z });
        }

        return scene;
    }

    juce::Colour shadeMetal (const StickScene& scene, Vec3f p)
    {
        const auto axis = scene.b - scene.a;
        const auto k = juce::jlimit (0.0f, 1.0f, dot (p - scene.a, axis) / dot (axis, axis));
        const auto fromAxis = p - (scene.a + axis * k);
        const auto rho = std::sqrt (dot (fromAxis, fromAxis));
        auto n = normalised (fromAxis);

        // On the caps the normal bends toward the side over the outer fifth: a rounded rim.
        if (k > 0.9999f || k < 0.0001f)
        {
            const auto e = normalised (axis) * (k > 0.5f ? 1.0f : -1.0f);
            const auto m = juce::jlimit (0.0f, 0.65f, (rho / scene.radius - 0.8f) * 3.25f);
            n = normalised (n * m + e * (1.0f - m));
        }

        const auto& v = scene.view;
        const auto rx = 2.0f * dot (n, v) * n.x - v.x;
        const auto band1 = (rx + 0.3f) / 0.34f;
        const auto band2 = (rx - 0.65f) / 0.12f;

        auto brightness = 0.3f
                        + 0.38f * std::max (0.0f, dot (n, scene.light))
                        + 0.1f * std::exp (-(band1 * band1))
                        + 0.025f * std::exp (-(band2 * band2))
                        + 0.24f * std::pow (std::max (0.0f, dot (n, scene.halfway)), 24.0f)
                        + 0.008f * std::sin (1.8f * std::atan2 (n.y, n.x) + 65.0f * scene.length * k);
        brightness = juce::jlimit (0.0f, 1.0f, brightness);

        const auto tint = (std::min (1.0f, std::max (0.0f, 0.25f * p.z)) * 0.32f + 0.68f)
                        * (scene.topView ? 0.62f : 1.0f);
        const auto bg = brightness * tint;
        return juce::Colour::fromFloatRGBA (0.96f * bg, 0.985f * bg, bg, 1.0f);
    }

    int countShadowRays (const StickScene& scene, Vec3f origin)
    {
        auto ground = origin + scene.ray * (-origin.z / scene.ray.z);
        ground.z += 0.05f;

        int count = 0;

        for (const auto& direction : scene.shadowRays)
            if (rayCappedCylinder (ground, direction, scene.a, scene.b, scene.radius) > 0.0f)
                ++count;

        return count;
    }

    void renderRow (const StickScene& scene, const juce::Image::BitmapData& pixels, int py)
    {
        const auto v = ((float) py + 0.5f - scene.centreY) / scene.scale;

        for (int px = 0; px < pixels.width; ++px)
        {
            const auto u = ((float) px + 0.5f - scene.centreX) / scene.scale;
            const Vec3f origin { u, scene.c * v + 100.0f * scene.s, -scene.s * v + 100.0f * scene.c };
            const auto t = rayCappedCylinder (origin, scene.ray, scene.a, scene.b, scene.radius);

            if (t >= 0.0f)
            {
                const auto hit = origin + scene.ray * t;

                if (hit.z > 0.0f)
                {
                    pixels.setPixelColour (px, py, shadeMetal (scene, hit));
                    continue;
                }
            }

            const auto alpha = 0.021f * (float) countShadowRays (scene, origin);

            if (alpha > 0.0f)
                pixels.setPixelColour (px, py, juce::Colours::black.withAlpha (alpha));
        }
    }

    int threadsFor (int maxThreads, int rows)
    {
        const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
        return std::max (1, std::min (maxThreads > 0 ? maxThreads : cores, rows));
    }
}

juce::Image renderStick (int width, int height, Vec3f direction, float length, float radius,
                         float scale, float centreX, float centreY, bool topView, int maxThreads)
{
    ++renderCount;
    juce::Image image (juce::Image::ARGB, width, height, true);

    if (image.isNull())
        return image;

    const auto scene = makeScene (direction, length, radius, scale, centreX, centreY, topView);

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // Rows are independent; threads take the next free row until none is left.
        std::atomic<int> nextRow { 0 };
        auto work = [&]
        {
            for (int py = nextRow++; py < height; py = nextRow++)
                renderRow (scene, pixels, py);
        };

        std::vector<std::thread> helpers;
        const auto threads = threadsFor (maxThreads, height);

        try
        {
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back (work);
        }
        catch (const std::system_error&) {}   // fewer helpers: the rows still all get done

        work();

        for (auto& helper : helpers)
            helper.join();
    }

    return image;
}

int getStickRenderCount() noexcept
{
    return renderCount.load();
}
