// Test helper: what a function writes to the log stream MOVRA_ERR.
#pragma once

#include <string>

#include "core/log.h"
#include "print_capture.h"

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
