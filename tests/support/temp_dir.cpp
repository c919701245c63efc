#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace k58::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "k58-case-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace k58::test
