// Writes the fuzz targets' starting corpus: small canonical WAV files (16/24 bits, mono/stereo),
// files with LIST, fact and JUNK chunks, odd fmt sizes and formats, data sizes that promise more
// than the file holds, and headers cut at every field. Into OUTDIR/header (whole files) and
// OUTDIR/convert (each with the two settings bytes of the conversion target in front).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/WavFixture.h"

using namespace tavo::test;
namespace fs = std::filesystem;

namespace {

std::vector<int> tone(int frames, int channels, int amplitude) {
  std::vector<int> v;
  for (int k = 0; k < frames; ++k)
    for (int c = 0; c < channels; ++c) v.push_back(static_cast<int>(std::lround(amplitude * std::sin(0.07 * k + c))));
  return v;
}

WavLayout canonical(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, int frames) {
  WavLayout s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  s.data = bits == 24 ? pcm24(tone(frames, channels, 30000 * 256)) : pcm16(tone(frames, channels, 30000));
  return s;
}

void put(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_file((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const fs::path header = fs::path(argv[1]) / "header";
  const fs::path convert = fs::path(argv[1]) / "convert";
  fs::create_directories(header);
  fs::create_directories(convert);

  struct Named {
    std::string name;
    WavLayout layout;
  };
  std::vector<Named> files;
  files.push_back({"s16", canonical(44100, 2, 16, 200)});
  files.push_back({"m16", canonical(11025, 1, 16, 300)});
  files.push_back({"s24", canonical(48000, 2, 24, 150)});
  files.push_back({"m24", canonical(8000, 1, 24, 250)});
  auto variant = [&](const std::string& name, auto change) {
    WavLayout s = canonical(44100, 2, 16, 64);
    change(s);
    files.push_back({name, s});
  };
  variant("list_before_fmt", [](WavLayout& s) { s.list_before_fmt = true; });
  variant("list_after_fmt", [](WavLayout& s) { s.list_after_fmt = true; });
  variant("fact", [](WavLayout& s) { s.fact = true; });
  variant("junk", [](WavLayout& s) { s.junk_after_fmt = 12; });
  variant("fmt18", [](WavLayout& s) { s.fmt_size = 18; });
  variant("fmt20", [](WavLayout& s) { s.fmt_size = 20; });
  variant("fmt14", [](WavLayout& s) { s.fmt_size = 14; });
  variant("extensible", [](WavLayout& s) { s.format_tag = 0xFFFE; });
  variant("float", [](WavLayout& s) {
    s.format_tag = 3;
    s.bits = 32;
  });
  variant("bits8", [](WavLayout& s) { s.bits = 8; });
  variant("channels3", [](WavLayout& s) { s.channels = 3; });
  variant("rate0", [](WavLayout& s) { s.rate = 0; });
  variant("no_data", [](WavLayout& s) { s.data_chunk = false; });
  variant("data_beyond_file", [](WavLayout& s) { s.data_size_field = 0xFFFFFFF0U; });
  variant("odd_data", [](WavLayout& s) { s.data.push_back(7); });
  variant("trailer", [](WavLayout& s) { s.trailer = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'}; });

  for (const Named& f : files) put(header, f.name + ".wav", wav_bytes(f.layout));
  // Cut inside every field of the canonical header, and an empty file.
  const std::vector<std::uint8_t> whole = wav_bytes(files[0].layout);
  for (std::size_t cut : {0, 3, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40, 42, 44})
    put(header, "cut" + std::to_string(cut) + ".wav",
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));

  // Each engine and variant on a canonical file, then the chunk variants on the first engines.
  const std::vector<std::uint8_t> engines[] = {
      {0x00, 0x00}, {0x00, 0x05}, {0x01, 0x00}, {0x05, 0x00}, {0x09, 0x01}, {0x0d, 0x02}, {0x11, 0x00}, {0x02, 0x00},
      {0x06, 0x04}, {0x0a, 0x08}, {0x0e, 0x18}, {0x32, 0x20}, {0x36, 0x40}, {0x1a, 0x81}, {0x3e, 0x00}, {0xc2, 0x02}};
  int n = 0;
  for (const auto& e : engines) {
    const Named& f = files[static_cast<std::size_t>(n) % 4];
    std::vector<std::uint8_t> bytes = e;
    const std::vector<std::uint8_t> wav = wav_bytes(f.layout);
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    put(convert, "e" + std::to_string(n++) + "_" + f.name + ".bin", bytes);
  }
  for (std::size_t i = 4; i < files.size(); ++i) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(i % 3), 0x00};
    const std::vector<std::uint8_t> wav = wav_bytes(files[i].layout);
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    put(convert, files[i].name + ".bin", bytes);
  }
  return 0;
}
