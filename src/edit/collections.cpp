/*
 * Works out structural edits of a sprite's collections, frames, directions and images as a Change,
 * reading the document without altering it. Reordering rests on one convention: an order lists,
 * for every place, the entry that comes to it, while its inverse gives the sequences their new
 * numbers. Entries that leave use are moved behind the last one in use rather than erased, so code
 * that takes such places into use clears or overwrites them. Image copies keep their palette
 * indexes when the palettes agree and otherwise go through RGBA and the matching of a PNG import.
 */
#include "edit/collections.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "base/errors.h"
#include "document/queries.h"
#include "formats/png.h"
#include "imaging/pixel_runs.h"

namespace fenwo::edit {

using base::Refusal;
using document::TFrameBounds;
using document::TFrameImage;
using document::TImageCollection;

namespace {

// The slot of frame f and direction d in a layout of the given directions, by the document's
// one formula.
int slot(int32_t directions, int64_t f, int64_t d) {
  return static_cast<int>(
      document::image_index(directions, static_cast<int32_t>(f), static_cast<int32_t>(d)));
}

std::string number(int64_t n) {
  return std::to_string(n);
}

// Callers rely on the refusal here before they index the collections themselves; c stays 64-bit
// until it has passed, so a large value is not cut down to a valid one.
const TImageCollection& collection_at(const TSprite& sprite, int64_t c) {
  if (!document::has_collection(sprite, c)) {
    throw Refusal("collection " + number(c) + " is not in the document, which has " +
                  number(std::max(sprite.collection_count, 0)) + " collections");
  }
  return sprite.collections[static_cast<size_t>(c)];
}

// A negative stored count reads as 0, so loops over the frames do nothing; directions_of treats
// its count the same way.
int32_t frames_of(const TImageCollection& collection) {
  return std::max(collection.frame_count, 0);
}

int32_t directions_of(const TImageCollection& collection) {
  return std::max(collection.direction_count, 0);
}

// Takes 64-bit counts so that a caller can pass frames + 1, or counts not yet narrowed to the
// document's 32-bit fields. Passing it is what lets the callers cast slots to int.
void check_image_count(int64_t c, int64_t frames, int64_t directions) {
  if (frames * directions > document::max_images) {
    throw Refusal("collection " + number(c) + " would hold " + number(frames) + " x " +
                  number(directions) + " images, at most " + number(document::max_images));
  }
}

// The limit is exclusive and separate from the frame count, because insert_frame also accepts the
// place just behind the last frame. The message names the real frame count in either case.
void check_frame(const TImageCollection& collection, int64_t c, int64_t f, int64_t limit) {
  if (f < 0 || f >= limit) {
    throw Refusal("frame " + number(f) + " is not in collection " + number(c) + ", which has " +
                  number(frames_of(collection)) + " frames");
  }
}

// The sequences in use, by index.
std::vector<int> sequences_in_use(const TSprite& sprite) {
  // The stored count is clamped to the table's size, so a count outside it cannot lead the callers
  // past the sequences.
  std::vector<int> in_use(
      static_cast<size_t>(std::clamp(sprite.sequence_count, 0, document::max_sequences)));
  std::iota(in_use.begin(), in_use.end(), 0);
  return in_use;
}

int frames_in(const document::TSequence& sequence) {
  return std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
}

// Every sequence of collection c shows the same frames after the frames move: frame e of the
// collection becomes frame moved(e). Values that name no frame stay as they are.
template <typename Moved>
void renumber_frames(Change& change, const TSprite& sprite, int64_t c, int32_t frames,
                     Moved&& moved) {
  // Only sequences with at least one changed number enter the Change. The parameter frames is the
  // count before the edit, since the sequences still hold the old numbers here.
  for (int s : sequences_in_use(sprite)) {
    document::TSequence sequence = sprite.sequences[s];
    if (sequence.collection_index != c) continue;
    bool changed = false;
    for (int j = 0; j < frames_in(sequence); ++j) {
      const int16_t e = sequence.frame_image[j];
      // Guards moved as well: move_frame looks e up in a table of exactly frames entries, so a
      // negative or too large value must not reach it.
      if (e < 0 || e >= frames) continue;
      const auto now = static_cast<int16_t>(moved(e));
      changed = changed || now != e;
      sequence.frame_image[j] = now;
    }
    if (changed) change.set_sequence(s, sequence);
  }
}

// The image slots of a collection after its frames are put in a new order: frame g takes what
// frame frame_order[g] held, in every direction.
std::vector<int> slots_for_frames(const std::vector<int>& frame_order, int32_t directions) {
  // With 2 directions and frame order 0, 2, 1 the result is 0, 1, 4, 5, 2, 3: the directions of a
  // frame travel together and keep their order. Old and new layout must have the same direction
  // count; set_directions builds its own order because its counts differ.
  std::vector<int> order;
  order.reserve(frame_order.size() * static_cast<size_t>(directions));
  for (int from : frame_order) {
    for (int d = 0; d < directions; ++d) order.push_back(slot(directions, from, d));
  }
  return order;
}

// The collection's own fields with new frame and direction counts.
void set_counts(Change& change, const TImageCollection& collection, int c, int32_t frames,
                int32_t directions) {
  // Built field by field so that the images, bounds and palettes are not copied along just to
  // change two counts. A field added to the collection's head has to be added here too, or these
  // edits reset it to its default.
  TImageCollection head;
  head.image_block_offset = collection.image_block_offset;
  head.name_length = collection.name_length;
  head.name = collection.name;
  head.frame_count = frames;
  head.direction_count = directions;
  head.image_marker = collection.image_marker;
  head.marker_extra = collection.marker_extra;
  head.source_file = collection.source_file;
  change.set_collection_head(c, head);
}

// The order of count entries once entry `from` goes to place `to`, the others closing up:
// place i takes entry order[i].
std::vector<int> moved_to(int count, int from, int to) {
  // Here `to` is a place in the finished order, counted after `from` has been taken out. For count
  // 4, from 0, to 2 the others give 1, 2, 3, and inserting at 2 gives 1, 2, 0, 3. Both must lie in
  // 0 to count - 1.
  std::vector<int> order;
  for (int i = 0; i < count; ++i) {
    if (i != from) order.push_back(i);
  }
  order.insert(order.begin() + to, from);
  return order;
}

// Where each entry goes: the inverse of an order.
std::vector<int> places_of(const std::vector<int>& order) {
  // The order 1, 2, 0, 3 gives the places 2, 0, 1, 3: entry 0 is now at place 2. Every entry must
  // occur exactly once in the order, or some places keep the 0 they start with.
  std::vector<int> place(order.size());
  for (size_t i = 0; i < order.size(); ++i)
    place[static_cast<size_t>(order[i])] = static_cast<int>(i);
  return place;
}

// A picture matched to image k of collection c as a PNG import matches it, refused when a
// colour is not in the palette unless nearest; the image takes the given bounds.
CopiedImage matched(const document::Workspace& workspace, int c, int k,
                    const formats::PngPicture& picture, const TFrameBounds& bounds, bool nearest) {
  formats::PreparedPngImport prepared =
      formats::prepare_picture_import(workspace, {c, k, 0}, picture, nearest);
  // The import counts missing colours instead of raising, so the refusal is made here, before
  // anything goes into a Change.
  if (prepared.missing_pixels != 0) throw Refusal(prepared.missing_text);
  CopiedImage copied;
  copied.report = prepared.report;
  const TFrameImage& now = workspace.sprite.collections[c].images[k];
  // When the import finds the picture equal to what the image holds, the runs stay and the present
  // size is written back. The bounds are still set, so a copy can move an image whose pixels do
  // not change even though the report says unchanged.
  const bool changed = prepared.report.changed;
  copied.change.set_geometry(c, k, changed ? prepared.width : now.width,
                             changed ? prepared.height : now.height, bounds);
  if (changed) copied.change.set_runs(c, k, std::move(prepared.runs));
  return copied;
}

// The sequences that show frame f of collection c, as "walk (frames 0, 3)".
std::string showing(const TSprite& sprite, int64_t c, int64_t f) {
  // An empty result means that no sequence shows the frame, which is how delete_frame decides
  // whether to refuse. The numbers listed are positions within the sequence, not frames of the
  // collection.
  std::string names;
  for (int s : sequences_in_use(sprite)) {
    const auto& sequence = sprite.sequences[s];
    if (sequence.collection_index != c) continue;
    std::string frames;
    for (int j = 0; j < frames_in(sequence); ++j) {
      if (sequence.frame_image[j] != f) continue;
      frames += (frames.empty() ? "" : ", ") + number(j);
    }
    if (frames.empty()) continue;
    names += (names.empty() ? "" : "; ") + std::string("sequence ") + number(s) + " '" +
             std::string(sequence.name_text()) + "' (frame" +
             (frames.find(',') == std::string::npos ? " " : "s ") + frames + ")";
  }
  return names;
}

// All three conditions are needed: an image can have a size without data. The mirroring and
// dropping rules count such an image as empty.
bool holds_pixels(const TFrameImage& image) {
  return image.data_size > 0 && image.width > 0 && image.height > 0;
}

// The image mirrored left to right, its bounds about the origin with it.
std::pair<TFrameImage, TFrameBounds> mirrored(const TFrameImage& image,
                                              const TFrameBounds& bounds) {
  TFrameImage out;
  out.width = image.width;
  out.height = image.height;
  // Mirroring about x = 0 negates the horizontal edges and swaps them, so that left stays the
  // smaller: left -10, right 22 becomes left -22, right 10. The vertical edges do not change.
  const TFrameBounds flipped{-bounds.right, bounds.top, -bounds.left, bounds.bottom};
  if (!holds_pixels(image)) return {std::move(out), flipped};
  // Checked before the buffer is allocated, since that takes two bytes for every pixel of the
  // stored size.
  if (!document::export_size_allowed(image.width, image.height)) {
    throw Refusal("Image too large to mirror: " + number(image.width) + " x " +
                  number(image.height) + " pixels");
  }
  // A pixel takes two bytes in the decoded buffer, hence the factor 2 here and the steps of 2
  // below.
  const size_t row = static_cast<size_t>(image.width) * 2;
  std::vector<uint8_t> pairs(row * static_cast<size_t>(image.height));
  imaging::decode_pixel_runs(image, pairs, true);
  for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
    uint8_t* first = pairs.data() + y * row;
    // Swaps whole pixels from both ends, keeping the two bytes of each in order. For width 3 the
    // row has 6 bytes: offsets 0 and 4 change places, then both indexes are 2 and the middle pixel
    // stays. An image of width 0 has already returned above, so row - 2 does not wrap.
    for (size_t a = 0, b = row - 2; a < b; a += 2, b -= 2) {
      std::swap(first[a], first[b]);
      std::swap(first[a + 1], first[b + 1]);
    }
  }
  imaging::RunData runs = imaging::encode_compact(pairs, image.width);
  out.replace_data(std::move(runs.bytes), runs.size);
  return {std::move(out), flipped};
}

document::TPalette grey_ramp() {
  document::TPalette ramp{};
  // The factor repeats i in the three low bytes and leaves the high byte 0: entry 18, or 0x12,
  // becomes 0x121212.
  for (uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = i * 0x010101u;
  return ramp;
}

}  // namespace

Change add_collection(const TSprite& sprite, std::string_view name, int64_t frames,
                      int64_t directions, std::optional<int64_t> palettes_from) {
  // The present count is also the index of the new collection, so n is used both for the limit and
  // as the place to fill.
  const int32_t n = std::max(sprite.collection_count, 0);
  if (n >= document::max_collections) {
    throw Refusal("the document has " + number(n) + " collections, at most " +
                  number(document::max_collections));
  }
  if (name.size() > static_cast<size_t>(document::max_collection_name)) {
    throw Refusal("a collection name of " + number(static_cast<int64_t>(name.size())) +
                  " bytes, at most " + number(document::max_collection_name));
  }
  if (frames < 1) throw Refusal("a collection needs at least 1 frame, not " + number(frames));
  if (directions < 1) {
    throw Refusal("a collection needs at least 1 direction, not " + number(directions));
  }
  check_image_count(n, frames, directions);
  // Looked up before the Change is begun, so a palettes_from that names no collection refuses the
  // whole edit.
  const TImageCollection* palettes =
      palettes_from ? &collection_at(sprite, *palettes_from) : nullptr;

  Change change;
  TImageCollection head;
  head.set_name(name);
  head.frame_count = static_cast<int32_t>(frames);
  head.direction_count = static_cast<int32_t>(directions);
  head.image_marker = '1';
  change.set_collection_head(n, head);
  for (int p = 0; p < document::palettes_per_collection; ++p) {
    change.set_palette(n, p, palettes ? palettes->palettes[p] : grey_ramp());
  }
  // The images need clearing although the collection is new: delete_collection leaves the deleted
  // one just behind the count, which is the very place used here.
  for (int k = 0; k < frames * directions; ++k) change.clear_image(n, k);
  change.set_collection_count(n + 1);
  return change;
}

Change duplicate_collection(const TSprite& sprite, int64_t c) {
  const TImageCollection& from = collection_at(sprite, c);
  const int32_t n = sprite.collection_count;
  if (n >= document::max_collections) {
    throw Refusal("the document has " + number(n) + " collections, at most " +
                  number(document::max_collections));
  }
  const int64_t count = int64_t{frames_of(from)} * directions_of(from);
  // The image count is checked before the loop below reads images and bounds, as a stored pair of
  // counts could ask for more images than a collection can have.
  check_image_count(c, frames_of(from), directions_of(from));
  Change change;
  // The head goes over with its counts; the palettes and images follow through calls of their own,
  // the images limited to the frames x directions in use.
  change.set_collection_head(n, from);
  for (int p = 0; p < document::palettes_per_collection; ++p) {
    change.set_palette(n, p, from.palettes[p]);
  }
  for (int k = 0; k < count; ++k) change.set_image(n, k, from.images[k], from.bounds[k]);
  change.set_collection_count(n + 1);
  return change;
}

Change delete_collection(const TSprite& sprite, int64_t c) {
  // Called for its refusal; the collection itself is not needed.
  collection_at(sprite, c);
  std::string users;
  for (int s : sequences_in_use(sprite)) {
    const auto& sequence = sprite.sequences[s];
    if (sequence.collection_index != c) continue;
    users +=
        (users.empty() ? "" : ", ") + number(s) + " '" + std::string(sequence.name_text()) + "'";
  }
  if (!users.empty()) {
    throw Refusal("collection " + number(c) + " is shown by sequence" +
                  (users.find(',') == std::string::npos ? " " : "s ") + users);
  }
  const int32_t n = sprite.collection_count;
  Change change;
  // The collection goes behind all others and the lower count then leaves it out of use. With 4
  // collections, deleting 1 gives the order 0, 2, 3, 1 and a count of 3.
  change.move_collections(moved_to(n, static_cast<int>(c), n - 1));
  change.set_collection_count(n - 1);
  for (int s : sequences_in_use(sprite)) {
    document::TSequence sequence = sprite.sequences[s];
    // Closing the gap lowers the later indexes by one. An index equal to c cannot occur, as its
    // sequence would have caused the refusal above, and one of n or more names no collection and
    // stays.
    if (sequence.collection_index > c && sequence.collection_index < n) {
      --sequence.collection_index;
      change.set_sequence(s, sequence);
    }
  }
  return change;
}

Change move_collection(const TSprite& sprite, int64_t c, int64_t to) {
  collection_at(sprite, c);
  const int32_t n = sprite.collection_count;
  if (to < 0 || to >= n) {
    throw Refusal("place " + number(to) + " is not in the document, which has " + number(n) +
                  " collections");
  }
  const std::vector<int> order = moved_to(n, static_cast<int>(c), static_cast<int>(to));
  // The two lists answer opposite questions: move_collections takes which collection comes to a
  // place, a sequence needs the place its collection went to. Moving 0 to 2 among 4 gives order 1,
  // 2, 0, 3, and a sequence on collection 1 changes to 0.
  const std::vector<int> place = places_of(order);
  Change change;
  change.move_collections(order);
  for (int s : sequences_in_use(sprite)) {
    document::TSequence sequence = sprite.sequences[s];
    // The place list has n entries, so an index that names no collection must be skipped before
    // the lookup.
    if (sequence.collection_index >= n) continue;
    const auto now = static_cast<uint16_t>(place[sequence.collection_index]);
    if (now == sequence.collection_index) continue;
    sequence.collection_index = now;
    change.set_sequence(s, sequence);
  }
  return change;
}

Change insert_frame(const TSprite& sprite, int64_t c, int64_t f, bool after) {
  const TImageCollection& collection = collection_at(sprite, c);
  const int32_t frames = frames_of(collection);
  const int32_t directions = directions_of(collection);
  check_frame(collection, c, f, after ? frames : frames + 1);
  // Counts the frame to be added, because the reordering below already uses the slots of frame
  // number `frames`, the first one behind those in use.
  check_image_count(c, int64_t{frames} + 1, directions);
  const int p = static_cast<int>(after ? f + 1 : f);
  std::vector<int> frame_order;
  // The unused frame behind the last is brought to place p and the frames from p on shift up. With
  // 3 frames and p = 1 the order is 0, 3, 1, 2, a true reordering of all 4 frames.
  for (int g = 0; g <= frames; ++g) frame_order.push_back(g < p ? g : g == p ? frames : g - 1);
  Change change;
  change.move_images(static_cast<int>(c), slots_for_frames(frame_order, directions));
  // The frame brought in may still hold images, since delete_frame parks a deleted frame in just
  // that place. The slots are those of the new layout, so this has to follow move_images.
  for (int d = 0; d < directions; ++d)
    change.clear_image(static_cast<int>(c), slot(directions, p, d));
  set_counts(change, collection, static_cast<int>(c), frames + 1, directions);
  renumber_frames(change, sprite, c, frames, [&](int e) { return e >= p ? e + 1 : e; });
  return change;
}

Change duplicate_frame(const TSprite& sprite, int64_t c, int64_t f) {
  const TImageCollection& collection = collection_at(sprite, c);
  const int32_t directions = directions_of(collection);
  check_frame(collection, c, f, frames_of(collection));
  // Leaves the refusal for too many images to insert_frame, then fills the empty frame it made at
  // f + 1.
  Change change = insert_frame(sprite, c, f, true);
  const int p = static_cast<int>(f) + 1;
  for (int d = 0; d < directions; ++d) {
    // This slot belongs to the old layout, because the images are read from the document, which
    // the Change has not touched; the target slot belongs to the new one. Frame f has the same
    // number in both.
    const int from = slot(directions, f, d);
    change.set_image(static_cast<int>(c), slot(directions, p, d), collection.images[from],
                     collection.bounds[from]);
  }
  return change;
}

Change delete_frame(const TSprite& sprite, int64_t c, int64_t f) {
  const TImageCollection& collection = collection_at(sprite, c);
  const int32_t frames = frames_of(collection);
  const int32_t directions = directions_of(collection);
  check_frame(collection, c, f, frames);
  check_image_count(c, frames, directions);
  if (const std::string users = showing(sprite, c, f); !users.empty()) {
    throw Refusal("frame " + number(f) + " of collection " + number(c) + " is shown by " + users);
  }
  // With 5 frames, deleting 1 gives 0, 2, 3, 4, 1: the deleted frame ends up behind the 4 that
  // remain in use.
  const std::vector<int> frame_order = moved_to(frames, static_cast<int>(f), frames - 1);
  Change change;
  change.move_images(static_cast<int>(c), slots_for_frames(frame_order, directions));
  set_counts(change, collection, static_cast<int>(c), frames - 1, directions);
  // The case e == f needs no answer of its own, since a sequence showing f has already refused the
  // edit.
  renumber_frames(change, sprite, c, frames, [&](int e) { return e > f ? e - 1 : e; });
  return change;
}

Change move_frame(const TSprite& sprite, int64_t c, int64_t f, int64_t to) {
  const TImageCollection& collection = collection_at(sprite, c);
  const int32_t frames = frames_of(collection);
  const int32_t directions = directions_of(collection);
  check_frame(collection, c, f, frames);
  // The target is held to the existing frames, unlike in insert_frame, because the frame count
  // does not grow. For the same reason no counts are set below.
  check_frame(collection, c, to, frames);
  check_image_count(c, frames, directions);
  const std::vector<int> frame_order = moved_to(frames, static_cast<int>(f), static_cast<int>(to));
  const std::vector<int> place = places_of(frame_order);
  Change change;
  change.move_images(static_cast<int>(c), slots_for_frames(frame_order, directions));
  renumber_frames(change, sprite, c, frames, [&](int e) { return place[static_cast<size_t>(e)]; });
  return change;
}

bool drops_pixels(const TSprite& sprite, int64_t c, int64_t directions) {
  const TImageCollection& collection = collection_at(sprite, c);
  for (int32_t f = 0; f < frames_of(collection); ++f) {
    // Starts at the first direction that would go, taking a negative count as 0. When the count
    // stays or grows the loop has no turns and the answer is false.
    for (int64_t d = std::max<int64_t>(directions, 0); d < directions_of(collection); ++d) {
      const auto k = document::image_slot(collection, f, d);
      if (k && holds_pixels(collection.images[*k])) return true;
    }
  }
  return false;
}

Change set_directions(const TSprite& sprite, int64_t c, int64_t directions, bool drop,
                      const std::vector<Mirror>& mirrors) {
  const TImageCollection& collection = collection_at(sprite, c);
  const int32_t frames = frames_of(collection);
  const int32_t old = directions_of(collection);
  if (directions < 1) {
    throw Refusal("a collection needs at least 1 direction, not " + number(directions));
  }
  // The old layout is checked as well as the new one, because both are used to compute slots, and
  // the old ones index the stored images.
  check_image_count(c, frames, old);
  check_image_count(c, frames, directions);
  if (!drop && drops_pixels(sprite, c, directions)) {
    throw Refusal("directions " + number(directions) + " to " + number(old - 1) +
                  " of collection " + number(c) + " hold pixels");
  }
  const auto d2 = static_cast<int32_t>(directions);
  for (const auto& [from, to] : mirrors) {
    // Both ends are checked against the new count: a mirror may name a direction that this edit
    // adds, but not one that it drops.
    for (int64_t d : {from, to}) {
      if (d < 0 || d >= d2) {
        throw Refusal("direction " + number(d) + " is not in collection " + number(c) +
                      ", which will have " + number(d2) + " directions");
      }
    }
    if (from == to) throw Refusal("direction " + number(to) + " cannot mirror itself");
    // A direction at or above the old count is new and therefore empty, so only existing ones are
    // looked at. The drop flag does not lift this refusal.
    if (to < old) {
      for (int32_t f = 0; f < frames; ++f) {
        if (holds_pixels(collection.images[slot(old, f, to)])) {
          throw Refusal("direction " + number(to) + " of collection " + number(c) +
                        " holds pixels; only an empty direction takes a mirror image");
        }
      }
    }
  }

  // Image (f, d) moves from slot f x old + d to f x d2 + d; the other slots fill the rest in
  // order, so that nothing is lost and Undo puts every image back.
  const int size = frames * std::max(old, d2);
  std::vector<int> order(static_cast<size_t>(size), -1);
  std::vector<bool> taken(static_cast<size_t>(size));
  // First the images that stay in use. For 2 frames going from 2 to 3 directions this gives 0, 1,
  // -1, 2, 3, -1, where -1 marks a place still open.
  for (int f = 0; f < frames; ++f) {
    for (int d = 0; d < std::min(old, d2); ++d) {
      order[static_cast<size_t>(slot(d2, f, d))] = slot(old, f, d);
      taken[static_cast<size_t>(slot(old, f, d))] = true;
    }
  }
  int next = 0;
  // Fills the open places with the slots not yet taken, in rising order; the example becomes 0, 1,
  // 4, 2, 3, 5. There are as many open places as untaken slots, so next stays inside the list. In
  // this loop the name slot means the list entry and hides the function.
  for (int& slot : order) {
    if (slot >= 0) continue;
    while (taken[static_cast<size_t>(next)]) ++next;
    slot = next;
    taken[static_cast<size_t>(next)] = true;
  }
  Change change;
  change.move_images(static_cast<int>(c), order);
  for (int f = 0; f < frames; ++f) {
    // The new directions received leftover slots from behind the old layout, which may hold images
    // from earlier edits.
    for (int d = old; d < d2; ++d) change.clear_image(static_cast<int>(c), slot(d2, f, d));
  }
  for (const auto& [from, to] : mirrors) {
    for (int f = 0; f < frames; ++f) {
      const int target = slot(d2, f, to);
      // A source that is itself new has no stored image to read, so its mirror image is simply
      // empty.
      if (from >= old) {
        change.clear_image(static_cast<int>(c), target);
        continue;
      }
      // Sources come from the document as it was, so a direction filled by one mirror does not
      // serve as source for the next within the same call. A Refusal from mirrored abandons the
      // Change while it is still local.
      const int k = slot(old, f, from);
      auto [image, bounds] = mirrored(collection.images[k], collection.bounds[k]);
      // The mirrored image is built anew and does not carry its source file over, so it is taken
      // from the image it was made from.
      image.source_file = collection.images[k].source_file;
      change.set_image(static_cast<int>(c), target, image, bounds);
    }
  }
  set_counts(change, collection, static_cast<int>(c), collection.frame_count, d2);
  return change;
}

CopiedImage copy_image(const TSprite& from, int64_t c, int64_t f, int64_t d,
                       const document::Workspace& to, int64_t c2, int64_t f2, int64_t d2,
                       bool nearest) {
  // Refuses a missing collection before a missing image, so the message names the part that is
  // wrong. Used for both documents, which makes the direct indexing below valid.
  const auto named = [](const TSprite& sprite, int64_t c, int64_t f, int64_t d) {
    const TImageCollection& collection = collection_at(sprite, c);
    const auto k = document::image_slot(sprite, c, f, d);
    if (!k) {
      throw Refusal("image (" + number(c) + ", " + number(f) + ", " + number(d) +
                    ") is not in collection " + number(c) + " of " + number(frames_of(collection)) +
                    " frames and " + number(directions_of(collection)) + " directions");
    }
    return *k;
  };
  const int k = named(from, c, f, d);
  const int k2 = named(to.sprite, c2, f2, d2);
  const TImageCollection& source = from.collections[static_cast<size_t>(c)];
  const TImageCollection& target = to.sprite.collections[static_cast<size_t>(c2)];
  const TFrameImage& image = source.images[k];
  CopiedImage copied;
  const int ci = static_cast<int>(c2);
  // Compares just the first palette, the one the RGBA conversion below reads. With different
  // palettes the same index would show another colour, hence the detour through matching.
  if (source.palettes[0] == target.palettes[0]) {
    // The same colours: the indexes and alphas go over as they are.
    TFrameImage copy = Change::copy_of(image);
    // These three fields stay those of the image being replaced; the pixels, size and bounds come
    // from the source.
    copy.opaque_1 = target.images[k2].opaque_1;
    copy.opaque_2 = target.images[k2].opaque_2;
    copy.source_file = target.images[k2].source_file;
    copied.change.set_image(ci, k2, std::move(copy), source.bounds[k]);
    // Set without comparing the pixels, so copying an identical image also counts as a change.
    copied.report.changed = true;
    return copied;
  }
  formats::PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba = formats::image_rgba(image, source.palettes[0]);
  return matched(to, ci, k2, picture, source.bounds[k], nearest);
}

CopiedImage paste_image(const document::Workspace& workspace, int c, int k,
                        const formats::ClipImage& clip, bool nearest) {
  CopiedImage pasted;
  // A target outside the limits gives an empty Change and a default report instead of a Refusal,
  // unlike in copy_image. Here k is compared with the limit for images, not with the collection's
  // own counts.
  if (!document::has_collection(workspace.sprite, c) || k < 0 || k >= document::max_images) {
    return pasted;
  }
  const TImageCollection& target = workspace.sprite.collections[c];
  // Equal palettes let the clip's pairs be encoded directly, so their indexes and alphas survive,
  // even where two palette entries have the same colour.
  if (clip.palette == target.palettes[0]) {
    imaging::RunData runs = imaging::encode_compact(clip.pairs, clip.width);
    pasted.change.set_geometry(c, k, clip.width, clip.height, clip.bounds);
    pasted.change.set_runs(c, k, std::move(runs));
    pasted.report.changed = true;
    return pasted;
  }
  formats::PngPicture picture;
  picture.width = clip.width;
  picture.height = clip.height;
  picture.rgba = formats::clip_image_rgba(clip);
  return matched(workspace, c, k, picture, clip.bounds, nearest);
}

CopiedImage paste_png(const document::Workspace& workspace, int c, int k,
                      std::span<const uint8_t> png, bool nearest) {
  CopiedImage pasted;
  if (!document::has_collection(workspace.sprite, c) || k < 0 || k >= document::max_images) {
    return pasted;
  }
  formats::PreparedPngImport prepared =
      formats::prepare_png_import(workspace, {c, k, 0}, png, "Clipboard", nearest);
  pasted.report = prepared.report;
  if (!prepared.report.changed) return pasted;
  // A PNG brings no clip bounds, so set_size is used where paste_image sets the geometry in full.
  // Nothing is written when the report says unchanged.
  pasted.change.set_size(workspace.sprite, c, k, prepared.width, prepared.height);
  pasted.change.set_runs(c, k, std::move(prepared.runs));
  return pasted;
}

}  // namespace fenwo::edit
