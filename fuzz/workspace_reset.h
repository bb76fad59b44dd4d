#pragma once
// Putting a workspace back as it was before a successful read, slot by slot, so that every
// input starts from the same document without rebuilding the whole (large) workspace.

#include <cstdint>

#include "document/sprite.h"

namespace fenwo::fuzz {

// A count taken as the number of slots it covers: 0 to limit.
int clamp_count(int32_t count, int limit);
// The image slots a collection's frames and directions cover: 0 to max_images.
int image_slots(const document::TImageCollection& collection);

// Puts back from reference every slot that a read into ws may have written: the sequences
// and collections below either document's counts, and their images below either's product.
void restore(document::Workspace& ws, const document::Workspace& reference);

}  // namespace fenwo::fuzz
