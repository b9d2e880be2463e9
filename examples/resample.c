/* resample: converts a WAV file to another rate with libtavo and writes 32-bit float samples.
 *
 *   resample IN.wav OUT.wav RATE [precise|classic]
 *
 * Reads 16- and 24-bit PCM and 32-bit float files (plain or WAVE_FORMAT_EXTENSIBLE) with a few
 * lines of its own, on a little-endian machine. The samples are those of
 * `tavo-convert IN.wav -o OUT.wav --rate RATE --bits 32f --precise` (--set CheckBox24=0 for
 * classic).
 *
 * Build: cc resample.c $(pkg-config --cflags --libs tavo) -o resample
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tavo/tavo.h>

static uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t u16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

static int die(const char* what) {
  fprintf(stderr, "resample: %s\n", what);
  return 1;
}

/* The whole file in memory. */
static unsigned char* slurp(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  if (f && fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0 &&
      (data = malloc((size_t)*size)) && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  if (f) fclose(f);
  return data;
}

static void put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); p[2] = (unsigned char)(v >> 16); p[3] = (unsigned char)(v >> 24);
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && strcmp(argv[4], "precise") && strcmp(argv[4], "classic")))
    return die("usage: resample IN.wav OUT.wav RATE [precise|classic]");
  long size = 0;
  unsigned char* wav = slurp(argv[1], &size);
  if (!wav || size < 12 || memcmp(wav, "RIFF", 4) || memcmp(wav + 8, "WAVE", 4)) return die("no WAV file to read");

  /* The chunks: fmt for the form, data for the samples. */
  unsigned tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0, data_size = 0;
  const unsigned char* data = NULL;
  for (long pos = 12; pos + 8 <= size;) {
    uint32_t len = u32(wav + pos + 4);
    const unsigned char* body = wav + pos + 8;
    if (len > (uint32_t)(size - pos - 8)) len = (uint32_t)(size - pos - 8);
    if (!memcmp(wav + pos, "fmt ", 4) && len >= 16) {
      tag = u16(body);
      channels = u16(body + 2);
      rate = u32(body + 4);
      bits = u16(body + 14);
      if (tag == 0xFFFE && len >= 26) tag = u16(body + 24); /* EXTENSIBLE: the sub-format */
    } else if (!memcmp(wav + pos, "data", 4)) {
      data = body;
      data_size = len;
    }
    pos += 8 + (long)len + (len & 1);
  }
  if (!data || channels == 0 || !((tag == 1 && (bits == 16 || bits == 24)) || (tag == 3 && bits == 32)))
    return die("reads 16- and 24-bit PCM and 32-bit float files");

  /* The samples as floats at full scale 1.0. */
  const size_t frames = data_size / (channels * (bits / 8));
  const size_t n = frames * channels;
  float* in = malloc(n * sizeof *in + 1);
  if (!in) return die("out of memory");
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = data + i * (bits / 8);
    if (bits == 16) in[i] = (int16_t)u16(p) / 32768.0f;
    else if (bits == 24) in[i] = (float)((int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) / 2147483648.0);
    else memcpy(&in[i], p, 4);
  }

  tavo_config config = {0};
  config.in_rate = (int32_t)rate;
  config.out_rate = atoi(argv[3]);
  config.channels = (int32_t)channels;
  config.quality = argc == 5 && !strcmp(argv[4], "classic") ? TAVO_CLASSIC : TAVO_PRECISE;
  const size_t cap = tavo_output_frames(&config, frames);
  float* out = malloc(cap * channels * sizeof *out + 1);
  size_t got = 0;
  if (!out) return die("out of memory");
  if (tavo_resample_float(&config, in, frames, out, cap, &got) != TAVO_OK) return die(tavo_last_error());

  /* A float WAV: fmt of tag 3, then the data. */
  const uint32_t bytes = (uint32_t)(got * channels * 4);
  unsigned char head[44];
  memcpy(head, "RIFF", 4); put32(head + 4, 36 + bytes); memcpy(head + 8, "WAVEfmt ", 8);
  put32(head + 16, 16); head[20] = 3; head[21] = 0; head[22] = (unsigned char)channels; head[23] = 0;
  put32(head + 24, (uint32_t)config.out_rate); put32(head + 28, (uint32_t)config.out_rate * channels * 4);
  head[32] = (unsigned char)(channels * 4); head[33] = 0; head[34] = 32; head[35] = 0;
  memcpy(head + 36, "data", 4); put32(head + 40, bytes);
  FILE* f = fopen(argv[2], "wb");
  if (!f || fwrite(head, 1, 44, f) != 44 || fwrite(out, 4, got * channels, f) != got * channels || fclose(f))
    return die("cannot write the output");
  printf("%s: %d Hz, %u ch, %zu frames (%s)\n", argv[2], config.out_rate, channels, got,
         config.quality == TAVO_CLASSIC ? "classic" : "precise");
  free(in); free(out); free(wav);
  return 0;
}
