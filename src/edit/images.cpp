/*
 * Turns edits of single images and palettes, and imports from files, into Changes without touching
 * the document. File contents are read or prepared first, by the imaging and formats code or by
 * the caller, and the functions here decide which sizes, bounds, runs and palettes to set from
 * them. The three PNG entry points end in import_png, while sheets and folders loop over many
 * prepared images and gather them in one Change. Several edits return an empty result when the
 * target lies outside the document's limits.
 */
#include "edit/images.h"

#include <utility>

#include "base/convert.h"
#include "base/paths.h"
#include "imaging/exchange.h"
#include "imaging/palette_formats.h"
#include "imaging/pixel_runs.h"

namespace fenwo::edit {

namespace {

// 32-bit arithmetic that wraps like the machine's, without undefined behaviour.
int32_t wrap32(int64_t v) {
  // Going through uint32_t keeps the low 32 bits: 2147483648 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Tests against the fixed limits, not the counts in use, so an image behind the last frame passes
// as well.
bool is_image_slot(int c, int k) {
  return c >= 0 && c < document::max_collections && k >= 0 && k < document::max_images;
}

}  // namespace

Edit store_geometry(const TSprite& sprite, int c, int k,
                    const std::array<std::string_view, 6>& texts) {
  if (!is_image_slot(c, k)) return Edit::nothing();
  const auto& collection = sprite.collections[c];
  const auto& image = collection.images[k];
  // Starting from the stored values matters when a text fails to parse, as the fields not reached
  // then keep what they had.
  int32_t width = image.width;
  int32_t height = image.height;
  document::TFrameBounds bounds = collection.bounds[k];
  // In the order of the texts: width, height, left, top, right, bottom.
  int32_t* const targets[6] = {&width,      &height,       &bounds.left,
                               &bounds.top, &bounds.right, &bounds.bottom};
  Edit edit = Edit::of({});
  try {
    for (int i = 0; i < 6; ++i) *targets[i] = base::parse_integer(texts[i]);
  } catch (...) {
    // Parsing stops at the first bad text. With "10" and then "x", the width becomes 10, the other
    // five stay, and the change is still returned together with the failure for the caller to
    // raise.
    edit.failure = std::current_exception();
  }
  edit.change.set_geometry(c, k, width, height, bounds);
  return edit;
}

Change align_image(const TSprite& sprite, int c, int k, int32_t box_width, int32_t box_height) {
  Change change;
  if (!is_image_slot(c, k)) return change;
  const auto& collection = sprite.collections[c];
  const int32_t w = collection.images[k].width;
  const int32_t h = collection.images[k].height;
  document::TFrameBounds bounds;
  // The division truncates toward zero: (65 - 66) / 2 is 0, not -1.
  bounds.left = wrap32(int64_t{box_width} - w) / 2;
  bounds.top = wrap32(int64_t{box_height} - h) / 2;
  bounds.right = wrap32(int64_t{bounds.left} + w);
  bounds.bottom = wrap32(int64_t{bounds.top} + h);
  change.set_geometry(c, k, w, h, bounds);
  return change;
}

// Sets the runs alone; the size, bounds and palette of the image stay as they are.
Change import_raw_image(const TSprite&, int c, int k, const std::string& path) {
  Change change;
  change.set_runs(c, k, imaging::read_raw_image(path));
  return change;
}

Change import_by_name(const TSprite& sprite, int c, int k, const std::string& path) {
  imaging::NamedImport read = imaging::read_by_name(path);
  Change change;
  change.set_size(sprite, c, k, read.width, read.height);
  change.set_runs(c, k, std::move(read.runs));
  // The palette belongs to the collection, so replacing its first one also affects the other
  // images drawn with it.
  change.set_palette(c, 0, read.palette);
  return change;
}

Change halve_image(const TSprite& sprite, int c, int k) {
  Change change;
  if (!is_image_slot(c, k)) return change;
  imaging::HalvedImage half = imaging::halved(sprite.collections[c].images[k]);
  change.set_size(sprite, c, k, half.width, half.height);
  change.set_runs(c, k, std::move(half.runs));
  return change;
}

PngEdit import_png(const TSprite& sprite, const formats::PngTarget& target,
                   formats::PreparedPngImport prepared) {
  // The report is moved out of prepared here, so the test below has to read edit.report.
  PngEdit edit{{}, std::move(prepared.report)};
  if (!edit.report.changed) return edit;
  edit.change.set_size(sprite, target.collection, target.image, prepared.width, prepared.height);
  edit.change.set_runs(target.collection, target.image, std::move(prepared.runs));
  return edit;
}

PngEdit import_png_bytes(const document::Workspace& workspace, const formats::PngTarget& target,
                         std::span<const uint8_t> bytes, const std::string& name, bool nearest) {
  return import_png(workspace.sprite, target,
                    formats::prepare_png_import(workspace, target, bytes, name, nearest));
}

PngEdit import_png_file(const document::Workspace& workspace, const formats::PngTarget& target,
                        const std::string& path, bool nearest) {
  return import_png(workspace.sprite, target,
                    formats::prepare_png_file_import(workspace, target, path, nearest));
}

Change import_sheet(const TSprite& sprite, formats::PreparedSheetImport prepared) {
  Change change;
  const int c = prepared.collection;
  if (c < 0 || c >= document::max_collections) return change;
  const auto& collection = sprite.collections[c];
  for (formats::SheetImage& image : prepared.images) {
    const int k = image.image;
    if (!is_image_slot(c, k)) continue;
    const bool changed = image.png.report.changed;
    const auto& now = collection.images[k];
    // The bounds are set even for an image whose pixels are unchanged, since a sheet can alter
    // them alone; the present size is then written back.
    change.set_geometry(c, k, changed ? image.png.width : now.width,
                        changed ? image.png.height : now.height, image.bounds);
    if (changed) change.set_runs(c, k, std::move(image.png.runs));
  }
  return change;
}

Change import_folder(const TSprite& sprite, formats::PreparedFolderImport prepared) {
  Change change;
  const int c = prepared.collection;
  for (formats::FolderImage& image : prepared.images) {
    // The folder import sets no bounds of its own, so an unchanged image has nothing to add here.
    if (!image.png.report.changed) continue;
    change.set_size(sprite, c, image.image, image.png.width, image.png.height);
    change.set_runs(c, image.image, std::move(image.png.runs));
  }
  return change;
}

PaletteEdit import_palette(const TSprite& sprite, int c, int palette, const std::string& path,
                           PlainPalette plain) {
  PaletteEdit edit;
  if (c < 0 || c >= document::max_collections || palette < 0 ||
      palette >= document::palettes_per_collection) {
    return edit;
  }
  // Works on a copy of the present palette, so entries that the import does not write keep their
  // colours, and an import that raises leaves no half-changed palette behind.
  document::TPalette entries = sprite.collections[c].palettes[palette];
  // The plain reading applies when both the caller asks for it and the file name maps to the act
  // format; it counts as a full palette. Otherwise the import itself tells how many colours it
  // read.
  if (plain == PlainPalette::first_768_bytes &&
      imaging::palette_format_for_name(base::file_name_of(path)) == imaging::PaletteFormat::act) {
    imaging::import_palette(entries, path);
    edit.colours = document::palette_entries;
  } else {
    edit.colours = imaging::import_palette_file(entries, path);
  }
  edit.change.set_palette(c, palette, entries);
  return edit;
}

}  // namespace fenwo::edit
