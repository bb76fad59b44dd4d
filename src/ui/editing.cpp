/*
 * Passes list rows on to the document's collection and image-slot queries, so a row of -1 may be
 * given as it stands.
 */
#include "ui/editing.h"

#include "document/queries.h"

namespace fenwo::ui {

bool is_collection(const TSprite& sprite, int c) {
  return document::has_collection(sprite, c);
}

std::optional<int> selected_image_index(const TSprite& sprite, const ImageSelection& selection) {
  return document::image_slot(sprite, selection.collection, selection.frame, selection.direction);
}

}  // namespace fenwo::ui
