// A path's folder and name, and joining them, with the platform's separators.
#pragma once

#include <string>

namespace hostfs {

// The folder part of `path`: "." when it has none.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace hostfs
