// trans0: converts a file by any rate ratio with the sinc converter (SincResampler).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "dsp/SincResampler.h"
#include "job/CFILTER.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr int kBlockSamples = 32768;  // input samples per read, all channels
constexpr long long kMaxSize = INT32_MAX;
}  // namespace

double CFILTER::sinc_lookup(double x) const {
  if (!use_sin_table) return x == 0 ? 1.0 : std::sin(x) / x;
  return SincResampler::sinc_from_table(x, sin_table, sin_table_size);
}

bool CFILTER::trans0(int file_no) {
  int out_bytes = out_sample_bytes();
  int in_bytes = nbit / 8 == 3 || nbit / 8 == 4 ? nbit / 8 : 2;
  log(" +outbits are " + int_to_str(8 * out_bytes) + " inputs are " + int_to_str(8 * in_bytes));
  if (!check_output()) return false;
  if (!read_wav_header(input_path(), false)) {
    close_io();
    return false;
  }
  // The file as it is now decides how its samples are read.
  const SampleCoding coding = in_coding();
  in_bytes = coding_bytes(coding);

  // A zero rate would divide, and a rate ratio whose output block does not fit a 32-bit size
  // would overflow the block buffer.
  if (freq <= 0 || freq2 <= 0 || (nchannel != 1 && nchannel != 2)) {
    log("error: cannot convert " + int_to_str(freq) + " Hz " + int_to_str(nchannel) + " channels to " +
        int_to_str(freq2) + " Hz");
    close_io();
    return false;
  }
  const double out_block_f = std::trunc(static_cast<double>(freq2) * kBlockSamples / static_cast<double>(freq)) + 16;
  if (!(out_block_f * out_bytes <= static_cast<double>(kMaxSize))) {
    log("error: rate ratio " + int_to_str(freq) + " Hz to " + int_to_str(freq2) +
        " Hz needs an output block beyond 32-bit size");
    close_io();
    return false;
  }
  out_block = static_cast<std::int32_t>(out_block_f);

  nchannel2 = static_cast<std::int16_t>(settings.to_mono ? 1 : nchannel);
  const int nch2 = nchannel2;
  const long long frame_bytes = static_cast<long long>(nchannel) * in_bytes;
  {
    // Every output frame lies at or before the last input frame.
    const auto in_frames = static_cast<std::uint64_t>(input_bytes_left() / frame_bytes);
    const std::uint64_t out_frames =
        (in_frames * static_cast<std::uint64_t>(freq2) + static_cast<std::uint64_t>(freq) - 1) /
        static_cast<std::uint64_t>(freq);
    if (!open_output(out_frames * static_cast<std::uint64_t>(nch2 * out_bytes), nch2, freq2, out_bytes, "trans0"))
      return false;
  }

  auto refuse = [this](const std::string& why) {
    log("error: " + why);
    end_pass();
    return false;
  };

  // The converter: its low-pass, its sum and the weights the setup made for this ratio.
  use_lpf = !settings.lpf_off;
  cutoff_ratio = freq2 < freq ? static_cast<float>(static_cast<double>(freq2) / freq) : 1.0F;
  boxes().show_cutoff(float_to_str(cutoff_ratio));
  SincResampler::Setup setup;
  setup.in_rate = freq;
  setup.out_rate = freq2;
  setup.channels = nch2;
  setup.lowpass = !use_lpf           ? SincResampler::LowPass::None
                  : !settings.min_phase       ? SincResampler::LowPass::Linear
                  : !settings.min_phase_table ? SincResampler::LowPass::MinPhaseFft
                  : out_bytes == 3   ? SincResampler::LowPass::MinPhaseTable110
                                     : SincResampler::LowPass::MinPhaseTable100;
  setup.atten_db = atten_db;
  setup.trans_width = trans_width;
  setup.cutoff_scale = cutoff_ratio;
  const bool skip_sum = settings.skip_sinc_same_rate && freq2 == freq;
  setup.half_width = skip_sum ? 1 : sinc_range;
  if (sinc_tab_owned && (ratio == 2 || ratio == 4)) {
    setup.table_ratio = ratio;
    setup.table_n = sinc_range;
    setup.frac_tables[0] = sinc_tab_q1;
    setup.frac_tables[1] = sinc_tab_q2;
    setup.frac_tables[2] = sinc_tab_q3;
  }
  if (use_sin_table) {
    setup.sin_table = sin_table;
    setup.sin_table_size = sin_table_size;
  }
  if (settings.precise) {
    // One windowed-sinc kernel is the low-pass and the interpolator; its stop band is deep enough
    // for the output's steps.
    setup.precise = true;
    setup.lowpass = use_lpf ? SincResampler::LowPass::Linear : SincResampler::LowPass::None;
    setup.precise_atten_db = out_bytes == 2 ? 125.0 : 150.0;
    if (use_lpf && settings.min_phase) log("precision mode: the windowed sinc is linear phase (minimum phase not applied)");
  }
  setup.worker = 1;
  std::unique_ptr<SincResampler> sinc;
  try {
    sinc = std::make_unique<SincResampler>(
        setup, [this](int w, const std::string& line) { window().log(static_cast<unsigned>(w), line); });
  } catch (const std::invalid_argument& e) {
    return refuse(e.what());
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the conversion buffers");
  }
  nfir = static_cast<std::int32_t>(sinc->lowpass_taps().size());
  nfir_half = sinc->half_taps();
  fir_on = nfir > 0;
  nstep0 = sinc->half_width();
  if (skip_sum && !settings.precise) log("set as sinc calculation omitted, set nstep0 as 1. ");

  // More threads take longer reads, so that every thread has instants to sum; a read that makes
  // more than four output samples per input sample has enough of them already.
  const int read_scale = pass_pool() && out_block_f <= 4.0 * kBlockSamples + 16 ? (threads + 1) / 2 : 1;
  const long long read_samples = static_cast<long long>(kBlockSamples) * read_scale;
  const long long read_frames = read_samples / nchannel;
  try {
    sinc->set_pool(pass_pool());
    pcm_in.assign(static_cast<std::size_t>(read_samples) * in_bytes, 0);
    cbuf.assign(static_cast<std::size_t>(read_frames * nch2), 0.0);
    work_buf.assign(static_cast<std::size_t>(sinc->max_output(read_frames) * nch2), 0.0);
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the conversion buffers");
  }

  progress_begin();
  est_pending = true;
  long long bytes_read = 0;
  long long frames_out = 0;
  // Encodes `count` frames of work_buf and hands them to the output, whose header then holds
  // them.
  auto emit = [&](long long count) -> bool {
    if (count <= 0) return true;
    const auto samples = static_cast<std::size_t>(count * nch2);
    const std::size_t bytes = samples * static_cast<std::size_t>(out_bytes);
    std::uint8_t* out = output_buffer(bytes);
    encode_output(work_buf.data(), samples, out_bytes, out);
    frames_out += count;
    report.frames_out = frames_out;
    if (!write_output(out, bytes, static_cast<std::uint64_t>(frames_out) * nch2 * out_bytes)) {
      end_pass();
      return false;
    }
    return true;
  };

  bool last = false;
  do {
    if (stop_check()) return false;
    const std::size_t want = static_cast<std::size_t>(read_samples) * in_bytes;
    long long got = read_input(pcm_in.data(), want);
    if (got < 0) {
      end_pass();
      return false;
    }
    bytes_read += got;
    long long count = got;
    if (bytes_read > data_size) count = data_size - (bytes_read - got);
    // A read that comes back short is the end of the file, whatever the header promised.
    last = bytes_read >= data_size || got < static_cast<long long>(want);

    const long long frames = count / frame_bytes;
    decode_input(pcm_in.data(), static_cast<std::size_t>(frames), coding, nchannel, nch2, cbuf.data());
    if (!emit(sinc->process(cbuf.data(), frames, work_buf.data()))) return false;
    progress_step(bytes_read, file_no);
  } while (!last);

  // The end of the input: the frames the converter still holds.
  try {
    const auto need = static_cast<std::size_t>(sinc->max_finish() * nch2);
    if (need > work_buf.size()) work_buf.resize(need);
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the conversion buffers");
  }
  if (!emit(sinc->finish(work_buf.data()))) return false;
  const long long n_count0 = sinc->stream_frames();
  log("v1=" + int_to_str(frames_out) + " n_count0=" + int_to_str(n_count0));
  log_process_time();
  const long long samples = frames_out * nch2;
  rewrite_out_header(nch2, freq2, out_bytes, static_cast<std::uint64_t>(samples) * out_bytes);
  if (!finish_pass()) return false;
  log_closed(2 * samples);
  return true;
}

}  // namespace tavo
