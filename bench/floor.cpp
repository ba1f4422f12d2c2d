// The floor of the design's cost: the input read in 512-byte read() calls,
// and one write() of a short record per link start seen, a start split by a
// transfer's edge included, with no decoding or scan.
// Given no arguments, it holds the tool's dialogue first: the two prompts,
// and the two names read from standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char marker[] = "\"http://";
constexpr std::size_t marker_length = sizeof marker - 1;

// Counts the markers in data[0, size).
int links_in(const char* data, std::size_t size) {
  int links = 0;
  for (const char* at = data; size >= marker_length;) {
    const void* found = memmem(at, size, marker, marker_length);
    if (found == nullptr) break;
    ++links;
    const std::size_t skipped =
        static_cast<std::size_t>(static_cast<const char*>(found) - at) + marker_length;
    at += skipped;
    size -= skipped;
  }
  return links;
}

}  // namespace

int main(int argc, char** argv) {
  char input[256];
  char output[256];
  if (argc == 1) {
    std::fputs("input html file:output file:", stdout);
    std::fflush(stdout);
    if (std::scanf("%255s %255s", input, output) != 2) return 1;
  } else if (argc == 3) {
    std::snprintf(input, sizeof input, "%s", argv[1]);
    std::snprintf(output, sizeof output, "%s", argv[2]);
  } else {
    std::fprintf(stderr, "usage: floor [INPUT OUTPUT]\n");
    return 2;
  }
  const int in = open(input, O_RDONLY);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0) {
    std::perror("floor");
    return 1;
  }
  // The last bytes of a transfer, too few for a marker, stay before the
  // next one, so that a marker the edge splits is counted once.
  constexpr std::size_t kept_room = marker_length - 1;
  char buffer[kept_room + 512];
  static const char record[] = "http://x\tlink\r\n";
  std::size_t kept = 0;
  ssize_t got = 0;
  while ((got = read(in, buffer + kept, sizeof buffer - kept_room)) > 0) {
    const std::size_t size = kept + static_cast<std::size_t>(got);
    for (int links = links_in(buffer, size); links > 0; --links) {
      if (write(out, record, sizeof record - 1) < 0) return 1;
    }
    kept = size < kept_room ? size : kept_room;
    std::memmove(buffer, buffer + size - kept, kept);
  }
  close(in);
  return close(out) == 0 ? 0 : 1;
}
