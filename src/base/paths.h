#pragma once
// Paths as the program shows and splits them. Paths are UTF-8 strings everywhere in the
// program; they become the system's own form only where a file is opened.

#include <filesystem>
#include <string>
#include <string_view>

namespace fenwo::base {

// The name of a path without its folder, and the folder with its final separator. On
// Windows both '/' and '\' separate, and a drive ("C:name") ends a folder; a UNC path
// ("\\server\share\name") splits at its last separator like any other.
std::string_view file_name_of(std::string_view path);
std::string_view folder_of(std::string_view path);

// A UTF-8 path as the standard library's path, and back. Building a path from a plain
// string would read it in the system's 8-bit code page on Windows.
std::filesystem::path native_path(std::string_view utf8);
std::string utf8_path(const std::filesystem::path& path);

}  // namespace fenwo::base
