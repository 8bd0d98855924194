/*
 * Shared helpers for the look tests. They paint a callback or a whole component into a fresh
 * image, build synthetic mouse and wheel events, and compare pixels by channel, by raw bytes or by
 * the centre of the opaque pixels. Everything is inline in the header, so each test file can
 * include it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace looktest
{
    // A cleared ARGB image with whatever draw paints into it.
    inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        // The final true clears the image to transparent, so untouched pixels read as alpha 0.
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            // The Graphics lives in its own scope, so it is destroyed and the drawing finished
            // before the image is returned.
            juce::Graphics g (image);
            draw (g);
        }
        return image;
    }

    inline juce::Image snapshot (juce::Component& c)
    {
        // paintEntireComponent draws the component and its children; true ignores the component's
        // own alpha.
        return paintInto (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
    }

    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p,
                                     juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        // c is both the event component and the origin. p serves as both the position and the
        // mouse-down position, and both timestamps are now.
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, p, now, clicks, false };
    }

    inline juce::MouseWheelDetails wheel (float deltaY, bool reversed, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }

    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        // The largest difference over the four channels, from 0 to 255, so one tolerance covers
        // both colour and alpha.
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
    }

    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;

        return true;
    }

    // Mean position of the fully opaque pixels (the stick itself).
    inline juce::Point<float> opaqueCentroid (const juce::Image& image)
    {
        double sx = 0, sy = 0, n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                {
                    sx += x;
                    sy += y;
                    ++n;
                }

        // With no opaque pixel the result is (-1, -1), which lies outside any image.
        return n > 0 ? juce::Point<float> ((float) (sx / n), (float) (sy / n)) : juce::Point<float> (-1.0f, -1.0f);
    }
}
