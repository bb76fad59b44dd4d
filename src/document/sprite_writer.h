#pragma once
// Writing .spr files. The layout is described in spr_layout.h.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/sprite.h"

namespace fenwo::document {

// Saves the document to path with the header values taken from the seven header texts
// (depth, height, width, center_x, center_y, material, cover), converted first: a bad text
// raises ConversionError and creates nothing. The file is written beside the target and put
// in its place only when complete, so a failure leaves the old file as it was.
void write_sprite(const std::string& path, const TSprite& sprite,
                  const std::array<std::string, 7>& header_texts);

// The bytes write_sprite would write, in memory.
std::vector<uint8_t> sprite_bytes(const TSprite& sprite,
                                  const std::array<std::string, 7>& header_texts);

}  // namespace fenwo::document
