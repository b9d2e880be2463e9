// Fuzz target: the copy of an input's other chunks after the output's data (collect_metadata).
// Byte 0 picks the input and output rates the positions are scaled between; the rest is the file,
// read from the scratch folder as a pass reads its input. Whatever the sizes say, the walk moves
// forward only and stops at the file's end: the copy is whole chunks (id, size, body, pad byte)
// named in file order by the ids it returns, each found in the file after the one before it, and
// so no longer than the file plus a pad byte per chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "job/WavMetadata.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

struct Rates {
  std::uint64_t in, out;
};
// Whole ratios, the CD and video rates, a rate of 0 and the extremes of the fmt field the
// format test lets through.
constexpr Rates kRates[8] = {{44100, 88200}, {44100, 176400}, {44100, 48000}, {48000, 44100},
                             {0, 44100},     {44100, 0},      {1, 134217727}, {134217727, 1}};

std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Rates rates = kRates[data[0] % 8];
  const std::uint8_t* file = data + 1;
  const std::size_t length = size - 1;
  const Scratch& s = Scratch::get();
  s.reset(file, length);

  std::vector<std::string> ids;
  const std::vector<std::uint8_t> out = collect_metadata(s.in, rates.in, rates.out, ids);
  if (ids.size() > 1024) fail(std::to_string(ids.size()) + " chunks taken");
  if (out.size() > length + ids.size())
    fail(std::to_string(out.size()) + " bytes copied out of a file of " + std::to_string(length));

  const std::string text(reinterpret_cast<const char*>(file), length);
  std::size_t at = 0;    // in the copy
  std::size_t from = 0;  // in the file: past the chunk header found last
  for (const std::string& id : ids) {
    if (out.size() - at < 8) fail("a chunk header cut short in the copy");
    const std::string header(reinterpret_cast<const char*>(out.data() + at), 8);
    if (header.compare(0, 4, id) != 0) fail("the copy's chunk " + header.substr(0, 4) + " named " + id);
    for (const char* skipped : {"fmt ", "data", "fact", "ds64", "JUNK", "junk", "PAD ", "pad "})
      if (id == skipped) fail("copied a " + id + " chunk");
    // The scaled positions are in the bodies; a chunk's header is copied as it stands.
    const std::size_t found = text.find(header, from);
    if (found == std::string::npos) fail("chunk " + id + " not found in the file after the one before it");
    from = found + 8;
    const std::uint64_t body = le32(out.data() + at + 4);
    const std::uint64_t whole = 8 + body + (body & 1);
    if (whole > out.size() - at) fail("chunk " + id + " cut short in the copy");
    if ((body & 1) && out[at + whole - 1] != 0) fail("chunk " + id + " padded with a byte other than zero");
    at += whole;
  }
  if (at != out.size()) fail("bytes in the copy after its last chunk");
  return 0;
}
