/*
 * Gives the fuzz targets their surroundings and turns broken expectations into aborts. A target
 * resets the one scratch folder with its input bytes, runs jobs against a headless window, then
 * looks for stray files and checks the output's header. Every check ends in fail(), which does not
 * return, so code after a check may rely on it. The scratch folder is shared by all inputs of the
 * process, so reset() has to come before each run.
 */
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/OpenedWindow.h"

namespace tavo::fuzz {

// abort() skips static destructors, so the scratch folder and the input in it stay on disk after a
// failure.
void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

HeadlessWindow::HeadlessWindow() {
  // As the window stands after it opened (its constructor has run).
  texts = ::tavo::test::opened_texts();
  // Each window fills its own maps, so settings changed for one input do not carry over to the
  // next.
  checks = ::tavo::test::opened_checks();
  enabled = ::tavo::test::opened_enabled();
}

std::string HeadlessWindow::text(std::string_view control) {
  auto it = texts.find(control);
  if (it == texts.end()) fail("read of a text control the window does not have: " + std::string(control));
  return it->second;
}

bool HeadlessWindow::checked(std::string_view control) {
  auto it = checks.find(control);
  if (it == checks.end()) fail("read of a check box the window does not have: " + std::string(control));
  return it->second;
}

void HeadlessWindow::set_text(std::string_view control, const std::string& value) {
  // find() rather than operator[], which would quietly add the unknown control and hide the
  // mistake.
  auto it = texts.find(control);
  if (it == texts.end()) fail("write to a text control the window does not have: " + std::string(control));
  it->second = value;
}

void HeadlessWindow::set_enabled(std::string_view control, bool on) {
  // Buttons have their own map; a name known only to texts or checks still fails here.
  auto it = enabled.find(control);
  if (it == enabled.end()) fail("a button the window does not have: " + std::string(control));
  it->second = on;
}

void HeadlessWindow::log(unsigned /*worker*/, const std::string& /*line*/) {}

void HeadlessWindow::set_progress(unsigned /*worker*/, int percent) {
  if (percent < 0 || percent > 100) fail("progress position " + std::to_string(percent));
}

int HeadlessWindow::message_box(const std::string& /*text*/, const std::string& /*caption*/, MsgButtons /*buttons*/,
                                const std::string& /*detail*/) {
  ++boxes;
  return kMsgOk;
}

Scratch& Scratch::get() {
  // Made on the first call and destroyed at normal exit.
  static Scratch s;
  return s;
}

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const std::string pattern = root + "/tavo-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated
  // buffer rather than the string's c_str().
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) fail("cannot make a scratch folder under " + pattern);
  dir = buf.data();
  in = dir + "/in.wav";
  out = dir + "/out.wav";
}

Scratch::~Scratch() {
  // The error_code form does not throw on a file system error, which would end the process from a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void Scratch::reset(const std::uint8_t* data, std::size_t size) const {
  std::error_code ec;
  // With the old output gone, a file found there later came from the current input. The error is
  // ignored because usually there may be nothing to remove.
  std::filesystem::remove(out, ec);
  std::ofstream f(in, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) fail("cannot write the input " + in);
}

std::string Scratch::strays() const {
  std::string names;
  // Looks at the top level only, but a subfolder counts as a stray too. Each name gets a leading
  // space, and an empty result means none.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string p = e.path().string();
    if (p != in && p != out) names += " " + e.path().filename().string();
  }
  return names;
}

namespace {

// Reads n bytes, lowest first; n may be at most 4, since the shift must stay below 32.
std::uint32_t le(const std::uint8_t* b, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint32_t{b[i]} << (8 * i);
  return v;
}

}  // namespace

OutputHeader check_output_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::uint8_t h[46] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  // Comes before the size checks, so that length - 8 and length - 46 below cannot go under zero.
  if (f.gcount() != 46) fail("output shorter than its 46-byte header");
  const auto length = static_cast<std::uint64_t>(std::filesystem::file_size(path));
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || std::memcmp(h + 38, "data", 4) != 0)
    fail("output header ids");
  const auto sizes = [&] { return " (" + std::to_string(length) + " bytes in the file)"; };
  if (le(h + 4, 4) != length - 8) fail("RIFF size " + std::to_string(le(h + 4, 4)) + sizes());
  // For 100 stereo 16-bit frames the data size is 400, the file 446 bytes and the RIFF size 438.
  const std::uint32_t data = le(h + 42, 4);
  if (data != length - 46) fail("data size " + std::to_string(data) + sizes());
  if (le(h + 16, 4) != 18 || le(h + 20, 2) != 1 || le(h + 36, 2) != 0) fail("output fmt size, tag or extension");

  OutputHeader o;
  o.channels = static_cast<int>(le(h + 22, 2));
  o.rate = le(h + 24, 4);
  o.bits = static_cast<int>(le(h + 34, 2));
  const std::uint32_t align = le(h + 32, 2);
  if (o.channels < 1 || o.channels > 2 || (o.bits != 16 && o.bits != 24 && o.bits != 32) || o.rate == 0)
    fail("output format: " + std::to_string(o.channels) + " channels, " + std::to_string(o.bits) + " bits, " +
         std::to_string(o.rate) + " Hz");
  // Stereo at 24 bits needs 2 * 24 / 8 = 6 bytes per frame, and at 44100 Hz 264,600 bytes per
  // second.
  if (align != static_cast<std::uint32_t>(o.channels * o.bits / 8) || le(h + 28, 4) != o.rate * align)
    fail("output block align or byte rate");
  // The checks above leave align at 2 or more, so neither division can be by zero.
  if (data % align != 0) fail("output data of " + std::to_string(data) + " bytes is no whole number of frames");
  o.frames = data / align;
  return o;
}

}  // namespace tavo::fuzz
