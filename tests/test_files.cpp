// Scratch folders and whole-file reads and writes for the tests.
#include "test_files.h"

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <stdexcept>

// Gives each TempDir object a folder of its own, removes the folder with its contents when the
// object goes, and moves whole files as raw bytes, so that a test sees CR LF pairs and zero bytes
// just as they are stored.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "httplinks-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, which would keep remove_all from emptying
  // it. Errors are dropped because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
