// Fuzz target: the header reader and the header inspection. The input is a whole file; the
// reader reads it from memory with and without the extended forms; the job inspects it as after
// the window's file dialog (read_wav_header and the format test), then the header is read once
// more the way a pass reads it, leaving the input open at the first sample byte, and must be
// what the reader made of the same bytes in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "job/ByteSource.h"
#include "job/WavReader.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

WavDescription read_memory(const std::uint8_t* data, std::size_t size, bool more_formats) {
  MemorySource src(data, size);
  WavDescription d = WavReader(src, more_formats).read();
  if (d.ok() && src.position() != d.data_offset) fail("reader not left at the first sample byte");
  return d;
}

// What a description promises whatever the bytes were.
void check_description(const WavDescription& d, std::size_t size, bool more_formats) {
  if (d.ok() != d.reason.empty()) fail("a refusal without a reason, or a reason without one");
  if (d.refusal == WavRefusal::ReadError) fail("memory failed a read");
  if ((d.box != WavBox::None) != (d.refusal == WavRefusal::FmtTooLong || d.refusal == WavRefusal::FmtTooShort))
    fail("message box for a refusal that has none");
  if (d.steps.empty() || d.steps.front().kind != WavStep::Kind::RiffId) fail("steps do not start at the RIFF id");
  if (!d.ok()) {
    if (d.data_offset != -1 || d.data_size != 0) fail("refused header with a data chunk");
    return;
  }
  if (d.cut) fail("accepted a cut header");
  if (d.data_offset < 12 || d.data_offset > static_cast<long long>(size)) fail("data offset outside the file");
  // The 32-bit field, or an RF64 file's 64-bit size held to what the file has.
  if (d.data_size < 0 || d.data_size > std::max(0xFFFFFFFFLL, static_cast<long long>(size) - d.data_offset))
    fail("data size out of its field and past the file's end");
  if (d.fmt_size < 16 || d.fmt_size > (more_formats ? 1024 : 20)) fail("accepted a fmt chunk of a size not read");
  if (d.rf64 && !more_formats) fail("ds64 read without the extended forms");
  if (d.supported(more_formats) != d.unsupported_reason(more_formats).empty()) fail("format test and reason differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool more_formats : {false, true})
    check_description(read_memory(data, size, more_formats), size, more_formats);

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
  if (!(job.input_header() == read_memory(data, size, job.settings.more_formats)))
    fail("the file read differently from the same bytes in memory");
  job.close_io();
  return 0;
}
