// The page, its link list and the dialogue that the end-to-end tests share,
// and a table row for a run that must fail in a given way.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "expected.h"
#include "program_runner.h"
#include "test_files.h"

inline const std::string page =
    "<html><a class=\"nav\" href=\"http://example.com/\">Home</a>\r\n"
    "<p>See <a href=\"http://example.org/x?a=1\">the\r\nlist</a>.</p>\r\n";
inline const std::string links = "http://example.com/\tHome\r\nhttp://example.org/x?a=1\tthe list\r\n";

// A folder holding the page as in.html.
struct PageFolder {
  PageFolder() { write_bytes(dir.file("in.html"), page); }
  std::string path() const { return dir.path().string(); }
  std::string file(std::string_view name) const { return dir.file(name); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir.file(name)); }
  TempDir dir;
};

// A run that may fail, set up in the page folder, with the status it must
// end with, the line it must print and the contents that the output file
// must be left with.
struct FailureCase {
  const char* name;
  void (*set_up)(const PageFolder&);
  std::string answers;
  int status;
  std::string err;
  const char* output;    // the file to look at afterwards, or null
  const char* contents;  // its contents then, or null when it must not exist
};

inline void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Runs the case and checks its status, its line, the page and the output file.
inline void expect_run_as_described(const FailureCase& c) {
  PageFolder folder;
  c.set_up(folder);
  const ProgramRun run = run_program(folder.path(), c.answers);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("in.html")), page);
  if (c.output != nullptr && c.contents != nullptr) {
    EXPECT_EQ(read_bytes(folder.file(c.output)), c.contents);
  } else if (c.output != nullptr) {
    EXPECT_FALSE(folder.exists(c.output));
  }
}

inline void no_set_up(const PageFolder& /*folder*/) {}
