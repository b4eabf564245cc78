// Whether an output can fit where it is to be written, decided before any work: a capture that
// clearly needs more than its file system has free is refused at once, not after hours.
#pragma once

#include <cstdint>
#include <string>

#include "system/atomic_file.h"
#include "tools/bumpshot/capture_request.h"

// Bytes the output needs at least (`at_least`, 0 where its size varies too much to refuse early)
// and about (`typical`, the estimate).
void output_size(const CaptureRequest& request, std::uint64_t& at_least, std::uint64_t& typical);

// About how large the output of an animation (GIF, WebP, video) will be, at most for the
// measured programs, sizes, rates and qualities; 0 for single pictures.
std::uint64_t estimated_size(const CaptureRequest& request);

// 1234 -> "1.2 kB", 1.7e12 -> "1.7 TB" (decimal units, as disks are sold).
std::string size_text(std::uint64_t bytes);

// For an animation lasting at least kLongAnimationSeconds, the line a person sees before the
// encode starts: about how large the file will be at most and how long it lasts. Empty otherwise.
constexpr double kLongAnimationSeconds = 10;
std::string size_estimate_line(const CaptureRequest& request);

// False, and a reason naming both sizes, when `output`'s file system clearly cannot hold what
// `request` writes; true when it can or when that cannot be told.
bool check_free_space(const CaptureRequest& request, const OutputFile& output, std::string& error);
