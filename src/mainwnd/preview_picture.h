// A frame's picture as the preview box shows it: composed from the frame source's rows in one
// conversion, top row first, and scaled down to the box where the frame is larger.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

#include "pixels/frame_layout.h"

// The picture of a frame at its own size, top row first, in an image of its own. The DIB
// layout has 24-bit B,G,R rows at the DIB stride, bottom row first (turned over in the one
// pass that copies it); the RGB layout has the TIFF's R,G,B rows, top row first, 3 x width
// apart; the Rgb48 layout the same at 16 bits a sample, rounded to 8 for the screen. Null when
// it cannot be allocated.
QImage ComposeFrame(const uint8_t* rows, uint32_t width, uint32_t height,
                    pixels::FrameLayout layout);

// The size a frame of width x height has in the preview box (PreviewPlacement's size).
QSize PreviewSize(uint32_t width, uint32_t height);

// The frame composed and brought to PreviewSize: frames that fit the box keep every pixel;
// larger ones are scaled down smoothly. Callable on any thread. Null when it cannot be
// allocated.
QImage PreviewPicture(const uint8_t* rows, uint32_t width, uint32_t height,
                      pixels::FrameLayout layout);
