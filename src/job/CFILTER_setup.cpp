// setup_pass: the settings of a run, the gain, the tables and the engine objects.
#include <cmath>
#include <memory>

#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "job/CFILTER.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kFft2Log2Len = 12;  // 4096-frame blocks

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

void CFILTER::setup_pass() {
  WindowPort& w = window();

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

  to_mono = w.checked("CheckBox1");
  skip_sinc_same_fs = w.checked("CheckBox3");
  lpf_off = w.checked("CheckBox2");
  min_phase = w.checked("CheckBox13");
  min_phase_table = w.checked("CheckBox14");

  atten_db = edit_float(w, "Edit5");
  trans_width = static_cast<float>(1.0 - str_to_float(w.text("Edit6")));
  sinc_range = str_to_int(w.text("Edit7"));
  use_sin_table = w.checked("CheckBox5");
  sin_table_size = str_to_int(w.text("Edit9"));

  if (use_sin_table) {
    // One half period, sin(0) .. sin(pi), plus a spare entry.
    sin_table.assign(static_cast<std::size_t>(sin_table_size) + 2, 0.0);
    sin_step = kPi / sin_table_size;
    for (int i = 0; i <= sin_table_size; ++i) sin_table[static_cast<std::size_t>(i)] = std::sin(i * sin_step);
  }

  // Engines of an earlier file go before anything is decided anew.
  if (use_fft4) fft4.reset();
  use_fft4 = false;
  FFT_STE0 = 4;
  if (use_fft2) fft2.reset();
  use_fft2 = false;

  if (w.checked("CheckBox16")) {
    fft2 = std::make_unique<TFFT2_class>(kFft2Log2Len);
    use_fft2 = true;
    log("FFT 2 times up sampling");
  }

  ola_mode = -1;

  // The constructor's design values are read from the boxes again, as single-precision floats.
  auto make_fft4 = [&](float fcut, float atten, float twidth, int mode) {
    fft4 = std::make_unique<TFFT4_class>(sinc_range, fcut, atten, twidth, mode, static_cast<int>(worker),
                                         [win = &w](int wk, const std::string& line) {
                                           win->log(static_cast<unsigned>(wk), line);
                                         });
    use_fft4 = true;
    sinc_range = fft4->get_nstep_default0();
    std::string line = " (fft_overlap_add:mode " + int_to_str(mode) + ") len0_half= " +
                       int_to_str(fft4->get_len0_half());
    if (mode != 4) line += " 4 times";
    log(line);
  };
  auto kaiser_args = [&](int mode) {
    const double pass = str_to_float(w.text("Edit6"));
    make_fft4(static_cast<float>(0.5 * pass), edit_float(w, "Edit5"), static_cast<float>(0.5 * (1.0 - pass)),
              mode);
  };
  auto fir_args = [&](int mode) {
    make_fft4(edit_float(w, "Edit13"), edit_float(w, "Edit14"), edit_float(w, "Edit15"), mode);
  };

  // In 64 bits: a header's rate may be near 2^31, and four times it must not wrap to freq2.
  if (2LL * freq == freq2) {
    ratio = 2;
  } else if (4LL * freq == freq2) {
    ratio = 4;
    if (w.checked("CheckBox8")) {
      ola_mode = w.checked("CheckBox2") ? 0 : 3;
      kaiser_args(ola_mode);
    } else if (w.checked("CheckBox9")) {
      ola_mode = 1;
      fir_args(1);
    } else if (w.checked("CheckBox10")) {
      ola_mode = 2;
      fir_args(2);
    }
  } else if (w.checked("CheckBox12") && freq2 == freq) {
    ratio = 0;
    ola_mode = 4;
    FFT_STE0 = 1;
    kaiser_args(4);
  } else {
    ratio = 0;
  }

  if (ratio > 0 && ola_mode == -1) {
    // Fixed-ratio sinc path: sinc values at the offsets 1/4, 1/2 and 3/4, built even when the
    // FFT 2x pass is the one that runs.
    log(" Speed= " + int_to_str(ratio) + " times");
    const auto len = static_cast<std::size_t>(2 * sinc_range + 2);
    sinc_tab_q1.assign(len, 0.0);
    sinc_tab_q2.assign(len, 0.0);
    sinc_tab_q3.assign(len, 0.0);
    fill_fractional_sinc(sinc_tab_q1, sinc_range, 1);
    fill_fractional_sinc(sinc_tab_q2, sinc_range, 2);
    fill_fractional_sinc(sinc_tab_q3, sinc_range, 3);
    sinc_tab_owned = true;
  }
}

}  // namespace tavo
