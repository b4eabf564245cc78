// Whether an output can fit where it is to be written, decided before any work: a capture that
// clearly needs more than its file system has free is refused at once, not after hours.
#pragma once

#include <cstdint>
#include <string>

#include "system/atomic_file.h"
#include "tools/bumpshot/capture_request.h"

// Bytes the output needs at least (`at_least`) and about (`typical`); both 0 where its size
// varies too much to refuse early.
void output_size(const CaptureRequest& request, std::uint64_t& at_least, std::uint64_t& typical);

// 1234 -> "1.2 kB", 1.7e12 -> "1.7 TB" (decimal units, as disks are sold).
std::string size_text(std::uint64_t bytes);

// For an animation lasting at least kLongAnimationSeconds, the line a person sees before the
// encode starts: about how large the file will be and how long it lasts. Empty otherwise, and
// where the size cannot be foreseen (sized GIFs and WebP).
constexpr double kLongAnimationSeconds = 10;
std::string size_estimate_line(const CaptureRequest& request);

// False, and a reason naming both sizes, when `output`'s file system clearly cannot hold what
// `request` writes; true when it can or when that cannot be told.
bool check_free_space(const CaptureRequest& request, const OutputFile& output, std::string& error);
