#include "document/sprite_io.h"

#include "document/errors.h"

namespace fenwo::document {

std::string_view message_text(ReadMessage message) {
  switch (message) {
    case ReadMessage::not_a_sprite:
      return "This is not a .spr file";
    case ReadMessage::compressed_images:
      return "Sprite with compressed images. Images unaccesible";
    case ReadMessage::none:
      break;
  }
  return "";
}

ReadMessage read_sprite(const std::string& /*path*/, Workspace& /*workspace*/) {
  throw Refusal("Sprite reading is not available yet");
}

void write_sprite(const std::string& /*path*/, const TSprite& /*sprite*/,
                  const std::array<std::string, 7>& /*header_texts*/) {
  throw Refusal("Sprite writing is not available yet");
}

}  // namespace fenwo::document
