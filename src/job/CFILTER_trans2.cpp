// trans2: converts a file with the FFT overlap-add engine: four times the rate (modes 0 to 3) or
// the same rate, low-passed (mode 4).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/TFFT4_class.h"
#include "job/CFILTER.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr int kReadSamples = 32768;  // samples of a full read, all channels
}  // namespace

bool CFILTER::trans2(int file_no) {
  const int out_bytes = out_sample_bytes();
  int in_bytes = nbit / 8 == 3 || nbit / 8 == 4 ? nbit / 8 : 2;
  log(" +bits are " + int_to_str(8 * out_bytes) + " inputs are " + int_to_str(8 * in_bytes));

  if (!check_output()) return false;
  if (!read_wav_header(input_path(), false)) {
    close_io();
    return false;
  }
  // The pass divides by the channel count and the rate: refuse what the job's format test would
  // (a single-file job trusts the earlier inspection of the same path).
  if (!format_supported()) {
    log("対応していません。");
    close_io();
    return false;
  }
  const SampleCoding coding = in_coding();  // the file as it is now
  in_bytes = coding_bytes(coding);
  nchannel2 = nchannel;  // the mono setting has no effect on this pass

  const int len0_half = fft4->get_len0_half();  // new input frames per block
  const int nstep = ola_delay;                  // the engine's nstep_default0
  const int preload = nstep - 1;                // frames the first block reads in front
  const int frame_bytes = nchannel * in_bytes;
  const int out_frame_bytes = nchannel2 * out_bytes;
  // The output is FFT_STE0 frames per input frame; more would not fit RIFF.
  const std::int64_t in_frames = input_bytes_left() / frame_bytes;
  const std::int64_t max_frames = static_cast<std::int64_t>(FFT_STE0) * in_frames;
  if (!open_output(static_cast<std::uint64_t>(max_frames) * out_frame_bytes, nchannel2, freq2, out_bytes, "trans2"))
    return false;

  // Configuration errors: nothing converted, and the unfinished output goes. Both files are
  // closed here so that a list job does not carry them into the next entry.
  if (len0_half < 2) {
    log(" --- error: len0_half < 2 ");
    close_io();
    return false;
  }
  if (len0_half < 2 * preload) {
    log(" --- error: len0_half < ((nstep_default0-1) * 2) " + int_to_str(len0_half) + " vs " + int_to_str(nstep));
    close_io();
    return false;
  }
  if (freq2 / freq != FFT_STE0 || freq2 % freq != 0) {
    log(" --- error: freq2/freq0 is not FFT_STE0 ");
    close_io();
    return false;
  }

  // At least one block per read, even for blocks longer than a full read; more threads take
  // longer reads, so that every thread has blocks to filter.
  const int read_scale = pass_pool() ? (threads + 1) / 2 : 1;
  const int blocks_per_read = std::max(1, kReadSamples * read_scale / len0_half / nchannel);
  const std::size_t read_samples = static_cast<std::size_t>(nchannel) * len0_half * blocks_per_read;
  const std::size_t buf_samples = static_cast<std::size_t>(nchannel) * len0_half + read_samples;

  // With one thread each block is encoded and written on its own, through one buffer, so that
  // its bytes are still in the cache when they are copied to the file (a whole read's output
  // went out to memory and back first).
  const bool block_by_block = pass_pool() == nullptr;
  pcm_in.assign(buf_samples * in_bytes, 0);
  // Converted input with room for the pre-load and the blocks that flush the filter's delay;
  // zero wherever no sample has been converted.
  cbuf.assign(buf_samples + static_cast<std::size_t>(std::max(preload, 0) + len0_half) * nchannel, 0.0);
  fft4->set_pool(pass_pool());

  progress_begin();
  long long bytes_read = 0;
  long long v1 = 0;        // output frames written
  long long n_count0 = 0;  // 2 x nchannel per input frame processed
  bool first_cycle = true;
  // Mode 1 lags by the filter's half order at the output rate: that much is dropped at the
  // start and made up by flushing at the end, so that output frame FFT_STE0 x m is input frame m.
  const long long lag = ola_mode == 1 ? fft4->get_com_order2() : 0;
  long long frames_in = 0;              // input frames read
  long long made = 0;                   // output frames the blocks gave, the dropped lag included
  std::vector<OutLevels> block_levels;  // of the frames each block of a read writes

  do {
    if (stop_check()) return false;
    const std::size_t want =
        (first_cycle ? read_samples + static_cast<std::size_t>(preload) * nchannel : read_samples) * in_bytes;
    long long n = read_input(pcm_in.data(), want);
    if (n < 0) {
      end_pass();
      return false;
    }
    bool final_cycle;
    if (n < 2) {
      // Nothing more to read. Once blocks have run, the input ended on a read boundary before
      // its data size: one more cycle on silence still gives out the filter's delay.
      if (first_cycle) break;
      n = 0;
      final_cycle = true;
    } else {
      bytes_read += n;
      if (bytes_read > data_size) n -= bytes_read - data_size;  // bytes after the data chunk
      final_cycle = !(n == static_cast<long long>(want) && bytes_read < data_size);
    }

    const auto frames = static_cast<std::size_t>(n / frame_bytes);  // a partial frame is dropped
    const std::size_t samples = frames * nchannel;
    decode_input(pcm_in.data(), frames, coding, nchannel, nchannel, cbuf.data());

    frames_in += static_cast<long long>(frames);
    const long long block_frames = static_cast<long long>(FFT_STE0) * len0_half;
    int blocks = blocks_per_read;
    long long surplus = 0;  // output frames of the last block beyond the end
    if (final_cycle) {
      // Zeros after the last frame flush the filter's delay (the pre-load's worth, and mode 1's
      // lag): the stream ends with FFT_STE0 output frames for every input frame.
      std::fill(cbuf.begin() + static_cast<std::ptrdiff_t>(samples), cbuf.end(), 0.0);
      const long long need = FFT_STE0 * frames_in + lag - made;
      blocks = static_cast<int>((need + block_frames - 1) / block_frames);
      surplus = blocks * block_frames - need;
    }

    long long cycle_frames = blocks * block_frames - surplus;
    made += cycle_frames;
    const long long drop = first_cycle ? std::min(lag, cycle_frames) : 0;

    // Each block's frames are encoded on its thread as soon as it is filtered, while they are
    // at hand. Only the frames that are written are encoded, so the clip count and the peak
    // describe the file: mode 1's dropped lag and the last block's padding are left out.
    const long long kept_end = cycle_frames;
    cycle_frames -= drop;
    const auto bytes = static_cast<std::size_t>(cycle_frames) * out_frame_bytes;
    block_levels.assign(static_cast<std::size_t>(std::max(blocks, 0)), OutLevels{});
    // Each block's kept frames are encoded on its thread as soon as it is filtered, from the
    // thread's own buffer while they are in its cache; with one thread they are written at once
    // too, through one buffer, and with a pool the read is written whole. Block b's kept frames
    // are [from, to), counted from the read's first kept frame.
    std::uint8_t* out =
        output_buffer(block_by_block ? static_cast<std::size_t>(block_frames) * out_frame_bytes : bytes);
    bool written = true;
    const TFFT4_class::BlockOut take = [&](int b, const double* frames) {
      const long long from = std::max(drop, b * block_frames) - drop;
      const long long to = std::min(kept_end, (b + 1) * block_frames) - drop;
      if (to <= from || !written) return;
      const auto n_frames = static_cast<std::size_t>(to - from);
      std::uint8_t* bytes_at = block_by_block ? out : out + static_cast<std::size_t>(from) * out_frame_bytes;
      encode_at(frames + static_cast<std::size_t>(from + drop - b * block_frames) * nchannel,
                static_cast<std::size_t>(from) * nchannel2, n_frames * nchannel2, out_bytes, bytes_at,
                block_levels[static_cast<std::size_t>(b)]);
      if (block_by_block) {
        report.frames_out = v1 + to;
        written = write_output(out, n_frames * out_frame_bytes, static_cast<std::uint64_t>(v1 + to) * out_frame_bytes);
      }
    };
    if (blocks > 0) fft4->f_fft_overlap_add(cbuf.data(), nchannel, first_cycle ? -1 : 1, blocks, take);
    if (!block_by_block) {
      report.frames_out = v1 + cycle_frames;
      written = write_output(out, bytes, static_cast<std::uint64_t>(v1 + cycle_frames) * out_frame_bytes);
    }
    if (!written) {
      end_pass();
      return false;
    }
    end_encoding(static_cast<std::size_t>(cycle_frames) * nchannel2, block_levels.data(), block_levels.size());
    v1 += cycle_frames;
    n_count0 += 2LL * nchannel * len0_half * blocks - 2LL * nchannel * (surplus / FFT_STE0);
    progress_step(bytes_read, file_no);
    first_cycle = false;
    if (final_cycle) break;
  } while (bytes_read < data_size);

  log("v1=" + int_to_str(v1) + " n_count0=" + int_to_str(n_count0));
  log_process_time();
  free_pass_buffers();
  const long long total = v1 * nchannel2;
  rewrite_out_header(nchannel2, freq2, out_bytes, static_cast<std::uint64_t>(total) * out_bytes);
  if (!finish_pass()) return false;
  log_closed(2 * total);
  return true;
}

}  // namespace tavo
