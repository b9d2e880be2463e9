// The spectrum's reading of a file: the frames there are, and why a file gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/WavSpectrum.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// The frames the file holds, also when its data chunk promises more (a file cut short).
TEST(WavSpectrum, ReadsTheFramesTheFileHolds) {
  struct Row {
    const char* name;
    WavLayout layout;
    int channels;
    long long frames;
  };
  WavLayout cut_short;
  // The default layout has 4 bytes a frame, so 600 interleaved samples give 1200 bytes, or 300
  // frames, while the size field claims 4000 bytes, or 1000. The reader must count what is there.
  cut_short.data = pcm16(std::vector<int>(2 * 300, 1000));
  cut_short.data_size_field = 4 * 1000;
  WavLayout float_mono;
  float_mono.channels = 1;
  float_mono.bits = 32;
  float_mono.sub_format = 3;
  // Mono 32-bit float takes 4 bytes a frame, so 2000 bytes make 500 frames.
  float_mono.data.assign(4 * 500, 0);
  WavLayout trailing;  // other chunks after the samples are not samples
  trailing.data = pcm16(std::vector<int>(2 * 300, -1000));
  // A complete 12-byte chunk with a little-endian size of 4. Read as samples it would add three
  // frames and give 303.
  trailing.trailer = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  const Row rows[] = {
      {"data chunk past the end", cut_short, 2, 300},
      {"EXTENSIBLE float mono", float_mono, 1, 500},
      {"chunks after the data", trailing, 2, 300},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WavSpectrum s;
    std::string error;
    // Each row overwrites the same file. The assertion ends the test on failure, so no field of an
    // unfilled spectrum is compared.
    ASSERT_TRUE(wav_spectrum(write_wav(dir.file("in.wav"), r.layout), s, error)) << error;
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.channels, r.channels);
    EXPECT_EQ(s.frames, r.frames);
    EXPECT_EQ(s.frames_read, r.frames);
    EXPECT_EQ(s.levels_db.size(), static_cast<std::size_t>(s.length / 2 + 1));
  }
}

TEST(WavSpectrum, SaysWhyAFileGivesNone) {
  TempDir dir;
  WavLayout twelve;
  twelve.bits = 12;
  // There has to be data here, or the file could also be refused for having no samples.
  twelve.data.assign(100, 0);
  WavLayout empty;
  // Writes the bytes and returns the path, so the files exist before the loop starts. The absent
  // row calls only dir.file and writes nothing.
  auto file = [&dir](const char* name, const std::vector<std::uint8_t>& bytes) {
    write_file(dir.file(name), bytes);
    return dir.file(name);
  };
  const std::pair<std::string, std::string> rows[] = {
      {dir.file("absent.wav"), "cannot open the file: No such file or directory"},
      {file("text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}), "a text file, not audio"},
      {file("twelve.wav", wav_bytes(twelve)),
       "12-bit samples; Tavo reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float"},
      {file("empty.wav", wav_bytes(empty)), "no samples"},
  };
  for (const auto& [path, why] : rows) {
    SCOPED_TRACE(path);
    WavSpectrum s;
    std::string error;
    EXPECT_FALSE(wav_spectrum(path, s, error));
    EXPECT_EQ(error, why);
  }
}

}  // namespace
