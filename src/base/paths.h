#pragma once
// Paths as the program shows and splits them.

#include <string_view>

namespace fenwo::base {

// The name of a path without its folder, and the folder with its final separator.
std::string_view file_name_of(std::string_view path);
std::string_view folder_of(std::string_view path);

}  // namespace fenwo::base
