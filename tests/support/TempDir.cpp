/*
 * Makes a unique folder under the system's temporary folder with mkdtemp and deletes it, with
 * everything inside, in the destructor. The write and read helpers take file names relative to
 * that folder.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace norix::test {

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norix-test-XXXXXX").string();
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot create a temporary folder");
    m_path = std::string(name.data()) + "/";
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // Restores the owner's rights on the folder itself first, so that a test that restricted them
    // does not block removal; the error code keeps the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void TTempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

// A missing file reads as an empty string.
std::string TTempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace norix::test
