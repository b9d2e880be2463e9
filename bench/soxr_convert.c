/* The peer row of bench/compare_sox.sh: libsoxr at its high quality, called directly on a
 * 16-bit PCM WAV file (the canonical 44-byte header tavo-make-wav writes), written as 16-bit
 * PCM at the given rate. Streams in blocks, so its time is the resampler's and the file I/O.
 *   soxr_convert IN.wav OUT.wav RATE */
#include <soxr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t get32(const unsigned char* b) {
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
static void put32(unsigned char* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = (unsigned char)(v >> (8 * i));
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: soxr_convert IN.wav OUT.wav RATE\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  FILE* out = fopen(argv[2], "wb");
  if (!in || !out) {
    perror("soxr_convert");
    return 1;
  }
  unsigned char h[44];
  if (fread(h, 1, 44, in) != 44 || memcmp(h, "RIFF", 4) || memcmp(h + 36, "data", 4) || h[34] != 16) {
    fprintf(stderr, "soxr_convert: not a canonical 16-bit PCM WAV file\n");
    return 1;
  }
  const unsigned channels = h[22] | (h[23] << 8);
  const double in_rate = get32(h + 24), out_rate = atof(argv[3]);
  const uint32_t data_bytes = get32(h + 40);
  soxr_error_t err;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t s = soxr_create(in_rate, out_rate, channels, &err, &io, &q, NULL);
  if (!s) {
    fprintf(stderr, "soxr_convert: %s\n", err);
    return 1;
  }
  unsigned char oh[44];
  memcpy(oh, h, 44);
  put32(oh + 24, (uint32_t)out_rate);
  put32(oh + 28, (uint32_t)out_rate * channels * 2);
  fwrite(oh, 1, 44, out);
  enum { kFrames = 16384 };
  int16_t* ib = malloc(sizeof(int16_t) * kFrames * channels);
  const size_t ocap = (size_t)(kFrames * (out_rate / in_rate) + 64);
  int16_t* ob = malloc(sizeof(int16_t) * ocap * channels);
  uint64_t left = data_bytes / (2u * channels), written = 0;
  for (;;) {
    const size_t want = left < kFrames ? (size_t)left : kFrames;
    const size_t got = want ? fread(ib, 2u * channels, want, in) : 0;
    left -= got;
    size_t done = 0;
    err = soxr_process(s, got ? ib : NULL, got, NULL, ob, ocap, &done);
    if (err) {
      fprintf(stderr, "soxr_convert: %s\n", err);
      return 1;
    }
    fwrite(ob, 2u * channels, done, out);
    written += done;
    if (!got && !done) break;
  }
  put32(oh + 4, (uint32_t)(36 + written * 2 * channels));
  put32(oh + 40, (uint32_t)(written * 2 * channels));
  fseek(out, 0, SEEK_SET);
  fwrite(oh, 1, 44, out);
  soxr_delete(s);
  fclose(in);
  return fclose(out) == 0 ? 0 : 1;
}
