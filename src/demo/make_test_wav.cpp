// Writes a music-like PCM WAV file for demos and timings: band-limited noise under a few slowly
// swelling tones, different in each channel, with peaks near -3 dBFS. The same arguments always
// give the same file.
//
//   tavo-make-wav OUT.wav [--rate HZ] [--seconds S] [--channels 1|2] [--bits 16|24] [--tone HZ]
//
// --tone writes a single sine at -1 dBFS instead of the music-like mix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct Options {
  std::string out;
  int rate = 44100;
  double seconds = 5.0;
  int channels = 2;
  int bits = 16;
  double tone_hz = 0.0;
};

// Small deterministic generator so that the file does not depend on the library's random engine.
struct XorShift {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double uniform() {  // -1 .. 1
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
  }
};

// Two-pole resonant-free low-pass (biquad, Butterworth) used to band-limit the noise.
struct Biquad {
  double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  Biquad(double fc, double fs, bool highpass) {
    const double w = 2 * kPi * fc / fs, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    if (highpass) {
      b0 = (1 + c) / 2 / a0;
      b1 = -(1 + c) / a0;
      b2 = b0;
    } else {
      b0 = (1 - c) / 2 / a0;
      b1 = (1 - c) / a0;
      b2 = b0;
    }
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

class Source {
 public:
  Source(const Options& o) : o_(o) {
    for (int ch = 0; ch < 2; ++ch) {
      lp_.emplace_back(std::min(6000.0, 0.3 * o.rate), o.rate, false);
      lp2_.emplace_back(std::min(6000.0, 0.3 * o.rate), o.rate, false);
      hp_.emplace_back(80.0, o.rate, true);
    }
  }
  // One frame of up to two channels, full scale 1.0 before the level is set.
  void frame(long long n, double* out) {
    const double t = static_cast<double>(n) / o_.rate;
    if (o_.tone_hz > 0) {
      out[0] = out[1] = std::sin(2 * kPi * o_.tone_hz * t);
      return;
    }
    static const double tones[] = {110.0, 220.0, 329.63, 440.0, 659.25, 987.77, 1760.0};
    for (int ch = 0; ch < 2; ++ch) {
      double v = 0.35 * hp_[ch].run(lp2_[ch].run(lp_[ch].run(rng_.uniform())));
      for (int k = 0; k < 7; ++k) {
        const double swell = 0.5 + 0.5 * std::sin(2 * kPi * (0.11 + 0.07 * k) * t + k + ch);
        v += 0.09 * swell * std::sin(2 * kPi * tones[k] * (1.0 + 0.001 * ch) * t + 0.5 * k);
      }
      out[ch] = v;
    }
  }

 private:
  Options o_;
  XorShift rng_;
  std::vector<Biquad> lp_, lp2_, hp_;
};

void put_le(std::vector<unsigned char>& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

int usage() {
  std::fprintf(stderr,
               "usage: tavo-make-wav OUT.wav [--rate HZ] [--seconds S] [--channels 1|2] [--bits 16|24] "
               "[--tone HZ]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--rate" && (v = value()))
      o.rate = std::atoi(v);
    else if (a == "--seconds" && (v = value()))
      o.seconds = std::atof(v);
    else if (a == "--channels" && (v = value()))
      o.channels = std::atoi(v);
    else if (a == "--bits" && (v = value()))
      o.bits = std::atoi(v);
    else if (a == "--tone" && (v = value()))
      o.tone_hz = std::atof(v);
    else if (!a.empty() && a[0] != '-' && o.out.empty())
      o.out = a;
    else
      return usage();
  }
  if (o.out.empty() || o.rate < 1000 || o.rate > 768000 || o.seconds <= 0 || o.seconds > 7200 ||
      (o.channels != 1 && o.channels != 2) || (o.bits != 16 && o.bits != 24))
    return usage();

  const long long frames = static_cast<long long>(o.seconds * o.rate);
  const int bytes = o.bits / 8;
  const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * o.channels * bytes;
  if (data_bytes > 0xFFFFFFFFull - 36) return usage();

  // First pass finds the peak, so the level can be set to -3 dBFS (-1 dBFS for a tone).
  double peak = 1.0;
  if (o.tone_hz <= 0) {
    Source s(o);
    double f[2];
    peak = 1e-9;
    for (long long n = 0; n < frames; ++n) {
      s.frame(n, f);
      peak = std::max({peak, std::fabs(f[0]), std::fabs(f[1])});
    }
  }
  const double level = (o.tone_hz > 0 ? std::pow(10.0, -1.0 / 20) : std::pow(10.0, -3.0 / 20)) / peak;
  const double full = o.bits == 16 ? 32767.0 : 8388607.0;

  std::FILE* f = std::fopen(o.out.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "tavo-make-wav: cannot create %s\n", o.out.c_str());
    return 1;
  }
  std::vector<unsigned char> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put_le(b, static_cast<std::uint32_t>(36 + data_bytes), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(b, 16, 4);
  put_le(b, 1, 2);
  put_le(b, o.channels, 2);
  put_le(b, o.rate, 4);
  put_le(b, o.rate * o.channels * bytes, 4);
  put_le(b, o.channels * bytes, 2);
  put_le(b, o.bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put_le(b, static_cast<std::uint32_t>(data_bytes), 4);
  std::fwrite(b.data(), 1, b.size(), f);

  Source s(o);
  double fr[2];
  b.clear();
  for (long long n = 0; n < frames; ++n) {
    s.frame(n, fr);
    for (int ch = 0; ch < o.channels; ++ch) {
      const long v = std::lround(fr[ch] * level * full);
      put_le(b, static_cast<std::uint32_t>(v), bytes);
    }
    if (b.size() >= 1 << 16) {
      std::fwrite(b.data(), 1, b.size(), f);
      b.clear();
    }
  }
  std::fwrite(b.data(), 1, b.size(), f);
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "tavo-make-wav: write error on %s\n", o.out.c_str());
    return 1;
  }
  return 0;
}
