// setup_pass: the settings of a run, the gain, the tables and the engine objects.
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "dsp/TWINDOWS_class.h"
#include "job/CFILTER.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kFft2Log2Len = 12;  // 4096-frame blocks
constexpr int kSincBlockSamples = 32768;
// The precision mode's pass band as a fraction of the lower rate: 20 kHz at 44.1 kHz.
constexpr double kPrecisePass = 20000.0 / 44100.0;  // the sinc pass's input samples per read

float edit_float(WindowPort& w, const char* box) { return static_cast<float>(str_to_float(w.text(box))); }

// sinc(q - i) at [i] and sinc(q + i) at [n + i], i < n, for q = num/4 (num 1, 2 or 3), written as
// +-sin(q pi) / (q pi -+ i pi): the numerator only changes sign with i.
void fill_fractional_sinc(std::vector<double>& tab, int n, int num) {
  const double q_pi = num * kPi / 4.0;
  const double s = num == 2 ? 1.0 : std::sin(kPi / 4.0);
  for (int i = 0; i < n; ++i) {
    const double g = i * kPi;
    const double sv = (i % 2 == 0) ? s : -s;
    tab[static_cast<std::size_t>(i)] = sv / (q_pi - g);
    tab[static_cast<std::size_t>(n + i)] = sv / (g + q_pi);
  }
}

}  // namespace

bool CFILTER::setup_pass() {
  WindowPort& w = window();
  // A refusal leaves what was made for the caller's release_buffers.
  auto refuse = [this](const std::string& why) {
    log("error: " + why);
    return false;
  };
  // Engines and tables of an earlier file go before anything is decided anew.
  release_buffers();

  freq2 = str_to_int(w.text("Edit3"));
  if (!own_header) {
    // A list worker's own header is already in freq/nbit; the boxes may hold the other worker's.
    freq = str_to_int(w.text("Edit10"));
    nbit = static_cast<std::int16_t>(str_to_int(w.text("Edit16")));
  }
  gain = str_to_float(w.text("Edit17"));
  gain = std::pow(10.0, 0.05 * gain);
  w.set_text("Edit18", float_to_str(gain));
  log("freq2= " + int_to_str(freq2));
  if (!std::isfinite(gain)) return refuse("the volume " + w.text("Edit17") + " dB gives no finite gain");

  to_mono = w.checked("CheckBox1");
  skip_sinc_same_fs = w.checked("CheckBox3");
  lpf_off = w.checked("CheckBox2");
  min_phase = w.checked("CheckBox13");
  min_phase_table = w.checked("CheckBox14");
  precise = w.checked("CheckBox24");
  use_threads(str_to_int(w.text("Edit19")));
  if (precise) log("precision mode");

  atten_db = edit_float(w, "Edit5");
  // The deeper output takes the stronger stop band, as the 24-bit box couples it: a 24-bit
  // input kept at 24 bits gets 110 dB where the box still holds the 16-bit value.
  if (keeps_input_depth() && (nbit == 24 || nbit == 32) && w.text("Edit5") == "100") atten_db = 110.0F;
  trans_width = static_cast<float>(1.0 - str_to_float(w.text("Edit6")));
  sinc_range = str_to_int(w.text("Edit7"));
  const bool sin_table_asked = w.checked("CheckBox5");
  sin_table_size = str_to_int(w.text("Edit9"));

  FFT_STE0 = 4;

  // The FFT 2x pass doubles whatever the target says; with CheckBox17 it runs only when the
  // target is twice the input rate, and another ratio goes to the engine that makes it.
  if (w.checked("CheckBox16") && (!w.checked("CheckBox17") || 2 * static_cast<std::int64_t>(freq) == freq2)) {
    fft2 = std::make_unique<TFFT2_class>(kFft2Log2Len, precise);
    use_fft2 = true;
    log("FFT 2 times up sampling");
  }

  ola_mode = -1;

  // The constructor's design values are read from the boxes again, as single-precision floats.
  auto make_fft4 = [&](float fcut, float atten, float twidth, int mode) {
    fft4 = std::make_unique<TFFT4_class>(
        sinc_range, fcut, atten, twidth, mode, static_cast<int>(worker),
        [win = &w](int wk, const std::string& line) { win->log(static_cast<unsigned>(wk), line); }, precise);
    use_fft4 = true;
    if (!fft4->is_ready()) return false;
    ola_delay = fft4->get_nstep_default0();
    std::string line =
        " (fft_overlap_add:mode " + int_to_str(mode) + ") len0_half= " + int_to_str(fft4->get_len0_half());
    if (mode != 4) line += " 4 times";
    log(line);
    return true;
  };
  auto kaiser_args = [&](int mode) {
    if (precise && mode == 3) {
      // The input's band kept to 20 kHz at 44.1 kHz (0.4535 of the rate), stopped at its
      // Nyquist frequency: the tapered sinc kernels reject the images above it.
      return make_fft4(static_cast<float>(0.5 * (kPrecisePass + 0.5)), atten_db, static_cast<float>(0.5 - kPrecisePass),
                       mode);
    }
    const double pass = str_to_float(w.text("Edit6"));
    return make_fft4(static_cast<float>(0.5 * pass), atten_db, static_cast<float>(0.5 * (1.0 - pass)), mode);
  };
  auto fir_args = [&](int mode) {
    return make_fft4(edit_float(w, "Edit13"), edit_float(w, "Edit14"), edit_float(w, "Edit15"), mode);
  };

  // In 64 bits: a header rate may be up to 2^31 - 1.
  const auto rate = static_cast<std::int64_t>(freq);
  bool engine_ok = true;
  if (2 * rate == freq2) {
    ratio = 2;
  } else if (4 * rate == freq2) {
    ratio = 4;
    if (w.checked("CheckBox8")) {
      ola_mode = w.checked("CheckBox2") ? 0 : 3;
      engine_ok = kaiser_args(ola_mode);
    } else if (w.checked("CheckBox9")) {
      ola_mode = 1;
      engine_ok = fir_args(1);
    } else if (w.checked("CheckBox10")) {
      ola_mode = 2;
      engine_ok = fir_args(2);
    }
  } else if (w.checked("CheckBox12") && freq2 == freq) {
    ratio = 0;
    ola_mode = 4;
    FFT_STE0 = 1;
    engine_ok = kaiser_args(4);
  } else {
    ratio = 0;
  }
  if (!engine_ok) return refuse("the overlap-add filter (mode " + int_to_str(ola_mode) + ") cannot be designed");

  if (ratio > 0 && ola_mode == -1) log(" Speed= " + int_to_str(ratio) + " times");

  // The rest is for the sinc pass, which runs without either engine.
  if (use_fft4 || use_fft2) return true;

  if (static_cast<std::int64_t>(freq2) > kMaxOutRate)
    return refuse("the target rate " + int_to_str(freq2) + " Hz does not fit the output header");
  if (freq > 0) {
    // The pass's output block for this rate ratio must have a 32-bit size.
    const double out_block =
        std::trunc(static_cast<double>(freq2) * kSincBlockSamples / static_cast<double>(freq)) + 16;
    if (!(out_block * out_sample_bytes() <= static_cast<double>(INT32_MAX)))
      return refuse("rate ratio " + int_to_str(freq) + " Hz to " + int_to_str(freq2) +
                    " Hz needs an output block beyond 32-bit size");
  }
  if (!lpf_off && TWINDOWS_class::half_order_for(atten_db, trans_width) < 0)
    return refuse("the low-pass filter cannot be designed");
  if (sinc_range < 1 && !(skip_sinc_same_fs && freq2 == freq)) return refuse("the sinc range must be at least 1");

  if (ratio > 0) {
    // Fixed-ratio sum: sinc values at the offsets 1/4, 1/2 and 3/4.
    const std::size_t len = 2 * static_cast<std::size_t>(sinc_range) + 2;
    sinc_tab_q1.assign(len, 0.0);
    sinc_tab_q2.assign(len, 0.0);
    sinc_tab_q3.assign(len, 0.0);
    fill_fractional_sinc(sinc_tab_q1, sinc_range, 1);
    fill_fractional_sinc(sinc_tab_q2, sinc_range, 2);
    fill_fractional_sinc(sinc_tab_q3, sinc_range, 3);
    sinc_tab_owned = true;
  } else if (sin_table_asked) {
    // The sum of any other ratio: one half period, sin(0) .. sin(pi), plus a spare entry.
    if (sin_table_size < 1) return refuse("the sine table size must be at least 1");
    sin_table.assign(static_cast<std::size_t>(sin_table_size) + 2, 0.0);
    use_sin_table = true;
    sin_step = kPi / sin_table_size;
    for (int i = 0; i <= sin_table_size; ++i) sin_table[static_cast<std::size_t>(i)] = std::sin(i * sin_step);
  }
  return true;
}

}  // namespace tavo
