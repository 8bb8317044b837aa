#ifndef TEVLIGHTXML_TESTS_SUPPORT_TEMPDIRECTORY_H
#define TEVLIGHTXML_TESTS_SUPPORT_TEMPDIRECTORY_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "TEVUnicodeString.h"

// The file system's path of a UTF-8 string: on Windows a plain string would go through the
// ANSI code page.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
#if defined(__cpp_char8_t)
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::u8path(utf8);
#endif
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const auto units = path.u8string();
  return std::string(units.begin(), units.end());
}

// A fresh directory for one test, removed with everything in it at the end.
class TempDirectory {
 public:
  TempDirectory() {
#if defined(_WIN32)
    // No mkdtemp: a name that create_directory makes anew is as good.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      const std::filesystem::path path =
          std::filesystem::temp_directory_path() / ("tevlightxml-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path, error))
        m_path = Utf8FromPath(path);
    }
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tevlightxml-test-XXXXXX").string();
    if (mkdtemp(&pattern[0]) != nullptr)
      m_path = pattern;
#endif
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(PathFromUtf8(m_path), ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  bool Ok() const { return !m_path.empty(); }

  // The directory's own path, and the system's (UTF-8) path of name in it.
  const std::string& Path() const { return m_path; }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

  // The same path as UTF-16; name may hold any units, U+0000 and lone surrogates included.
  TEVUnicodeString UnicodePath(const std::u16string& name) const {
    const std::string directory = m_path + "/";
    TEVUnicodeString path = TEVUnicodeString::FromUtf8(directory.data(), directory.size());
    path.Insert(path.GetLengthInChar(),
                TEVUnicodeString(name.data(), static_cast<int>(name.size())));
    return path;
  }
  TEVUnicodeString UnicodePath(const std::string& asciiName) const {
    return UnicodePath(std::u16string(asciiName.begin(), asciiName.end()));
  }

  // Writes bytes to name and returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathFromUtf8(Path(name)), std::ios::binary) << bytes;
    return Path(name);
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathFromUtf8(Path(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(m_path))) {
      names.push_back(Utf8FromPath(entry.path().filename()));
    }
    return names;
  }
  int Entries() const { return static_cast<int>(Names().size()); }

 private:
  std::string m_path;
};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_TEMPDIRECTORY_H
