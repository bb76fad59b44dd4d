/*
 * Converts palettes to and from five file formats, with colours held as red << 16 | green << 8 |
 * blue. On import the file is read whole, parse_palette_file picks a parser by the leading text
 * and falls back on the extension, and the caller's palette is written only after parsing has
 * succeeded. The parsers raise on damaged input, and 1 to 256 colours must come out. On export the
 * format comes from the file name or the caller, and format_palette_file builds all the bytes in
 * memory before the safe writer gets them.
 */
#include "imaging/palette_formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <new>

#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/text.h"

namespace fenwo::imaging {
namespace {

using base::Refusal;

// Three bytes for each of 256 entries is 768; the longer variant adds a four-byte tail for 772,
// and parse_act recognises it by that exact length.
constexpr size_t act_size = 3 * document::palette_entries;
constexpr size_t act_with_count_size = act_size + 4;
// Far beyond any palette file, even a text one naming every colour at length.
constexpr int64_t largest_palette_file = 1 << 20;

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters because std::tolower is undefined for negative values other than EOF, which a
  // plain char above 0x7F can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string extension_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // A name without a dot and a name ending in one both give an empty extension;
  // palette_format_of_extension tells them apart itself.
  if (dot == std::string_view::npos) return {};
  return lower(file_name.substr(dot + 1));
}

bool starts_with(std::span<const uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return red << 16 | green << 8 | blue;
}

// Keeps the number of colours within 1 to 256, which is what lets import_palette_file copy them
// into the palette without a bound of its own.
void check_count(size_t count) {
  if (count > static_cast<size_t>(document::palette_entries)) {
    throw Refusal("Palette has " + std::to_string(count) + " colours, at most 256");
  }
  if (count == 0) throw Refusal("Palette file holds no colours");
}

// The lines of a text file, without their line ends; blanks at both ends removed.
std::vector<std::string_view> lines_of(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts, while a file that ends in one gains no extra
    // empty line.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // This also removes the carriage return, so files with either kind of line end read alike.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
      line.remove_suffix(1);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
      line.remove_prefix(1);
    }
    // Blank lines stay in the list, so that index + 1 is the line number the error messages give.
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Three decimal components 0 to 255 at the start of a line, blank-separated; the rest of the
// line (a colour's name) is not read.
uint32_t decimal_colour(std::string_view line, std::string_view format, size_t line_number) {
  uint32_t parts[3];
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (uint32_t& part : parts) {
    while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
    // std::from_chars skips no leading blanks, hence the loop before it, and takes no minus sign
    // for an unsigned value. "255 128 0 Orange" gives 0xFF8000.
    const auto [next, error] = std::from_chars(at, end, part);
    if (error != std::errc() || part > 255) {
      throw Refusal("Damaged " + std::string(format) + " palette: line " +
                    std::to_string(line_number) + " is not a colour");
    }
    at = next;
  }
  return rgb(parts[0], parts[1], parts[2]);
}

// Only the front is trimmed; lines_of has already cleared the end of each line.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

std::vector<uint32_t> parse_gpl(std::span<const uint8_t> bytes) {
  const std::vector<std::string_view> lines = lines_of(bytes);
  std::vector<uint32_t> colours;
  bool with_alpha = false;
  // Starts at the second line, as parse_palette_file has already matched the first. A line that is
  // not blank, a comment or a known field must be a colour, or the whole file is refused.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      continue;
    }
    if (line.starts_with("Channels:")) {
      const std::string channels = lower(trimmed(line.substr(9)));
      if (channels != "rgb" && channels != "rgba") {
        throw Refusal("Damaged GIMP palette: channels " + std::string(trimmed(line.substr(9))) +
                      " are neither RGB nor RGBA");
      }
      // Applies to the colour lines that follow; those already read are not looked at again.
      with_alpha = channels == "rgba";
      continue;
    }
    colours.push_back(decimal_colour(line, "GIMP", i + 1));
    if (with_alpha) {
      // The fourth number, after the three of the colour, must be there and be a byte.
      std::string_view rest = line;
      // Steps over the three numbers decimal_colour has just accepted, so "10 20 30 128 name"
      // leaves "128 name". The alpha is only checked, not kept, since the result has room for
      // colour alone.
      for (int part = 0; part < 3; ++part) {
        rest = trimmed(rest);
        while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) {
          rest.remove_prefix(1);
        }
      }
      rest = trimmed(rest);
      uint32_t alpha = 0;
      const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), alpha);
      if (error != std::errc() || alpha > 255) {
        throw Refusal("Damaged GIMP palette: line " + std::to_string(i + 1) +
                      " has no alpha, which its channels announce");
      }
    }
  }
  return colours;
}

std::vector<uint32_t> parse_jasc(std::span<const uint8_t> bytes) {
  std::vector<std::string_view> lines = lines_of(bytes);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  size_t count = 0;
  // The length test comes first because the next two read lines[1] and lines[2]; it also keeps the
  // subtraction of 3 further down from wrapping.
  if (lines.size() < 3 || lines[1] != "0100" ||
      std::from_chars(lines[2].data(), lines[2].data() + lines[2].size(), count).ec !=
          std::errc()) {
    throw Refusal("Damaged JASC palette: no colour count");
  }
  check_count(count);
  // Trailing blank lines are already gone, but one between colours is counted here and then
  // refused by decimal_colour.
  if (lines.size() - 3 != count) {
    throw Refusal("Damaged JASC palette: " + std::to_string(count) + " colours announced, " +
                  std::to_string(lines.size() - 3) + " given");
  }
  std::vector<uint32_t> colours;
  for (size_t i = 3; i < lines.size(); ++i)
    colours.push_back(decimal_colour(lines[i], "JASC", i + 1));
  return colours;
}

uint32_t little_endian_32(const uint8_t* p) {
  // Each byte is widened before the shift, as a promoted int shifted by 24 could reach the sign
  // bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<uint32_t> parse_riff(std::span<const uint8_t> bytes) {
  // "RIFF" size "PAL " "data" chunk-size version(2) count(2) entries(4 each)
  constexpr size_t header = 24;
  if (bytes.size() < header ||
      !std::equal(bytes.begin() + 8, bytes.begin() + 16, std::string_view("PAL data").begin())) {
    throw Refusal("Damaged RIFF palette: no palette data");
  }
  // The count sits at offset 22, low byte first, after the chunk size at 16 and the version at 20,
  // which is not read.
  const size_t count = size_t{bytes[22]} | size_t{bytes[23]} << 8;
  check_count(count);
  const uint32_t chunk_size = little_endian_32(bytes.data() + 16);
  // Both the real length and the announced chunk must cover the entries: 256 colours need 1048
  // bytes in the file and a chunk size of at least 1028. More than that is accepted, and the extra
  // is ignored.
  if (bytes.size() < header + 4 * count || chunk_size < 4 + 4 * count) {
    throw Refusal("Damaged RIFF palette: " + std::to_string(count) +
                  " colours announced, fewer given");
  }
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + header + 4 * i;
    // The fourth byte of each entry is passed over.
    colours.push_back(rgb(entry[0], entry[1], entry[2]));
  }
  return colours;
}

std::vector<uint32_t> parse_hex(std::span<const uint8_t> bytes) {
  const std::vector<std::string_view> lines = lines_of(bytes);
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.front() == '#') line.remove_prefix(1);
    uint32_t value = 0;
    const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), value, 16);
    // Exactly six characters, all used up by the number, are required, so "FF80" and "0xFF80" are
    // both refused. RRGGBB read as one number already has the layout of a colour: "#FF8000" gives
    // 0xFF8000.
    if (line.size() != 6 || error != std::errc() || next != line.data() + line.size()) {
      throw Refusal("Damaged hex palette: line " + std::to_string(i + 1) + " is not RRGGBB");
    }
    colours.push_back(value);
  }
  return colours;
}

std::vector<uint32_t> parse_act(std::span<const uint8_t> bytes) {
  if (bytes.size() < act_size) throw base::IoError::short_read();
  size_t count = document::palette_entries;
  // Only a length of exactly 772 is taken to carry a count, high byte first: 0x00 0x10 means 16
  // colours. With any other length from 768 up, the first 768 bytes are read as 256 colours.
  if (bytes.size() == act_with_count_size) {
    count = size_t{bytes[act_size]} << 8 | bytes[act_size + 1];
    check_count(count);
  }
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < count; ++i) {
    colours.push_back(rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]));
  }
  return colours;
}

std::string decimal_line(uint32_t colour, std::string_view separator) {
  return std::to_string(colour >> 16 & 0xFF) + std::string(separator) +
         std::to_string(colour >> 8 & 0xFF) + std::string(separator) +
         std::to_string(colour & 0xFF);
}

void append(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void append_16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void append_32(std::vector<uint8_t>& out, uint32_t value) {
  // The low half goes first, and append_16 puts its low byte first, giving little-endian order:
  // 0x0410 is written as 10 04 00 00.
  append_16(out, value & 0xFFFF);
  append_16(out, value >> 16);
}

}  // namespace

// Never answers riff: .pal means JASC here, so writing RIFF takes an explicit format. Reading is
// not affected, as parse_palette_file knows a RIFF file by its first bytes.
PaletteFormat palette_format_for_name(std::string_view file_name) {
  const std::string extension = extension_of(file_name);
  if (extension == "act" || extension == "raw") return PaletteFormat::act;
  if (extension == "gpl") return PaletteFormat::gpl;
  if (extension == "pal") return PaletteFormat::jasc;
  if (extension == "hex") return PaletteFormat::hex;
  return PaletteFormat::act;  // what every palette file was before the other formats
}

std::vector<uint32_t> parse_palette_file(std::span<const uint8_t> bytes,
                                         std::string_view file_name) {
  std::vector<uint32_t> colours;
  // Content wins over the name, so a JASC file called "x.act" is still read as JASC. The extension
  // matters only for act and hex, which have no header to recognise.
  if (starts_with(bytes, "GIMP Palette")) {
    colours = parse_gpl(bytes);
  } else if (starts_with(bytes, "JASC-PAL")) {
    colours = parse_jasc(bytes);
  } else if (starts_with(bytes, "RIFF")) {
    colours = parse_riff(bytes);
  } else {
    switch (palette_format_for_name(file_name)) {
      case PaletteFormat::act:
        colours = parse_act(bytes);
        break;
      case PaletteFormat::hex:
        colours = parse_hex(bytes);
        break;
      case PaletteFormat::gpl:
      case PaletteFormat::jasc:
      case PaletteFormat::riff:
        throw Refusal("Not a palette file: it lacks the header of its kind");
    }
  }
  // GPL and hex files announce no count, so this is where a file with 257 colour lines, or with
  // none, is refused.
  check_count(colours.size());
  return colours;
}

std::optional<PaletteFormat> palette_format_of_extension(std::string_view file_name) {
  const std::string extension = extension_of(file_name);
  // A name without any dot counts as act, but "palette." has a dot and an empty extension and
  // gives nothing. Unlike palette_format_for_name, an unknown extension gives nothing too.
  if (extension.empty() && file_name.find('.') == std::string_view::npos) {
    return PaletteFormat::act;
  }
  if (extension == "act" || extension == "raw" || extension == "gpl" || extension == "pal" ||
      extension == "hex") {
    return palette_format_for_name(file_name);
  }
  return std::nullopt;
}

// Has to name the same extensions that palette_format_of_extension accepts.
std::string_view palette_extensions() {
  return ".act or .raw (768 bytes of red, green, blue), .gpl (GIMP), .pal (JASC), .hex";
}

std::string palette_title(std::string_view collection_name, int palette) {
  std::string name = base::cp1252_to_utf8(collection_name);
  for (char& c : name) {
    // A line break in the name would otherwise split the "Name:" line of a GPL file. The cast
    // keeps UTF-8 bytes above 0x7F, negative where char is signed, from passing as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return name + ", palette " + std::to_string(palette);
}

std::vector<uint8_t> format_palette_file(const document::TPalette& palette, PaletteFormat format,
                                         std::string_view title) {
  std::vector<uint8_t> out;
  switch (format) {
    case PaletteFormat::act:
      for (uint32_t colour : palette) {
        out.push_back(static_cast<uint8_t>(colour >> 16));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour));
      }
      break;
    case PaletteFormat::gpl:
      append(out, "GIMP Palette\nName: ");
      append(out, title);
      append(out, "\nColumns: 16\n#\n");
      for (uint32_t colour : palette) append(out, decimal_line(colour, " ") + "\n");
      break;
    case PaletteFormat::jasc:
      append(out, "JASC-PAL\r\n0100\r\n256\r\n");
      for (uint32_t colour : palette) append(out, decimal_line(colour, " ") + "\r\n");
      break;
    case PaletteFormat::riff:
      append(out, "RIFF");
      // The bytes after this field: "PAL " 4, chunk header 8, version and count 4, entries 1024,
      // so 1040 in a file of 1048. The chunk size below counts only the last two parts, 1028.
      append_32(out, 4 + 8 + 4 + 4 * document::palette_entries);
      append(out, "PAL data");
      append_32(out, 4 + 4 * document::palette_entries);
      append_16(out, 0x0300);
      append_16(out, document::palette_entries);
      for (uint32_t colour : palette) {
        out.push_back(static_cast<uint8_t>(colour >> 16));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(0);
      }
      break;
    case PaletteFormat::hex:
      for (uint32_t colour : palette) {
        static constexpr char digits[] = "0123456789abcdef";
        // Six hex digits from the highest down, bits 20 to 23 first; the top byte of the entry is
        // left out.
        for (int shift = 20; shift >= 0; shift -= 4) out.push_back(digits[colour >> shift & 0xF]);
        out.push_back('\n');
      }
      break;
  }
  return out;
}

int import_palette_file(document::TPalette& palette, const std::string& path) {
  base::File file = base::File::open_read(path);
  const int64_t size = file.size();
  // Checked before the buffer is sized from the file, so a huge file is refused without taking its
  // memory.
  if (size > largest_palette_file) throw base::about_file(Refusal("Palette file too large"), path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read_exact(bytes.data(), bytes.size());
  file.close();
  std::vector<uint32_t> colours;
  try {
    colours = parse_palette_file(bytes, base::file_name_of(path));
  } catch (base::Error& e) {
    // A file too short or malformed for its kind: the error is about this file.
    if (e.path().empty()) e.about(path);
    throw;
  }
  // The first change to the palette, after everything that can fail. A file of 16 colours replaces
  // entries 0 to 15, leaves 16 to 255 as they were and returns 16.
  std::copy(colours.begin(), colours.end(), palette.begin());
  return static_cast<int>(colours.size());
}

void export_palette_file(const document::TPalette& palette, const std::string& path) {
  // The name alone decides, and one with an unknown extension is written as act.
  export_palette_file(palette, path, palette_format_for_name(base::file_name_of(path)));
}

void export_palette_file(const document::TPalette& palette, const std::string& path,
                         PaletteFormat format, std::string_view title) {
  base::write_file_safely(path, format_palette_file(palette, format, title));
}

// Matches exact lower-case format names, not extensions: "jasc" is known here, "pal" is not.
std::optional<PaletteFormat> palette_format_named(std::string_view name) {
  if (name == "act") return PaletteFormat::act;
  if (name == "gpl") return PaletteFormat::gpl;
  if (name == "jasc") return PaletteFormat::jasc;
  if (name == "riff") return PaletteFormat::riff;
  if (name == "hex") return PaletteFormat::hex;
  return std::nullopt;
}

std::string palette_imported_text(int colours) {
  if (colours == document::palette_entries) return "Palette imported";
  return "Palette imported (" + std::to_string(colours) + " of 256 colours)";
}

}  // namespace fenwo::imaging
