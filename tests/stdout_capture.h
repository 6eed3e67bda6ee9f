// Captures what a piece of code writes to standard output (file descriptor
// 1 and the C stdout stream), for checking the library's diagnostic lines.
#ifndef LOGPDF_TESTS_STDOUT_CAPTURE_H
#define LOGPDF_TESTS_STDOUT_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace logpdf_test {

// Runs fn() with standard output sent to a temporary file; returns what it
// printed.
template <typename Fn>
std::string capture_stdout(Fn &&fn) {
  fflush(stdout);
  FILE *sink = tmpfile();
  if (sink == nullptr) return "<tmpfile failed>";
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  fn();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  rewind(sink);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, n);
  fclose(sink);
  return text;
}

// The text split into lines, without their newlines.
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The diagnostic line for a check at `line` of module `file` (e.g.
// "wishart.cpp").
inline std::string report_line(const std::string &file, int line) {
  return "ERROR at file ../src/" + file + " in line " + std::to_string(line);
}

}  // namespace logpdf_test

#endif
