/* Stand-ins for encoder plugins of other builds of the same version: the table of an older
   build (no interface number; its write_video took other arguments), or one with another
   interface number, or one built with a sanitizer runtime. Their encoders are never to be called. */
#include <stdint.h>

struct OlderTable {
  const char* version;
  void* write_webp;
  void* write_video;
};

static const struct OlderTable table = {BUMPFX_VERSION, 0, 0};

__attribute__((visibility("default"))) const struct OlderTable* bumpshot_encoder_plugin(void) { return &table; }

#ifdef INTERFACE_NUMBER
struct Interface {
  uint32_t number, table_size;
};
__attribute__((visibility("default")))
const struct Interface bumpshot_encoder_interface = {INTERFACE_NUMBER, sizeof table};
#endif
