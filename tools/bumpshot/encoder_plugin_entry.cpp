// Compiled into the plugin only: its table of encoders.
#include "tools/bumpshot/encoder_plugin.h"
#include "tools/bumpshot/webp_file.h"

extern "C" __attribute__((visibility("default")))
const EncoderPluginInterface bumpshot_encoder_interface{kEncoderPluginInterface, sizeof(EncoderPlugin)};

extern "C" __attribute__((visibility("default"))) const EncoderPlugin* bumpshot_encoder_plugin() {
  static const EncoderPlugin encoders{BUMPFX_VERSION, write_webp, write_video};
  return &encoders;
}
