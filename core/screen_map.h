// The 320x200 byte maps every effect is built from, and the frame buffer they are drawn into.
// Pixel (x, y) lies at index 320*y + x. Maps carry one byte more than the screen (index 64000),
// which the neighbour arithmetic of the height operations reaches.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;  // 64000
constexpr int kMapBytes = kScreenPixels + 1;                 // 64001

using ScreenMap = std::uint8_t[kMapBytes];
using LightMap = std::uint8_t[kMapBytes];         // light values 0 to 189
using HeightMap = std::uint8_t[kMapBytes];        // unsigned heights, wrap-around
using SlopeMap = std::int8_t[kMapBytes];          // height differences truncated to 8 bits
using FrameBuffer = std::uint8_t[kScreenPixels];  // palette indices, visible as written
