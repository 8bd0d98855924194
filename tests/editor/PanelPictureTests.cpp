/*
 * Keeps the compiled-in panel picture in step with the layout code. It checks that the embedded
 * bytes are a JPEG of the layout's picture size, compares a freshly drawn PanelPicture with the
 * embedded one, and shows that this comparison notices one legend shifted a few pixels. compare
 * gives a whole-picture mean and a worst-tile figure, and each must stay under its own tolerance.
 */
#include "PanelPicture.h"
#include "editor/PanelLayout.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
juce::Image compiledInPicture()
{
    // Decoded from the bytes linked into the program, not from the file on disk.
    return juce::ImageFileFormat::loadFrom (BinaryData::panel_jpg, (size_t) BinaryData::panel_jpgSize);
}

struct Difference
{
    double mean = 0.0;      // over the whole picture, per colour channel, 0..255
    double worstTile = 0.0; // the same over the worst 32 x 32 tile
};

// A whole-picture mean hides a single moved legend, so the worst tile is kept too.
Difference compare (const juce::Image& a, const juce::Image& b)
{
    constexpr int tile = 32;
    // Pixels of b are read at a's coordinates, so the two images must be the same size.
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    Difference d;
    double total = 0.0;

    for (int ty = 0; ty < a.getHeight(); ty += tile)
    {
        for (int tx = 0; tx < a.getWidth(); tx += tile)
        {
            double tileTotal = 0.0;
            int count = 0;

            // Tiles are clipped at the right and bottom edges. At 1868 x 647 the last column of
            // tiles spans x 1856..1867 (12 pixels) and the last row y 640..646 (7 pixels).
            for (int y = ty; y < juce::jmin (ty + tile, a.getHeight()); ++y)
            {
                for (int x = tx; x < juce::jmin (tx + tile, a.getWidth()); ++x)
                {
                    const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
                    tileTotal += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                               + std::abs (ca.getBlue() - cb.getBlue());
                    // Counts channel values, not pixels, so the tile figure is a mean per channel.
                    count += 3;
                }
            }

            total += tileTotal;
            d.worstTile = juce::jmax (d.worstTile, tileTotal / count);
        }
    }

    // The sum over all tiles, divided by three channels per pixel of a.
    d.mean = total / (3.0 * a.getWidth() * a.getHeight());
    return d;
}

// Tolerances for the JPEG loss (measured: mean 0.92, worst tile 2.4); a legend moved
// by 4 pixels makes its tile differ by about 9.
constexpr double meanTolerance = 1.5;
constexpr double tileTolerance = 5.0;
}

TEST (PanelPicture, CompiledInPictureIsAJpegOfThePanelSize)
{
    ASSERT_GT (BinaryData::panel_jpgSize, 3);
    const auto* bytes = reinterpret_cast<const unsigned char*> (BinaryData::panel_jpg);
    // 0xff 0xd8 is the JPEG start-of-image marker.
    EXPECT_EQ (bytes[0], 0xff);
    EXPECT_EQ (bytes[1], 0xd8);

    const auto picture = compiledInPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1868);
    EXPECT_EQ (picture.getHeight(), 647);
    EXPECT_EQ (picture.getWidth(), PanelLayout::pictureWidth);
    EXPECT_EQ (picture.getHeight(), PanelLayout::pictureHeight);
}

TEST (PanelPicture, CommittedPictureMatchesTheLayout)
{
    const auto drawn = PanelPicture::draw();
    const auto committed = compiledInPicture();
    ASSERT_EQ (drawn.getBounds(), committed.getBounds());

    const auto d = compare (drawn, committed);
    EXPECT_LT (d.mean, meanTolerance) << "resources/panel.jpg is out of date: regenerate it with panel_picture";
    EXPECT_LT (d.worstTile, tileTolerance) << "resources/panel.jpg is out of date: regenerate it with panel_picture";
}

TEST (PanelPicture, ALegendMovedByAFewPixelsIsNoticed)
{
    // The cutoff knob's legend, shifted 4 pixels to the right.
    auto moved = PanelPicture::draw().createCopy();
    const auto& cutoff = PanelLayout::knobTable[10];
    // A strip 14 pixels tall just under the cutoff knob's rect, reaching 20 pixels past it on each
    // side, rounded to whole pixels.
    const auto area = juce::Rectangle<float> (cutoff.rect.x - 20.0f, cutoff.rect.bottom(), cutoff.rect.width + 40.0f, 14.0f)
                          .toNearestInt();
    // Copied first, so that the drawing below does not read from the region it is painting over.
    const auto legend = moved.getClippedImage (area).createCopy();
    {
        juce::Graphics g (moved);
        g.drawImageAt (legend, area.getX() + 4, area.getY());
    }

    const auto d = compare (moved, compiledInPicture());
    // The mean stays within tolerance while the worst tile goes over it. This is why compare keeps
    // both.
    EXPECT_LT (d.mean, meanTolerance);
    EXPECT_GT (d.worstTile, tileTolerance);
}
