#pragma once
// Who I am in shared projects: an id of this installation, made once and kept in its support
// folder, under which it writes its files in every project. Two people who go by the same
// name (everyone is "Me" until they type a name) then never write one file.
#include <filesystem>
#include <string>

namespace k58 {

// "<support>/Projects/Writer id".
std::filesystem::path writerIdFile(const std::filesystem::path& support);

// The installation's id (32 lower-case hexadecimal digits), made when the support folder has
// none. Two processes of one support folder making it at once agree on the first one
// written. A file that holds no id is set aside as damaged, then replaced. Throws
// QuillfernError when none can be kept.
std::string writerId(const std::filesystem::path& support);

}  // namespace k58
