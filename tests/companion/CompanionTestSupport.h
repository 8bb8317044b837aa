/*
 * Gives a test a uniquely named directory under the system's temporary path, with helpers that
 * write, read and count files in it by plain name. The object owns the directory for its lifetime
 * and cannot be copied, since two owners would both remove it.
 */
#ifndef TEVLIGHTXML_TESTS_COMPANION_COMPANIONTESTSUPPORT_H
#define TEVLIGHTXML_TESTS_COMPANION_COMPANIONTESTSUPPORT_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// A fresh directory for one test, removed with everything in it at the end.
class CompanionTempDirectory {
 public:
  CompanionTempDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tevlightxml-companion-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs this writable string. On failure m_path stays
    // empty and the destructor removes nothing.
    if (mkdtemp(&pattern[0]) != nullptr)
      m_path = pattern;
  }
  ~CompanionTempDirectory() {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  CompanionTempDirectory(const CompanionTempDirectory&) = delete;
  CompanionTempDirectory& operator=(const CompanionTempDirectory&) = delete;

  const std::string& Path() const { return m_path; }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

  // Writes bytes to name and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
    // The stream closes on return, so the caller finds the bytes in the file.
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The number of entries in the directory.
  int Entries() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
      (void)entry;
      ++count;
    }
    return count;
  }

 private:
  std::string m_path;
};

#endif  // TEVLIGHTXML_TESTS_COMPANION_COMPANIONTESTSUPPORT_H
