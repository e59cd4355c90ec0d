// Test helper: everything the process writes to its log stream MOVRA_ERR between
// start and stop, returned as text.
#pragma once

#include <cstdio>
#include <string>

#include "core/log.h"

class LogCapture {
 public:
  void start() {
    saved_ = MOVRA_ERR;
    file_ = tmpfile();
    MOVRA_ERR = file_;
  }
  std::string stop() {
    MOVRA_ERR = saved_;
    std::string text;
    rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    fclose(file_);
    return text;
  }

 private:
  FILE *saved_ = nullptr;
  FILE *file_ = nullptr;
};

// The text fn writes to the log stream.
template <typename Fn>
std::string logged(Fn fn) {
  LogCapture capture;
  capture.start();
  fn();
  return capture.stop();
}
