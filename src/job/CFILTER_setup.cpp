// setup_pass: the settings of a run, the gain, the tables and the engine objects.
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/Pi.h"
#include "dsp/SincResampler.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "dsp/TWINDOWS_class.h"
#include "job/CFILTER.h"
#include "job/EngineDesign.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

bool CFILTER::setup_pass() {
  const RunSettings& s = settings;
  // A refusal leaves what was made for the caller's release_buffers.
  auto refuse = [this](const std::string& why) {
    log("error: " + why);
    return false;
  };
  // Engines and tables of an earlier file go before anything is decided anew.
  release_buffers();
  // A number box that held no number: nothing can be designed from it.
  if (!s.unreadable.empty()) return refuse(s.unreadable);

  freq2 = s.target_rate;
  if (!own_header) {
    // A list worker's own header is already in freq/nbit; the boxes may hold the other worker's.
    freq = boxes().inspected_rate();
    nbit = boxes().inspected_bits();
  }
  gain = std::pow(10.0, 0.05 * s.volume_db);
  boxes().show_gain(float_to_str(gain));
  log("freq2= " + int_to_str(freq2));
  if (!std::isfinite(gain)) return refuse("the volume " + s.volume_text + " dB gives no finite gain");

  use_threads(s.threads);
  if (s.precise) log("precision mode");

  // The deeper output takes the stronger stop band, as the 24-bit box couples it: a 24-bit
  // input kept at 24 bits gets 110 dB where the box still holds the 16-bit value.
  atten_db = s.atten_for(nbit);
  trans_width = static_cast<float>(1.0 - s.pass_ratio);
  sinc_range = s.sinc_range;
  sin_table_size = s.sin_table_size;

  engine = choose_engine(s, freq);
  ratio = engine.ratio;
  ola_mode = engine.ola_mode;
  FFT_STE0 = engine.ola_ratio();

  // The FFT 2x pass doubles whatever the target says; asked for only when the target is twice
  // the input rate, another ratio goes to the engine that makes it. Its line stays in the log
  // where the overlap-add engine runs instead, as it always was.
  if (engine.fft2x_asked) log("FFT 2 times up sampling");
  if (engine.engine == Engine::Fft2x) {
    fft2 = std::make_unique<TFFT2_class>(kFft2Log2Len, s.precise);
    use_fft2 = true;
  }

  if (engine.engine == Engine::OverlapAdd) {
    if ((ola_mode == 1 || ola_mode == 2) && !s.fir_unreadable.empty()) return refuse(s.fir_unreadable);
    // The design values as single-precision floats, as the filter takes them.
    const OlaFilter f = ola_filter(s, ola_mode, atten_db);
    const float fcut = f.cutoff, atten = f.atten, twidth = f.width;
    fft4 = std::make_unique<TFFT4_class>(
        sinc_range, fcut, atten, twidth, ola_mode, static_cast<int>(worker),
        [win = &window()](int wk, const std::string& line) { win->log(static_cast<unsigned>(wk), line); }, s.precise);
    use_fft4 = true;
    fft4_again = [range = sinc_range, fcut, atten, twidth, mode = ola_mode, wk = static_cast<int>(worker),
                  precise = s.precise] {
      return std::make_unique<TFFT4_class>(range, fcut, atten, twidth, mode, wk, RunLog{}, precise);
    };
    if (!fft4->is_ready())
      return refuse("the overlap-add filter (mode " + int_to_str(ola_mode) + ") cannot be designed");
    ola_delay = fft4->get_nstep_default0();
    std::string line =
        " (fft_overlap_add:mode " + int_to_str(ola_mode) + ") len0_half= " + int_to_str(fft4->get_len0_half());
    if (ola_mode != 4) line += " 4 times";
    log(line);
  }

  if (ratio > 0 && ola_mode == -1) log(" Speed= " + int_to_str(ratio) + " times");

  // The rest is for the sinc pass, which runs without either engine.
  if (use_fft4 || use_fft2) return true;

  if (static_cast<std::int64_t>(freq2) > kMaxOutRate)
    return refuse("the target rate " + int_to_str(freq2) + " Hz does not fit the output header");
  if (freq > 0) {
    // A ratio the converter cannot take at all (its other limits depend on the file's channels
    // and come with its design, in the pass).
    if (const std::string why = SincResampler::rates_refusal(freq, freq2); !why.empty()) return refuse(why);
  }
  if (!s.lpf_off && TWINDOWS_class::half_order_for(atten_db, trans_width) < 0)
    return refuse("the low-pass filter cannot be designed");
  if (sinc_range < 1 && !(s.skip_sinc_same_rate && freq2 == freq)) return refuse("the sinc range must be at least 1");

  if (ratio > 0) {
    // Fixed-ratio sum: sinc values at the offsets 1/4, 1/2 and 3/4.
    sinc_tab_q1 = fractional_sinc(sinc_range, 1);
    sinc_tab_q2 = fractional_sinc(sinc_range, 2);
    sinc_tab_q3 = fractional_sinc(sinc_range, 3);
    sinc_tab_owned = true;
  } else if (s.sin_table) {
    if (sin_table_size < 1) return refuse("the sine table size must be at least 1");
    sin_table = sine_table(sin_table_size);
    use_sin_table = true;
    sin_step = kPi / sin_table_size;
  }
  return true;
}

}  // namespace tavo
