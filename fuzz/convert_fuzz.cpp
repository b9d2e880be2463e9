// Fuzz target: a whole conversion of a short file. Byte 0 picks the engine and its variant and
// byte 1 the output settings; the rest is the file. The job inspects it as the window does and,
// when it is accepted, converts it with a real pass. Whatever the file, nothing may crash or trip
// a sanitizer, and the output is either absent or a WAV file whose header matches its length
// (and the job's report, when the job says it converted the file).
//
// Byte 0: bits 0-1 the engine (0 FFT 2x, 1 overlap-add, 2-3 sinc); bits 2-4 its variant (FFT: the
//         target box as shipped or twice the rate; overlap-add: the mode; sinc: the rate ratio);
//         bit 5 a short sinc range; bits 6-7 the volume.
// Byte 1: bits 0-1 output bits (16, 24, 32, or 16 dithered); 2 mono; 3 minimum phase; 4 its
//         table; 5 sine table; 6 low-pass off; 7 sinc kept at equal rates.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzHarness.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

struct Ratio {
  long long num, den;
};
constexpr Ratio kSincRatios[8] = {{2, 1}, {4, 1}, {3, 2}, {1, 2}, {160, 147}, {147, 160}, {1, 1}, {5, 7}};
const char* const kVolumes[4] = {"0", "6", "-20", "40"};

// The settings of the conversion into the window.
void configure(HeadlessWindow& win, std::uint8_t b0, std::uint8_t b1, long long freq) {
  const int engine = b0 & 3;
  const int variant = (b0 >> 2) & 7;
  long long freq2 = 2 * freq;
  if (engine == 0) {
    if (variant & 1) freq2 = 44100;  // as shipped: the FFT pass doubles whatever the box says
  } else if (engine == 1) {
    win.checks["CheckBox16"] = false;
    freq2 = 4 * freq;
    switch (variant % 5) {
      case 0:  // mode 3
        break;
      case 1:  // mode 0
        win.checks["CheckBox2"] = true;
        break;
      case 2:  // mode 1
        win.checks["CheckBox8"] = false;
        win.checks["CheckBox9"] = true;
        break;
      case 3:  // mode 2
        win.checks["CheckBox8"] = false;
        win.checks["CheckBox10"] = true;
        break;
      default:  // mode 4, the same rate
        win.checks["CheckBox12"] = true;
        freq2 = freq;
        break;
    }
  } else {
    win.checks["CheckBox16"] = false;
    win.checks["CheckBox8"] = false;  // a 4x ratio stays with the sinc pass
    freq2 = freq * kSincRatios[variant].num / kSincRatios[variant].den;
    if (b0 & 0x20) win.texts["Edit7"] = "32";
    win.checks["CheckBox2"] = (b1 & 0x40) != 0;
    win.checks["CheckBox13"] = (b1 & 0x08) != 0;
    win.checks["CheckBox14"] = (b1 & 0x10) != 0;
    win.checks["CheckBox5"] = (b1 & 0x20) != 0;
    win.checks["CheckBox3"] = (b1 & 0x80) == 0;
    // The precision mode takes the place of the low-pass and the sum (min-phase is logged off).
    win.checks["CheckBox24"] = (b1 & 0x18) == 0x18;
  }
  if (engine != 2) win.checks["CheckBox24"] = (b1 & 0x20) != 0;
  win.texts["Edit3"] = std::to_string(freq2);
  win.texts["Edit17"] = kVolumes[b0 >> 6];
  win.checks["CheckBox11"] = (b1 & 3) == 1;
  win.checks["CheckBox15"] = (b1 & 3) == 2;
  win.checks["CheckBox22"] = (b1 & 3) == 3;
  win.checks["CheckBox1"] = (b1 & 0x04) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Scratch& s = Scratch::get();
  s.reset(data + 2, size - 2);

  UiTaskQueue ui;
  HeadlessWindow win;
  win.texts["Edit1"] = s.in;
  win.texts["Edit2"] = s.out;
  win.dialog_file = s.in;

  bool accepted = false;
  long long freq = 0;
  {
    InlineJob inspect(ui, win);
    inspect.on_report = [&](const JobReport& r) { accepted = r.ok; };
    inspect.run(1);
    freq = inspect.freq;
  }
  if (!accepted) {
    if (std::filesystem::exists(s.out)) fail("an inspection wrote an output");
    return 0;
  }

  configure(win, data[0], data[1], freq);
  InlineJob job(ui, win);
  int reports = 0;
  JobReport rep;
  job.on_report = [&](const JobReport& r) {
    ++reports;
    rep = r;
  };
  job.run(2);

  if (reports != 1 || rep.step != JobReport::Step::Convert) fail("conversion reports");
  if (job.fd_in != kNoFile || job.fd_out() != kNoFile) fail("conversion left a file open");
  if (const std::string left = s.strays(); !left.empty()) fail("files left in the output folder:" + left);
  if (!std::filesystem::exists(s.out)) {
    if (rep.ok) fail("converted, but no output");
    return 0;
  }
  const OutputHeader h = check_output_file(s.out);
  if (!rep.ok) return 0;
  if (h.frames != rep.frames_out || h.rate != static_cast<std::uint32_t>(rep.out_rate) ||
      h.channels != rep.out_channels || h.bits != rep.out_bits)
    fail("output header " + std::to_string(h.frames) + " frames " + std::to_string(h.rate) + " Hz, report " +
         std::to_string(rep.frames_out) + " frames " + std::to_string(rep.out_rate) + " Hz");
  // No pass makes more than its ratio's worth of frames, give or take a block of delay.
  const double ratio = static_cast<double>(h.rate) / static_cast<double>(freq);
  const double in_frames = static_cast<double>(size);
  if (static_cast<double>(h.frames) > (in_frames + 8192.0) * ratio + 8192.0)
    fail(std::to_string(h.frames) + " frames out of at most " + std::to_string(size) + " bytes in");
  // The clip count and the peak are those of the samples in the file.
  if (rep.clipped > h.frames * h.channels) fail("more clipped samples than samples");
  if (h.frames == 0 && rep.peak != 0.0) fail("a peak without samples");
  if (rep.dithered != (win.checks["CheckBox22"] && h.bits < 32)) fail("dither reported wrongly");
  return 0;
}
