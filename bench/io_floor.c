/* The I/O floor of bench/compare_sox.sh: what any converter of a file pays before it computes
 * anything. Reads IN through in 1 MiB pieces and writes each piece FACTOR times to OUT (created
 * or truncated): the bytes a conversion reads and writes (FACTOR 2 for a 16-bit 2x output, 3 for
 * a 24-bit one, 4 for 4x), on the same disk, with no arithmetic.
 *   io_floor IN OUT FACTOR */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[3]) < 1) {
    fprintf(stderr, "usage: io_floor IN OUT FACTOR\n");
    return 2;
  }
  const int factor = atoi(argv[3]);
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("io_floor");
    return 1;
  }
  static char buf[1 << 20];
  for (;;) {
    const ssize_t got = read(in, buf, sizeof buf);
    if (got < 0) {
      perror("io_floor: read");
      return 1;
    }
    if (got == 0) break;
    for (int k = 0; k < factor; ++k) {
      if (write(out, buf, (size_t)got) != got) {
        perror("io_floor: write");
        return 1;
      }
    }
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
