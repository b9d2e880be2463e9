// Writes the fuzz targets' starting corpus: small canonical WAV files (16/24 bits, mono/stereo),
// files with LIST, fact and JUNK chunks, odd fmt and chunk sizes with and without their pad byte,
// formats, data sizes that promise more than the file holds (RF64 ones up to 2^64 - 1, and one
// that leads back to an earlier chunk), a file of many other chunks (bext, iXML, cue, smpl, LIST)
// and headers cut at every field. Into OUTDIR/header (whole files), OUTDIR/convert (each with
// the two settings bytes of the conversion target in front) and OUTDIR/metadata (each with the
// rates byte of the metadata target in front).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// A whole chunk: id, size, body and the pad byte of an odd body.
std::vector<std::uint8_t> chunk(const char* id, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> v(id, id + 4);
  put32(v, static_cast<std::uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) v.push_back(0);
  return v;
}

// The chunks a broadcast or sampler tool writes beside the samples: bext (with its time
// reference), an odd iXML, a LIST/INFO title and an odd unknown chunk before the data; cue points,
// a smpl loop, a LIST/adtl label and JUNK after it.
void many_chunks(WavLayout& s) {
  s.list_before_fmt = true;
  s.fact = true;
  std::vector<std::uint8_t> bext(348, 0);  // description .. time, then the time reference, version
  bext[338] = 0x39;
  bext[339] = 0x30;
  const std::string xml = "<BWFXML/>";
  s.chunks = {{"bext", bext},
              {"iXML", std::vector<std::uint8_t>(xml.begin(), xml.end())},
              {"LIST", info_list_body("many chunks")},
              {"abcd", {1, 2, 3}}};
  std::vector<std::uint8_t> cue;
  put32(cue, 2);
  for (std::uint32_t point : {1U, 2U}) {
    put32(cue, point);
    put32(cue, 10 * point);
    cue.insert(cue.end(), {'d', 'a', 't', 'a'});
    put32(cue, 0);
    put32(cue, 0);
    put32(cue, 10 * point);
  }
  std::vector<std::uint8_t> smpl;
  for (std::uint32_t field : {0U, 0U, 22676U, 60U, 0U, 0U, 0U, 1U, 0U}) put32(smpl, field);
  for (std::uint32_t field : {0U, 0U, 8U, 40U, 0U, 0U}) put32(smpl, field);  // one loop
  std::vector<std::uint8_t> adtl = {'a', 'd', 't', 'l'};
  const std::vector<std::uint8_t> label = chunk("labl", {1, 0, 0, 0, 'o', 'n', 'e', 0});
  adtl.insert(adtl.end(), label.begin(), label.end());
  for (const auto& c : {chunk("cue ", cue), chunk("smpl", smpl), chunk("LIST", adtl), chunk("JUNK", {0, 0, 0})})
    s.trailer.insert(s.trailer.end(), c.begin(), c.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const fs::path header = fs::path(argv[1]) / "header";
  const fs::path convert = fs::path(argv[1]) / "convert";
  const fs::path metadata = fs::path(argv[1]) / "metadata";
  fs::create_directories(header);
  fs::create_directories(convert);
  fs::create_directories(metadata);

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
  variant("float64", [](WavLayout& s) {
    s.format_tag = 3;
    s.bits = 64;
  });
  variant("ext_float64", [](WavLayout& s) {
    s.sub_format = 3;
    s.bits = 64;
  });
  variant("channels3", [](WavLayout& s) { s.channels = 3; });
  variant("rate0", [](WavLayout& s) { s.rate = 0; });
  variant("no_data", [](WavLayout& s) { s.data_chunk = false; });
  variant("data_beyond_file", [](WavLayout& s) { s.data_size_field = 0xFFFFFFF0U; });
  variant("odd_data", [](WavLayout& s) { s.data.push_back(7); });
  variant("trailer", [](WavLayout& s) { s.trailer = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'}; });
  variant("fmt17", [](WavLayout& s) { s.fmt_size = 17; });
  variant("fmt17_padded", [](WavLayout& s) {
    s.fmt_size = 17;
    s.fmt_pad = true;
  });
  variant("fmt41", [](WavLayout& s) { s.fmt_size = 41; });
  variant("fmt41_padded", [](WavLayout& s) {
    s.fmt_size = 41;
    s.fmt_pad = true;
  });
  variant("odd_chunk", [](WavLayout& s) { s.chunks = {{"abcd", {1, 2, 3}}}; });
  variant("odd_chunk_unpadded", [](WavLayout& s) { s.chunks = {{"abcd", {1, 2, 3}, {}, false}}; });
  variant("many_chunks", many_chunks);
  // RF64: the data size as written (64 frames of 4 bytes), then sizes no file holds.
  const std::pair<const char*, std::uint64_t> rf64_sizes[] = {{"rf64", 256},
                                                              {"rf64_past_end", 100000},
                                                              {"rf64_below63", (1ULL << 63) - 1},
                                                              {"rf64_at63", 1ULL << 63},
                                                              {"rf64_past63", (1ULL << 63) + 8},
                                                              {"rf64_max", ~0ULL}};
  for (const auto& [name, data_size] : rf64_sizes)
    variant(name, [data_size = data_size](WavLayout& s) {
      s.list_after_fmt = true;
      s.rf64_data_size = data_size;
    });
  variant("rf64_many_chunks", [](WavLayout& s) {
    many_chunks(s);
    s.rf64_data_size = s.data.size();
  });
  // A size that leads a walk from the data chunk's body back to the LIST chunk before it.
  variant("rf64_back_to_list", [](WavLayout& s) {
    s.list_after_fmt = true;
    s.rf64_data_size = 0;
    const std::vector<std::uint8_t> b = wav_bytes(s);
    s.rf64_data_size = 0 - (b.size() - s.data.size() - std::string(b.begin(), b.end()).find("LIST"));
  });

  for (const Named& f : files) put(header, f.name + ".wav", wav_bytes(f.layout));
  // Cut inside every field of the canonical header, and an empty file.
  const std::vector<std::uint8_t> whole = wav_bytes(files[0].layout);
  for (std::size_t cut : {0, 3, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40, 42, 44})
    put(header, "cut" + std::to_string(cut) + ".wav",
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));

  // Other audio and text, by the first bytes a WAV file's fmt chunk follows.
  const std::pair<const char*, std::string> others[] = {{"flac", "fLaC"},
                                                        {"aiff", "FORM\1\2\3\4AIFF"},
                                                        {"caf", "caff"},
                                                        {"ogg", "OggS"},
                                                        {"id3", "ID3\x03"},
                                                        {"mp3", "\xFF\xFB\x90\x64"},
                                                        {"adts", "\xFF\xF1\x50\x80"},
                                                        {"m4a", std::string("\0\0\0\x20", 4) + "ftypM4A "},
                                                        {"w64", "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1"},
                                                        {"text", "not audio at all\n"}};
  for (const auto& [name, start] : others) {
    std::vector<std::uint8_t> bytes(start.begin(), start.end());
    bytes.resize(std::max<std::size_t>(bytes.size(), 16), 0);
    bytes.insert(bytes.end(), whole.begin() + 12, whole.end());
    put(header, std::string("other_") + name + ".wav", bytes);
  }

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
  // Every file for the metadata copy, the rates taken in turn.
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(i % 8)};
    const std::vector<std::uint8_t> wav = wav_bytes(files[i].layout);
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    put(metadata, files[i].name + ".bin", bytes);
  }
  return 0;
}
