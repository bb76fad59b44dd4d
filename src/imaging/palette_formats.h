#pragma once
// Palette files in the formats painting programs write, beside the plain 768-byte one:
//
//   act    256 x (red, green, blue), nothing else (also the ".raw" palette)
//   act    772 bytes: the 768 above, then the number of colours used and the transparent
//          index, each 16 bits big-endian; only that many colours are taken
//   gpl    text: "GIMP Palette", optional "Name:" / "Columns:" / "Channels:" lines and "#"
//          comments, then one "R G B [name]" line per colour, decimal; with "Channels: RGBA"
//          each line is "R G B A [name]" and the alpha, which a palette does not keep, is
//          checked and dropped
//   jasc   text: "JASC-PAL", "0100", the colour count, then one "R G B" line per colour
//   riff   "RIFF" size "PAL " then a "data" chunk: version 0x0300, count, and count x
//          (red, green, blue, flags), little-endian
//   hex    text: one RRGGBB a line ("#" before it allowed), blank lines ignored
//
// The format is found by content where it has a signature (gpl, jasc, riff), else by the
// file's extension (any other extension: the plain act). A file gives 1 to 256 colours; they
// replace entries 0 to n-1 of a palette, and the rest keep theirs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"

namespace fenwo::imaging {

enum class PaletteFormat { act, gpl, jasc, riff, hex };

// The format a file name's extension asks for; any other extension is the plain act.
PaletteFormat palette_format_for_name(std::string_view file_name);

// The format a file name's extension names: act for .act, .raw and a name without an
// extension, nothing for an extension of no palette format.
std::optional<PaletteFormat> palette_format_of_extension(std::string_view file_name);

// The extensions palette_format_of_extension knows, for a message: ".act, .raw, .gpl, ...".
std::string_view palette_extensions();

// The name a palette file gives the palette: the collection's name (Windows-1252, shown as
// UTF-8, control characters as blanks) and the palette's number, "knight, palette 0".
std::string palette_title(std::string_view collection_name, int palette);

// The colours of a palette file, each as red << 16 | green << 8 | blue. A file of no known
// format, a damaged one, or one with more than 256 colours is a Refusal saying so.
std::vector<uint32_t> parse_palette_file(std::span<const uint8_t> bytes,
                                         std::string_view file_name);

// The whole palette in the given format; title is the name a .gpl file gives it.
std::vector<uint8_t> format_palette_file(const document::TPalette& palette, PaletteFormat format,
                                         std::string_view title = "Fenwo");

// Reads a palette file of any format and replaces the first entries of the palette with its
// colours, all or nothing. Returns the number of colours taken.
int import_palette_file(document::TPalette& palette, const std::string& path);

// Writes the palette in the format its name's extension asks for, or in the one given,
// through the safe writer.
void export_palette_file(const document::TPalette& palette, const std::string& path);
void export_palette_file(const document::TPalette& palette, const std::string& path,
                         PaletteFormat format, std::string_view title = "Fenwo");

// The format of a name as the batch tool's option gives it: "act", "gpl", "jasc", "riff" or
// "hex"; nothing for any other.
std::optional<PaletteFormat> palette_format_named(std::string_view name);

// The status text of an import of n colours: "Palette imported" for a whole palette, else
// "Palette imported (n of 256 colours)".
std::string palette_imported_text(int colours);

}  // namespace fenwo::imaging
