// The frames a request asks for, drawn by a started program and written in the request's format:
// seeking to the first (the light alone moves), then each frame drawn, scaled where a size is
// given, and handed to that format's writer as it comes.
#pragma once

#include <string>

#include "system/atomic_file.h"
#include "tools/bumpshot/capture_request.h"
#include "tools/bumpshot/encoder_plugin.h"

// Writes into the open `output`; `encoders` is needed only for .webp and videos. On failure
// `reason` says why, else errno does.
bool capture(const CaptureRequest& request, const OutputFile& output, const EncoderPlugin* encoders,
             std::string& reason);
