// RunSettings: the output depth and the choice of the engine.
#include "job/RunSettings.h"

namespace tavo {

// The first match wins, so out_24 beats the other depth choices. With none set and the input depth
// kept, a 24-bit input gives 3 bytes, while a 16-bit one falls through to 2.
int RunSettings::out_sample_bytes(int in_bits) const {
  if (out_24) return 3;
  if (out_32 || out_float) return 4;
  if (out_double) return 8;
  if (keeps_input_depth() && (in_bits == 24 || in_bits == 32 || in_bits == 64)) return in_bits / 8;
  return 2;
}

float RunSettings::atten_for(int in_bits) const {
  // Applies only when the box read exactly 100; a different entry is used as it stands, even for
  // deep input.
  if (keeps_input_depth() && (in_bits == 24 || in_bits == 32 || in_bits == 64) && atten_as_shipped) return 110.0F;
  return static_cast<float>(atten_db);
}

EngineChoice choose_engine(const RunSettings& s, std::int64_t in_rate) {
  const std::int64_t out_rate = s.target_rate;
  EngineChoice c;
  c.fft2x_asked = s.fft2x && (!s.fft2x_only_for_twice || 2 * in_rate == out_rate);
  if (2 * in_rate == out_rate) {
    c.ratio = 2;
  } else if (4 * in_rate == out_rate) {
    c.ratio = 4;
    if (s.ola_kaiser)
      c.ola_mode = s.lpf_off ? 0 : 3;
    else if (s.ola_zero_insert_fir)
      c.ola_mode = 1;
    else if (s.ola_zero_insert_fixed)
      c.ola_mode = 2;
  } else if (s.ola_same_rate && out_rate == in_rate) {
    c.ola_mode = 4;
  }
  // An overlap-add mode beats the FFT request: 44100 to 176400 with ola_kaiser set and lpf_off
  // clear gives mode 3, hence OverlapAdd, even with fft2x set.
  c.engine = c.ola_mode >= 0 ? Engine::OverlapAdd : c.fft2x_asked ? Engine::Fft2x : Engine::Sinc;
  // A copy is possible only once the sinc engine has been chosen, so at equal rates mode 4 or an
  // fft2x request rules it out.
  c.copy = c.engine == Engine::Sinc && s.precise && s.skip_sinc_same_rate && out_rate == in_rate;
  return c;
}

std::string engine_name(const EngineChoice& c) {
  switch (c.engine) {
    case Engine::Fft2x: return "FFT 2x";
    case Engine::OverlapAdd:
      return c.ola_mode == 4 ? "overlap-add filter (mode 4)"
                             : "overlap-add 4x (mode " + std::to_string(c.ola_mode) + ")";
    case Engine::Sinc: break;
  }
  return c.copy ? "copy" : "sinc";
}

}  // namespace tavo
