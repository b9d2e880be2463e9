// Sample conversions between the file encodings and the internal scale (one 16-bit step = 1.0).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "job/CFILTER.h"
#include "job/Encode.h"
#include "job/SampleCoding.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/ReferenceSamples.h"

using namespace tavo;
using namespace tavo::test;

namespace {

struct Job {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  explicit Job(double gain) { job.gain = gain; }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Int16Case {
  double gain, x;
  int expected;
};

TEST(Samples, ToInt16RoundsHalvesAwayAndClips) {
  const Int16Case cases[] = {
      {1.0, 0.5, 1},           {1.0, -0.5, -1},       {1.0, 1.49, 1},        {1.0, 32767.2, 32767},
      {1.0, 40000, 32767},     {1.0, -40000, -32768}, {1.0, 32767.5, 32767}, {1.0, -32768.4, -32768},
      {1.0, -32768.6, -32768}, {1.0, 2.5, 3},         {1.0, -2.5, -3},       {1.0, 0.0, 0},
      {1.0, kNaN, -32768},     {2.0, 20000, 32767},   {2.0, -0.3, -1},       {0.5, 3.0, 2},
  };
  for (const Int16Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << " x " << c.x);
    ReferenceSamples ref{.gain = c.gain};
    EXPECT_EQ(ref.to_int16(c.x), c.expected);
  }
}

TEST(Samples, FromInt24) {
  struct Case {
    std::array<std::uint8_t, 3> b;
    double expected;
  };
  const Case cases[] = {{{0x00, 0x00, 0x80}, -32768.0},
                        {{0xFF, 0xFF, 0x7F}, 32767.99609375},
                        {{0x00, 0x01, 0x00}, 1.0},
                        {{0xFF, 0xFF, 0xFF}, -0.00390625},
                        {{0x00, 0x00, 0x00}, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(from_int24(c.b.data()), c.expected);
  }
  const std::uint8_t s16[] = {0x00, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(from_int16(s16), -32768.0);
  EXPECT_EQ(from_int16(s16 + 2), 32767.0);
}

// 8-bit samples are offset binary (128 is zero), one step 256 16-bit steps; 64-bit float has
// full scale +-1.0, and what is not finite on the internal scale is silence.
TEST(Samples, FromUint8AndFloat64) {
  const std::pair<std::uint8_t, double> bytes8[] = {{0, -32768.0}, {128, 0.0}, {129, 256.0}, {255, 32512.0}};
  for (const auto& [b, expected] : bytes8) EXPECT_EQ(from_uint8(&b), expected) << int{b};
  const std::pair<double, double> doubles[] = {{1.0, 32768.0}, {-0.5, -16384.0}, {1.0 / 65536, 0.5}, {3.0, 98304.0},
                                               {kNaN, 0.0},    {-kInf, 0.0},     {1e308, 0.0}};
  for (const auto& [d, expected] : doubles) {
    std::uint8_t b[8];
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int k = 0; k < 8; ++k) b[k] = static_cast<std::uint8_t>(u >> (8 * k));
    EXPECT_EQ(from_float64(b), expected) << d;
  }
}

TEST(Samples, ToInt32WritesLittleEndianAndClips) {
  struct Case {
    double x;
    std::int32_t expected;
  };
  const Case cases[] = {{1.0, 65536},
                        {-32768.0, std::numeric_limits<std::int32_t>::min()},
                        {32768.0, std::numeric_limits<std::int32_t>::max()},
                        {1e9, std::numeric_limits<std::int32_t>::max()},
                        {kNaN, std::numeric_limits<std::int32_t>::min()},
                        {-1.0 / 65536.0, -1},
                        {0.5 / 65536.0, 1}};
  ReferenceSamples ref{.gain = 1.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::uint8_t place[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ref.to_int32(place, c.x), c.expected);
    const auto u = static_cast<std::uint32_t>(c.expected);
    EXPECT_EQ(place[0], u & 0xFF);
    EXPECT_EQ(place[1], (u >> 8) & 0xFF);
    EXPECT_EQ(place[2], (u >> 16) & 0xFF);
    EXPECT_EQ(place[3], u >> 24);
  }
  std::uint8_t one[4];
  ref.to_int32(one, 1.0);
  EXPECT_EQ((std::array<std::uint8_t, 4>{one[0], one[1], one[2], one[3]}),
            (std::array<std::uint8_t, 4>{0x00, 0x00, 0x01, 0x00}));
}

TEST(Samples, Int24Output) {
  ReferenceSamples ref{.gain = 1.0};
  struct Case {
    double x;
    std::array<std::uint8_t, 3> bytes;
  };
  // Rounded to the nearest 24-bit step, halves away from zero (truncating put every sample half a
  // step low on average: a tiny negative value came out as -1).
  const Case cases[] = {{-32768.0, {0x00, 0x00, 0x80}},       {1.0, {0x00, 0x01, 0x00}},  // 24-bit value 256
                        {-1.0 / 65536.0, {0x00, 0x00, 0x00}},                             // -1/256 of a step: 0
                        {-0.6 / 256.0, {0xFF, 0xFF, 0xFF}},                               // -0.6 step: -1
                        {0.5 / 256.0, {0x01, 0x00, 0x00}},                                // half a step: away from zero
                        {40000.0, {0xFF, 0xFF, 0x7F}}};                                   // clipped
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::array<std::uint8_t, 3> out{};
    ref.to_int24(out.data(), c.x);
    EXPECT_EQ(out, c.bytes);
  }
}

// A 24-bit sample read and written again as 24-bit with gain 1 is unchanged, over the whole range.
// Over a run of values between the steps the 24-bit output is unbiased: its mean error is 0, not
// the -0.5 step that truncation gave.
TEST(Samples, Int24OutputIsUnbiased) {
  ReferenceSamples ref{.gain = 1.0};
  double err = 0.0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double steps = -5000.0 + i * 0.1003;  // 24-bit steps, all fractions
    std::array<std::uint8_t, 3> out{};
    const std::int32_t s = ref.to_int24(out.data(), steps / 256.0);
    err += s - steps;
  }
  EXPECT_NEAR(err / n, 0.0, 0.01);
}

TEST(Samples, Int24RoundTripIsIdentity) {
  ReferenceSamples ref{.gain = 1.0};
  std::vector<std::int32_t> values = {-(1 << 23), (1 << 23) - 1, -1, 0, 1};
  for (std::int32_t v = -(1 << 23); v < (1 << 23); v += 4099) values.push_back(v);
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t in[3] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                static_cast<std::uint8_t>(u >> 16)};
    std::uint8_t out[3] = {};
    ref.put_sample(out, from_int24(in), 3);
    ASSERT_TRUE(out[0] == in[0] && out[1] == in[1] && out[2] == in[2]) << "value " << v;
  }
}

TEST(Samples, PutSampleByWidth) {
  ReferenceSamples ref{.gain = 1.0};
  std::uint8_t b[4] = {};
  ref.put_sample(b, -2.5, 2);
  EXPECT_EQ(b[0], 0xFD);  // -3
  EXPECT_EQ(b[1], 0xFF);
  ref.put_sample(b, 1.0, 4);
  EXPECT_EQ(b[2], 0x01);
  EXPECT_EQ(b[3], 0x00);
}

}  // namespace

TEST(Samples, OutputConversionsCountClippedSamplesAndThePeak) {
  ReferenceSamples ref{.gain = 2.0};
  ref.to_int16(1000.0);
  ref.to_int16(-20000.0);  // -40000 after the gain
  std::uint8_t b[4];
  ref.to_int32(b, 16384.0);  // 32768: beyond 2^31 - 1
  ref.to_int32(b, 100.0);
  EXPECT_EQ(ref.clipped, 2);
  EXPECT_DOUBLE_EQ(ref.peak_unclipped, 40000.0);
  EXPECT_DOUBLE_EQ(ref.peak, 32768.0) << "the written -32768";
}

// The written peak is that of the samples in the file: a tone below half an output step writes
// zeros, whatever its level before rounding.
TEST(Samples, WrittenPeakIsThatOfTheSamplesInTheFile) {
  struct Row {
    int bytes;
    double x;
    double written;
  };
  for (const Row& r : {Row{2, 0.4, 0.0}, Row{2, -0.6, 1.0}, Row{3, 0.001, 0.0}, Row{3, 1.0 / 256, 1.0 / 256},
                       Row{3, -1.0, 1.0}, Row{4, 1.0 / 65536, 1.0 / 65536}, Row{2, 32767.4, 32767.0}}) {
    SCOPED_TRACE(testing::Message() << r.bytes << " bytes, x " << r.x);
    ReferenceSamples ref{.gain = 1.0};
    std::uint8_t b[4];
    ref.put_sample(b, r.x, r.bytes);
    EXPECT_DOUBLE_EQ(ref.peak, r.written);
    EXPECT_DOUBLE_EQ(ref.peak_unclipped, r.x < 0 ? -r.x : r.x);
  }
}

TEST(Samples, RunEncoderGivesTheValuesOfThePerSampleConversion) {
  // Every pass encodes whole runs at once; it must agree with the per-sample conversion of each
  // output form, levels included, for any length (vector body and tail) and in place; dithered
  // too, with the same noise at each position over runs encoded one after another.
  std::vector<double> x = {0.5,        -0.5,      1.49,       32767.2,      40000,  -40000,  32767.5, -32768.4,
                           -32768.6,   2.5,       -2.5,       0.0,          -0.0,   kNaN,    1e300,   -1e300,
                           32766.5,    -32767.5,  12345.49,   -0.49,        32768., -32768., 7.0,     1.0 / 512,
                           -3.0 / 512, 32767.998, -32768.002, 1.0 / 131072, kInf,   -kInf};
  std::uint64_t s = 12345;
  for (int i = 0; i < 1500; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x.push_back((static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5) * 90000.0);
  }
  struct Form {
    OutForm form;
    bool dither;
  };
  for (const Form f : {Form{OutForm::Int16, false}, Form{OutForm::Int16, true}, Form{OutForm::Int24, false},
                       Form{OutForm::Int24, true}, Form{OutForm::Int32, false}, Form{OutForm::Float32, false}}) {
    const int bytes = out_form_bytes(f.form);
    for (double gain : {1.0, 0.5, 1.9952623149688795}) {
      for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{23}, x.size()}) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(f.form) << " gain " << gain << " n " << n
                                        << " dither " << f.dither);
        ReferenceSamples per_sample{.gain = gain};
        if (f.dither) per_sample.dither.emplace();
        std::vector<std::uint8_t> want(static_cast<std::size_t>(bytes) * n);
        for (std::size_t i = 0; i < n; ++i) {
          if (f.form == OutForm::Float32) {
            per_sample.to_float32(&want[bytes * i], x[i]);
          } else {
            per_sample.put_sample(&want[bytes * i], x[i], bytes);
          }
        }

        std::vector<double> buf(x.begin(), x.begin() + static_cast<long>(n));
        auto* out = reinterpret_cast<std::uint8_t*>(buf.data());  // in place, as the passes do
        OutLevels levels;
        TpdfDither noise;
        // Two runs, the second starting off a stretch boundary.
        for (const auto& [from, to] : {std::pair{std::size_t{0}, n / 3}, std::pair{n / 3, n}}) {
          encode_run(buf.data() + from, to - from, f.form, gain, f.dither ? &noise : nullptr, out + bytes * from,
                     levels);
        }
        EXPECT_EQ(noise.next, f.dither ? n : 0);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + bytes * n), want);
        EXPECT_EQ(levels.clipped, per_sample.clipped);
        EXPECT_EQ(levels.peak_unclipped, per_sample.peak_unclipped);
        EXPECT_EQ(levels.peak, per_sample.peak);
      }
    }
  }
}

// A float output has no full scale, but a finite sample times the gain can pass the largest
// finite float: it is held there (an infinite sample would break every reader) and counted as
// clipped, as an integer output's clipping is.
TEST(Samples, FloatOutputIsHeldAtTheLargestFiniteFloat) {
  const double big = 1e300;
  const std::vector<double> x = {big, -big, 3.0e38 * 32768.0, 16384.0};
  std::vector<std::uint8_t> out(4 * x.size());
  OutLevels levels;
  encode_run(x.data(), x.size(), OutForm::Float32, 2.0, nullptr, out.data(), levels);
  std::vector<float> f(x.size());
  std::memcpy(f.data(), out.data(), out.size());
  const float most = std::numeric_limits<float>::max();
  EXPECT_EQ(f[0], most);
  EXPECT_EQ(f[1], -most);
  EXPECT_EQ(f[2], most) << "3e38 times 2 is past the float range too";
  EXPECT_EQ(f[3], 1.0F);
  EXPECT_EQ(levels.clipped, 3);
  EXPECT_TRUE(std::isfinite(levels.peak));
}

// A 64-bit float output holds every finite value: x gain / 32768 exactly, nothing clipped, in
// place as the passes encode; what is not finite is written as 0.
TEST(Samples, DoubleOutputIsNeverClipped) {
  const std::vector<double> x = {1e300, -1e300, 40000.0, -32768.0, 0.5, kNaN, kInf, 1.0 / 3};
  std::vector<double> buf = x;
  OutLevels levels;
  encode_run(buf.data(), buf.size(), OutForm::Float64, 2.0, nullptr, reinterpret_cast<std::uint8_t*>(buf.data()),
             levels);
  for (std::size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buf[i], std::isfinite(x[i] * 2.0) ? x[i] * 2.0 / 32768.0 : 0.0);
  }
  EXPECT_EQ(levels.clipped, 0);
  EXPECT_EQ(levels.peak, 2e300);
}

TEST(Samples, RunLevelsDecidedByOneKindOfSampleAreThoseOfThePerSampleConversion) {
  // The vector encoders find the levels from the extremes of a run: runs of one vector step
  // where a NaN, a sign, a clipped value or a zero decides them must still agree.
  const std::vector<std::vector<double>> runs = {
      {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
      {3.0, kNaN, -2.0, 1.0, 0.5, 0.0, -0.4, 7.0},
      {-1.5, -2.5, -100.0, -0.6, -7.0, -3.0, -0.5, -9.0},
      {1.5, 2.5, 100.0, 0.6, 7.0, 3.0, 0.5, 9.0},
      {40000, 33000, 32767.6, 50000, 60000, 32768, 40001, 32767.5},
      {-40000, -33000, -32768.6, -50000, -60000, -32769, -40001, -32768.5},
      {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
      {0.2, -0.3, 0.4, -0.49, 0.1, 0.0, -0.0, 0.3},
      {kInf, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, -kInf},
  };
  for (const OutForm form : {OutForm::Int16, OutForm::Int24, OutForm::Int32}) {
    const int bytes = out_form_bytes(form);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form) << " run " << r);
      const std::vector<double>& x = runs[r];
      ReferenceSamples per_sample{.gain = 1.0};
      std::vector<std::uint8_t> want(bytes * x.size()), got(bytes * x.size());
      for (std::size_t i = 0; i < x.size(); ++i) per_sample.put_sample(&want[bytes * i], x[i], bytes);
      OutLevels levels;
      encode_run(x.data(), x.size(), form, 1.0, nullptr, got.data(), levels);
      EXPECT_EQ(got, want);
      EXPECT_EQ(levels.clipped, per_sample.clipped);
      EXPECT_EQ(levels.peak_unclipped, per_sample.peak_unclipped);
      EXPECT_EQ(levels.peak, per_sample.peak);
    }
  }
}

TEST(Samples, EncodedPiecesGiveTheBytesAndLevelsOfTheWholeRun) {
  // A pass whose blocks run on several threads encodes each block's frames where it was made:
  // pieces encoded in any order, then end_encoding, must give encode_output's bytes, levels and
  // dither positions, over two runs one after another.
  std::vector<double> x;
  std::uint64_t s = 777;
  for (int i = 0; i < 5000; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x.push_back((static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5) * 80000.0);
  }
  for (const int bytes : {2, 3, 4}) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, dither " << dither);
      Job whole(1.5), pieces(1.5);
      whole.job.start_dither(dither);
      pieces.job.start_dither(dither);
      std::vector<std::uint8_t> want(bytes * x.size()), got(bytes * x.size());
      const std::size_t cut = 1999;  // the second run
      whole.job.encode_output(x.data(), cut, bytes, want.data());
      whole.job.encode_output(x.data() + cut, x.size() - cut, bytes, want.data() + bytes * cut);
      for (const auto& [from, to] : {std::pair{std::size_t{0}, cut}, std::pair{cut, x.size()}}) {
        const std::size_t n = to - from;
        const std::size_t edges[] = {0, n / 4, n / 4 + 1, n / 2, n};
        std::vector<OutLevels> levels(4);
        for (const int p : {2, 0, 3, 1})
          pieces.job.encode_piece(x.data() + from, edges[p], edges[p + 1], bytes, got.data() + bytes * from, levels[p]);
        pieces.job.end_encoding(n, levels.data(), levels.size());
      }
      EXPECT_EQ(got, want);
      EXPECT_EQ(pieces.job.report.clipped, whole.job.report.clipped);
      EXPECT_GT(whole.job.report.clipped, 0);
      EXPECT_EQ(pieces.job.report.peak, whole.job.report.peak);
      EXPECT_EQ(pieces.job.report.peak_unclipped, whole.job.report.peak_unclipped);
    }
  }
}
