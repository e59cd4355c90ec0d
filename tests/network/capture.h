// Test helpers: the text a function writes to a stream or to the log stream.
#pragma once

#include <string>

#include "../core/print_capture.h"
#include "core/log.h"

// What fn writes to MOVRA_ERR.
template <class Fn>
std::string logged(Fn fn) {
  FILE *saved = MOVRA_ERR;
  std::string text = printed([&](FILE *fp) {
    MOVRA_ERR = fp;
    fn();
  });
  MOVRA_ERR = saved;
  return text;
}
