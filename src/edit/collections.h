#pragma once
// Edits that make new animations: collections added, copied, deleted and moved; collection
// frames inserted, copied, deleted and moved in all directions at once; direction counts
// changed, with directions filled as the mirror image of others; images copied from one place
// to another. Sequences keep showing the same images: their collection indexes and frame
// numbers follow every move. Each raises base::Refusal, naming the limit or the entry, and
// changes nothing when it cannot be made.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "document/sprite.h"
#include "edit/change.h"
#include "formats/clip_image.h"
#include "formats/png_import.h"

namespace fenwo::edit {

// A new collection at the end: frames x directions empty images (no pixels, size or bounds),
// its palettes those of collection palettes_from, or a grey ramp without one.
Change add_collection(const TSprite& sprite, std::string_view name, int64_t frames,
                      int64_t directions, std::optional<int64_t> palettes_from);
// A copy of collection c, images and palettes with it, at the end.
Change duplicate_collection(const TSprite& sprite, int64_t c);
// Refused while a sequence shows it; the sequences after it follow.
Change delete_collection(const TSprite& sprite, int64_t c);
// Collection c goes to place to; the others close up behind it.
Change move_collection(const TSprite& sprite, int64_t c, int64_t to);

// An empty frame before frame f of collection c, or after it; f may be the frame count when
// inserting before (a frame at the end).
Change insert_frame(const TSprite& sprite, int64_t c, int64_t f, bool after);
// A copy of frame f, in every direction, right after it.
Change duplicate_frame(const TSprite& sprite, int64_t c, int64_t f);
// Refused while a sequence shows it, naming those sequences and their frame numbers.
Change delete_frame(const TSprite& sprite, int64_t c, int64_t f);
Change move_frame(const TSprite& sprite, int64_t c, int64_t f, int64_t to);

// Directions FROM and TO of a collection: TO is filled as FROM mirrored left to right.
using Mirror = std::pair<int64_t, int64_t>;
// Sets the direction count of collection c. New directions are empty; dropped ones must hold
// no pixels unless drop. Each mirror then fills an empty direction from another.
Change set_directions(const TSprite& sprite, int64_t c, int64_t directions, bool drop,
                      const std::vector<Mirror>& mirrors);
// Whether set_directions would drop a direction that holds pixels.
bool drops_pixels(const TSprite& sprite, int64_t c, int64_t directions);

// Image (c, f, d) of from into image (c2, f2, d2) of the workspace, bounds with it: indexes kept
// exactly when the two collections' first palettes are the same, otherwise colours matched as
// a PNG import matches them (refused when not in the palette, unless nearest).
struct CopiedImage {
  Change change;
  formats::PngImportReport report;
};
CopiedImage copy_image(const TSprite& from, int64_t c, int64_t f, int64_t d,
                       const document::Workspace& to, int64_t c2, int64_t f2, int64_t d2,
                       bool nearest);

// A pasted image into image k of collection c: with its bounds; indexes kept exactly when the
// palette it was copied in is the collection's first, otherwise colours matched as a PNG import
// matches them.
CopiedImage paste_image(const document::Workspace& workspace, int c, int k,
                        const formats::ClipImage& clip, bool nearest);
// A PNG from another program pasted into image k of collection c, as Import PNG takes it.
CopiedImage paste_png(const document::Workspace& workspace, int c, int k,
                      std::span<const uint8_t> png, bool nearest);

}  // namespace fenwo::edit
