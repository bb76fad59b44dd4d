#pragma once
// Questions about the records that many callers ask: which collections are in use and which
// image slot a collection's frame and direction, or a sequence's frame, name.

#include <cstdint>
#include <optional>

#include "document/sprite.h"

namespace fenwo::document {

// Whether c names a collection in use: 0 <= c < collection_count, within the table.
bool has_collection(const TSprite& sprite, int64_t c);

// The image slot of frame f and direction d in collection c, f * direction_count + d, where c
// is in use, f and d lie within its frame and direction counts and the slot within the table;
// otherwise nothing.
std::optional<int> image_slot(const TSprite& sprite, int64_t c, int64_t f, int64_t d);
// The same in a collection known to be in use.
std::optional<int> image_slot(const TImageCollection& collection, int64_t f, int64_t d);

// The image slot that frame j of the sequence shows in direction d: image_slot of the
// sequence's collection, the frame's image and d; nothing where j is not one of its frames.
std::optional<int> sequence_image(const TSprite& sprite, const TSequence& sequence, int64_t j,
                                  int64_t d);

// Whether a picture of width x height may be exported: neither side negative, and its pixels
// in pairs of bytes within 2^31 - 1 bytes. Every export asks this one rule.
bool export_size_allowed(int64_t width, int64_t height);

}  // namespace fenwo::document
