// Fuzz target: the header inspection. The input is a whole file; the job inspects it as after
// the window's file dialog (read_wav_header and the format test), then the header is read once
// more the way a pass reads it, leaving the input open at the first sample byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHarness.h"

using namespace tavo;
using namespace tavo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = Scratch::get();
  s.reset(data, size);

  UiTaskQueue ui;
  HeadlessWindow win;
  win.dialog_file = s.in;
  InlineJob job(ui, win);
  int reports = 0;
  bool ok = false;
  job.on_report = [&](const JobReport& r) {
    ++reports;
    ok = r.ok;
    if (r.step != JobReport::Step::Inspect || r.input_path != s.in) fail("inspection report fields");
  };
  job.run(1);
  if (reports != 1) fail("inspection sent " + std::to_string(reports) + " reports");
  if (job.fd_in != kNoFile) fail("inspection left the input open");
  if (ok) {
    // A file passed on to the passes: what they divide by and index with is in range.
    if (!job.format_supported()) fail("inspection accepted a file its format test refuses");
    if (win.texts["Edit10"] != std::to_string(job.freq) || win.texts["Edit16"] != std::to_string(job.nbit))
      fail("rate or bits boxes differ from the header read");
    if (!win.enabled["Button3"] || !win.enabled["Button4"]) fail("accepted file, buttons not enabled");
    if (job.data_size < 0 || job.data_size > 0xFFFFFFFFLL) fail("data size out of the 32-bit field");
  } else if (win.enabled["Button4"]) {
    fail("refused file, convert button enabled");
  }

  // As a pass does it: the input stays open at the first sample byte.
  const bool read = job.read_wav_header(s.in, false);
  if (read) {
    if (job.fd_in == kNoFile) fail("header read, input not open");
    const std::int64_t left = job.input_bytes_left();
    if (left < 0 || left > job.data_size || left > static_cast<std::int64_t>(size))
      fail("sample bytes left " + std::to_string(left) + " of " + std::to_string(job.data_size));
  }
  if ((read && job.format_supported()) != ok) fail("a second reading judged the file differently");
  job.close_io();
  return 0;
}
