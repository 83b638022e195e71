// The current-frame box's text for a frame index ("%lu").
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>

inline QString FrameIndexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return QString::fromLatin1(text);
}
