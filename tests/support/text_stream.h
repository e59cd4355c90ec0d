// Test helper: a stream that reads back exactly the given bytes.
#pragma once

#include <cstdio>
#include <string>

// A temporary file holding bytes, positioned at its start; the caller fcloses it.
inline FILE *stream_of(const std::string &bytes) {
  FILE *fp = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), fp);
  rewind(fp);
  return fp;
}
