// The desktop host's screenshot writer for picture/screenshot_queue.h: the frame on screen saved
// as a PNG in the user's pictures folder (system/pictures_folder.h), either the 4:3 picture as the
// window shows it (picture/sized_picture.h, the same pixels as `bumpshot --size WxH PROGRAM FRAME
// x.png`) or the exact 320x200 indexed frame marked 5:6; whole or not at all
// (system/atomic_file.h), never over an older file. Only where libpng is (not the browser and
// MinGW trees).
#pragma once

#include "picture/screenshot_queue.h"

// Writes with libpng, tells on standard error with the line escaped (folders come from the
// environment), and abandons by removing a named temporary.
extern const ScreenshotWriter kPngScreenshotFile;
