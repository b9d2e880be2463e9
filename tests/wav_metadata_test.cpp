// The copy of an input's other chunks (collect_metadata) over sizes no file holds: the walk moves
// forward only and stops at the file's end, whatever an RF64 file's 64-bit data size says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "job/WavMetadata.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(WavMetadata, Rf64DataSizeNeitherWalksBackNorPastTheEnd) {
  // An RF64 file with a LIST chunk before its 8 sample bytes and a cue chunk (no points) after.
  WavLayout w;
  w.data = pcm16({1, -1, 1000, -32768});
  w.chunks.push_back(RawChunk("LIST", info_list_body("my data song")));
  w.trailer = {'c', 'u', 'e', ' ', 4, 0, 0, 0, 0, 0, 0, 0};
  w.rf64_data_size = w.data.size();
  const Bytes file = wav_bytes(w);
  const auto list_at = static_cast<std::ptrdiff_t>(std::string(file.begin(), file.end()).find("LIST"));
  const Bytes list(file.begin() + list_at, file.begin() + list_at + 8 + 26);
  Bytes list_and_cue = list;
  list_and_cue.insert(list_and_cue.end(), w.trailer.begin(), w.trailer.end());
  // The size that leads from the data chunk's body back to the LIST chunk.
  const std::uint64_t back = file.size() - w.trailer.size() - w.data.size() - static_cast<std::uint64_t>(list_at);

  struct Row {
    const char* name;
    std::uint64_t data_size;
    Bytes copied;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {"the samples", w.data.size(), list_and_cue, {"LIST", "cue "}},
      {"just below 2^63", (1ULL << 63) - 1, list, {"LIST"}},
      {"2^63", 1ULL << 63, list, {"LIST"}},
      {"back to the LIST chunk", 0 - back, list, {"LIST"}},
      {"2^64 - 1", ~0ULL, list, {"LIST"}},
  };
  TempDir dir;
  const std::string path = dir.file("in.wav");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    w.rf64_data_size = r.data_size;
    write_wav(path, w);
    std::vector<std::string> ids;
    EXPECT_EQ(collect_metadata(path, 44100, 88200, ids), r.copied);
    EXPECT_EQ(ids, r.ids);
  }
}

}  // namespace
