// The conversion pass: one file through one engine's stream, read -> decode -> process -> encode
// -> write, whichever engine it is. trans02 (FFT 2x), trans2 (overlap-add) and trans0 (sinc)
// name the pass with each engine's designed log lines.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "dsp/ChannelGroupStream.h"
#include "dsp/CopyStream.h"
#include "dsp/Fft2xStream.h"
#include "dsp/OverlapAddStream.h"
#include "dsp/SincStream.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "job/CFILTER.h"
#include "job/EngineDesign.h"
#include "platform/SerialWorker.h"
#include "platform/Text.h"

namespace tavo {

namespace {

// The data size a writer that streams its output leaves in the header: the length is not known.
constexpr long long kUnknownDataSize = 0xFFFFFFFFLL;

// What each engine's pass writes to the log of its own.
struct PassForm {
  const char* name;       ///< in "open hozon file (NAME)"
  const char* bits_line;  ///< the first line, before the output's bits
  bool closing_lines;     ///< "v1=", the process time, "close file_handle" and "data=" at the end
};

PassForm pass_form(Engine engine) {
  switch (engine) {
    case Engine::Fft2x: return {"trans02", " +outbits are ", false};
    case Engine::OverlapAdd: return {"trans2", " +bits are ", true};
    case Engine::Sinc: break;
  }
  return {"trans0", " +outbits are ", true};
}

}  // namespace

bool CFILTER::trans02(int file_no) { return convert_pass(Engine::Fft2x, file_no); }
bool CFILTER::trans2(int file_no) { return convert_pass(Engine::OverlapAdd, file_no); }
bool CFILTER::trans0(int file_no) { return convert_pass(Engine::Sinc, file_no); }

std::unique_ptr<FrameStream> CFILTER::open_stream(Engine kind, int out_bytes) {
  // A refusal after the output exists: logged, everything closed, nothing takes the name.
  auto refuse = [this](const std::string& why) -> std::unique_ptr<FrameStream> {
    log("error: " + why);
    end_pass();
    return nullptr;
  };
  // More than two channels: a stream per pair of them (and one for an odd last channel), each
  // on an engine of the same design, the first the one setup_pass made.
  const bool grouped = nchannel > 2 && !(kind == Engine::Sinc && (engine.copy || nchannel2 == 1));
  auto groups = [&](const ChannelGroupStream::MakeGroup& make) -> std::unique_ptr<FrameStream> {
    try {
      return std::make_unique<ChannelGroupStream>(nchannel, nchannel2 == 1, make);
    } catch (const std::invalid_argument& e) {
      return refuse(e.what());
    } catch (const std::bad_alloc&) {
      return refuse("not enough memory for the conversion buffers");
    }
  };
  if (kind == Engine::Fft2x) {
    if (!grouped) return std::make_unique<Fft2xStream>(*fft2, nchannel2 == 1);
    // A lone channel goes as a mono input does: twice, the two averaged.
    const int log2n = std::countr_zero(static_cast<unsigned>(fft2->get_len()));
    return groups([&](int first, int count) {
      std::shared_ptr<TFFT2_class> fft =
          first == 0 ? std::shared_ptr<TFFT2_class>(fft2.get(), [](TFFT2_class*) {})
                     : std::make_shared<TFFT2_class>(log2n, fft2->is_precise());
      auto stream = std::make_unique<Fft2xStream>(*fft, count == 1);
      return ChannelGroupStream::Group{std::move(fft), std::move(stream)};
    });
  }

  if (kind == Engine::OverlapAdd) {
    // Configuration errors: nothing converted, and the unfinished output goes. Both files are
    // closed here so that a list job does not carry them into the next entry.
    const int len0_half = fft4->get_len0_half();
    const int preload = ola_delay - 1;  // frames the first block reads in front
    std::string line;
    if (len0_half < 2) {
      line = " --- error: len0_half < 2 ";
    } else if (len0_half < 2 * preload) {
      line =
          " --- error: len0_half < ((nstep_default0-1) * 2) " + int_to_str(len0_half) + " vs " + int_to_str(ola_delay);
    } else if (freq2 / freq != FFT_STE0 || freq2 % freq != 0) {
      line = " --- error: freq2/freq0 is not FFT_STE0 ";
    }
    if (!line.empty()) {
      log(line);
      close_io();
      return nullptr;
    }
    // Mode 1 lags by the filter's half order at the output rate: that much is dropped at the
    // start and made up by flushing at the end, so that output frame FFT_STE0 x m is input frame m.
    const int lag = ola_mode == 1 ? fft4->get_com_order2() : 0;
    if (!grouped) return std::make_unique<OverlapAddStream>(*fft4, nchannel, lag);
    return groups([&](int first, int count) {
      std::shared_ptr<TFFT4_class> fft = first == 0 ? std::shared_ptr<TFFT4_class>(fft4.get(), [](TFFT4_class*) {})
                                                    : std::shared_ptr<TFFT4_class>(fft4_again());
      if (!fft->is_ready()) throw std::invalid_argument("the overlap-add filter cannot be designed again");
      auto stream = std::make_unique<OverlapAddStream>(*fft, count, lag);
      return ChannelGroupStream::Group{std::move(fft), std::move(stream)};
    });
  }

  if (engine.copy) {
    log("precision mode: equal rates, the samples are copied");
    return std::make_unique<CopyStream>(nchannel2, nchannel);
  }
  // The converter: its low-pass, its sum and the weights the setup made for this ratio.
  use_lpf = !settings.lpf_off;
  const float cutoff_ratio = freq2 < freq ? static_cast<float>(static_cast<double>(freq2) / freq) : 1.0F;
  boxes().show_cutoff(float_to_str(cutoff_ratio));
  SincTables tables;
  if (sinc_tab_owned && (ratio == 2 || ratio == 4)) {
    tables.ratio = ratio;
    tables.fractional[0] = sinc_tab_q1;
    tables.fractional[1] = sinc_tab_q2;
    tables.fractional[2] = sinc_tab_q3;
  }
  if (use_sin_table) tables.sines = sin_table;
  const SincResampler::Setup setup = sinc_setup(settings, freq, freq2, nchannel2, out_bytes, atten_db, tables);
  const bool skip_sum = settings.skip_sinc_same_rate && freq2 == freq;
  if (setup.precise_min_phase && settings.min_phase_table)
    log("precision mode: the minimum phase is designed for this conversion (stored tables not used)");
  // The converter of `channels` channels; the design's lines go to the log once.
  // (in one stage or two, as the design chooses; reads sized by the file's channels).
  auto converter = [&](int channels, int file_channels, bool logged) {
    SincResampler::Setup one = setup;
    one.channels = channels;
    RunLog sink;
    if (logged) sink = [this](int w, const std::string& line) { window().log(static_cast<unsigned>(w), line); };
    long long taps = 0;
    auto stream = make_sinc_stream(one, file_channels, sink, &taps);
    nfir = static_cast<std::int32_t>(taps);
    return stream;
  };
  std::unique_ptr<FrameStream> stream;
  try {
    if (grouped) {
      std::unique_ptr<FrameStream> all = groups([&](int first, int count) {
        return ChannelGroupStream::Group{nullptr, converter(count, count, first == 0)};
      });
      if (all && skip_sum && !settings.precise) log("set as sinc calculation omitted, set nstep0 as 1. ");
      return all;
    }
    stream = converter(nchannel2, nchannel, true);
  } catch (const std::invalid_argument& e) {
    return refuse(e.what());
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the conversion buffers");
  }
  if (skip_sum && !settings.precise) log("set as sinc calculation omitted, set nstep0 as 1. ");
  return stream;
}

bool CFILTER::open_pass(Engine kind, int out_bytes, PassShape& shape) {
  const PassForm form = pass_form(kind);
  int in_bytes = nbit == 8 || nbit == 64 || nbit / 8 == 3 || nbit / 8 == 4 ? nbit / 8 : 2;
  log(form.bits_line + int_to_str(8 * out_bytes) + " inputs are " + int_to_str(8 * in_bytes));

  if (!check_output()) return false;
  if (!read_wav_header(input_path(), false)) {
    close_io();
    return false;
  }
  // The file as it is now decides how its samples are read. The passes divide by the channel
  // count and the rate: refuse what the job's format test would (a single-file job trusts the
  // earlier inspection of the same path), and for the FFT 2x pass a rate it cannot double.
  if (kind != Engine::Sinc && (!format_supported() || (kind == Engine::Fft2x && freq > 0x3FFFFFFF))) {
    log("対応していません。");
    close_io();
    return false;
  }
  shape.coding = in_coding();
  in_bytes = coding_bytes(shape.coding);
  int out_rate = freq2;
  if (kind == Engine::Sinc) {
    // A zero rate would divide, and a ratio beyond the converter's reach would be refused by it
    // only after the output is made.
    if (freq <= 0 || freq2 <= 0 || nchannel < 1 || nchannel > (settings.more_formats ? kMaxChannels : 2)) {
      log("error: cannot convert " + int_to_str(freq) + " Hz " + int_to_str(nchannel) + " channels to " +
          int_to_str(freq2) + " Hz");
      close_io();
      return false;
    }
    if (const std::string why = SincResampler::rates_refusal(freq, freq2); !why.empty()) {
      log("error: " + why);
      close_io();
      return false;
    }
    nchannel2 = static_cast<std::int16_t>(settings.to_mono ? 1 : nchannel);
    if (freq2 > max_out_rate(nchannel2)) {
      log("error: the target rate " + int_to_str(freq2) + " Hz does not fit the header of an output of " +
          int_to_str(nchannel2) + " channels");
      close_io();
      return false;
    }
  } else if (kind == Engine::Fft2x) {
    // A mono input goes as two equal channels, and comes out so unless it stays mono.
    nchannel2 = static_cast<std::int16_t>(settings.to_mono || (settings.keep_channels && nchannel == 1)
                                              ? 1
                                              : std::max<int>(nchannel, 2));
    out_rate = 2 * freq;
    log("output sampling frequecny is set to 2 times of input: " + int_to_str(out_rate));
  } else {
    nchannel2 = nchannel;  // the mono setting has no effect on the overlap-add pass
  }
  shape.frame_bytes = static_cast<long long>(nchannel) * in_bytes;
  shape.present_bytes = input_bytes_left();

  // The most the output can get: twice or FFT_STE0 times the input's frames, or every output
  // instant at or before the last input frame; more would not fit RIFF.
  const auto in_frames = static_cast<std::uint64_t>(shape.present_bytes / shape.frame_bytes);
  const std::uint64_t out_frames =
      kind == Engine::Fft2x ? 2 * in_frames
      : kind == Engine::OverlapAdd
          ? static_cast<std::uint64_t>(FFT_STE0) * in_frames
          : (in_frames * static_cast<std::uint64_t>(freq2) + static_cast<std::uint64_t>(freq) - 1) /
                static_cast<std::uint64_t>(freq);
  return open_output(out_frames * static_cast<std::uint64_t>(nchannel2) * static_cast<std::uint64_t>(out_bytes),
                     nchannel2, out_rate, out_bytes, form.name);
}

namespace {

// A stream's output to the file: each call's frames encoded (where the stream hands frames over,
// on the thread that made them, while they are in its cache, into their place in the call's
// buffer), written whole, the header then holding them.
class StreamOutput {
 public:
  StreamOutput(CFILTER& job, FrameStream& stream, Engine kind, int out_bytes)
      : job_(job),
        stream_(stream),
        kind_(kind),
        och_(stream.out_channels()),
        out_bytes_(out_bytes),
        frame_bytes_(static_cast<long long>(och_) * out_bytes) {}

  /// One call of the stream: process `frames` frames, or finish when `frames` < 0. False when
  /// the engine refused (logged) or a write failed.
  bool call(long long frames) {
    const long long most = frames < 0 ? stream_.max_finish() : stream_.max_output(frames);
    std::vector<double>& work = job_.work_buf;
    if (work.size() < static_cast<std::size_t>(most * och_)) work.resize(static_cast<std::size_t>(most * och_));
    levels_ = OutLevels{};
    if (stream_.hands_over()) bytes_ = job_.output_buffer(static_cast<std::size_t>(most * frame_bytes_));
    const FrameStream::Take take = [this](long long at, const double* f, long long count) { encode(at, f, count); };
    const long long n = frames < 0 ? stream_.finish(work.data(), take) : stream_.process(frames, work.data(), take);
    if (n < 0) {
      job_.log(kind_ == Engine::Fft2x ? "error: call FFT2_clss f_fft_overlap_2times"
                                      : "error: the engine refused a call");
      return false;
    }
    if (n == 0) return true;
    const auto samples = static_cast<std::size_t>(n * och_);
    if (stream_.hands_over()) {
      job_.end_encoding(samples, &levels_, 1);
    } else {
      bytes_ = job_.output_buffer(samples * static_cast<std::size_t>(out_bytes_));
      job_.encode_output(work.data(), samples, out_bytes_, bytes_);
    }
    frames_out_ += n;
    job_.report.frames_out = frames_out_;
    return job_.write_output(bytes_, samples * static_cast<std::size_t>(out_bytes_),
                             static_cast<std::uint64_t>(frames_out_ * frame_bytes_));
  }

  /// Output frames written.
  long long frames_out() const { return frames_out_; }

 private:
  void encode(long long at, const double* frames, long long count) {
    OutLevels lv;
    job_.encode_at(frames, static_cast<std::size_t>(at * och_), static_cast<std::size_t>(count * och_), out_bytes_,
                   bytes_ + static_cast<std::size_t>(at * frame_bytes_), lv);
    const std::lock_guard<std::mutex> lock(levels_lock_);
    levels_.add(lv);
  }

  CFILTER& job_;
  FrameStream& stream_;
  Engine kind_;
  int och_;
  int out_bytes_;
  long long frame_bytes_;          ///< bytes per output frame
  long long frames_out_ = 0;       ///< output frames written
  std::uint8_t* bytes_ = nullptr;  ///< the current call's encoded frames
  std::mutex levels_lock_;
  OutLevels levels_;  ///< of the current call's frames handed over
};

// The input's reads in turn into two buffers: with a thread of their own, each one starts as
// soon as the one before is taken, so that the next bytes come in while these are converted.
class InputReads {
 public:
  /// `first` is the job's pcm_in; the second buffer, of the same size, is the reads' own.
  InputReads(CFILTER& job, std::vector<std::uint8_t>& first, bool behind) : job_(job), first_(first) {
    if (behind) {
      second_.assign(first.size(), 0);
      thread_ = std::make_unique<SerialWorker>();
    }
  }
  /// No read is in hand when the reads end: the job's buffers may go after.
  ~InputReads() { wait(); }
  InputReads(const InputReads&) = delete;
  InputReads& operator=(const InputReads&) = delete;

  /// Starts the next read of `bytes`; not while one is in hand.
  void start(long long bytes) {
    std::uint8_t* into = thread_ && (count_ & 1) ? second_.data() : first_.data();
    ++count_;
    want_ = bytes;
    at_ = into;
    if (!thread_) return;  // read when it is taken
    thread_->submit([this, into, bytes] {
      got_ = job_.read_input(into, static_cast<std::size_t>(bytes), why_);
      return true;
    });
    in_hand_ = true;
  }
  /// The bytes the read asked for.
  long long want() const { return want_; }
  /// Waits for the read started last: its byte count (at `bytes`), or -1 with the reason in `why`.
  long long take(const std::uint8_t*& bytes, std::string& why) {
    if (thread_) {
      wait();
    } else {
      got_ = job_.read_input(at_, static_cast<std::size_t>(want_), why_);
    }
    bytes = at_;
    why = why_;
    return got_;
  }
  /// Waits until no read is in hand.
  void wait() {
    if (in_hand_) thread_->wait();
    in_hand_ = false;
  }

 private:
  CFILTER& job_;
  std::vector<std::uint8_t>& first_;
  std::vector<std::uint8_t> second_;
  std::unique_ptr<SerialWorker> thread_;  ///< none: every read on the pass's thread
  long long count_ = 0;                   ///< reads started
  long long want_ = 0;
  std::uint8_t* at_ = nullptr;
  bool in_hand_ = false;
  long long got_ = 0;  ///< written by the reading thread, read after wait()
  std::string why_;
};

}  // namespace

bool CFILTER::convert_pass(Engine kind, int file_no) {
  const int out_bytes = out_sample_bytes();
  PassShape shape;
  if (!open_pass(kind, out_bytes, shape)) return false;
  const std::unique_ptr<FrameStream> stream = open_stream(kind, out_bytes);
  if (!stream) return false;

  // More threads take longer reads, so that every thread has work and the rounds that share it
  // out, each with its wake-ups and its wait for the last piece, are few.
  const int scale = pass_pool() ? threads : 1;
  std::unique_ptr<InputReads> reads;
  try {
    stream->set_pool(pass_pool());
    const long long most = std::max(stream->read_frames(scale, true), stream->read_frames(scale, false));
    pcm_in.assign(static_cast<std::size_t>(most * shape.frame_bytes), 0);
    stream->input(most);
    work_buf.assign(static_cast<std::size_t>(stream->max_output(most) * stream->out_channels()), 0.0);
    reads = std::make_unique<InputReads>(*this, pcm_in, pass_pool() != nullptr);
  } catch (const std::bad_alloc&) {
    log("error: not enough memory for the conversion buffers");
    end_pass();
    return false;
  }

  progress_begin();
  StreamOutput out(*this, *stream, kind, out_bytes);
  long long bytes_read = 0;
  bool last = false;
  reads->start(stream->read_frames(scale, true) * shape.frame_bytes);
  do {
    const std::uint8_t* pcm = nullptr;
    std::string why;
    const long long want = reads->want();
    const long long got = reads->take(pcm, why);
    if (stop_check()) return false;
    if (got < 0) {
      log("error: cannot read the input file " + input_path() + ": " + why);
      end_pass();
      return false;
    }
    bytes_read += got;
    // Bytes after the data chunk are not samples; a read that comes back short is the end of
    // the file, whatever the header promised. A partial frame is dropped.
    const long long count = bytes_read > data_size ? data_size - (bytes_read - got) : got;
    last = bytes_read >= data_size || got < want;
    if (got < want && bytes_read < shape.present_bytes && input_header().is_other()) {
      // Another container's frames end before those it declares (a file cut short).
      log("error: the input file " + input_path() + " ends after " + int_to_str(bytes_read / shape.frame_bytes) +
          " of the " + int_to_str(shape.present_bytes / shape.frame_bytes) + " frames its header declares");
      end_pass();
      return false;
    }
    if (got < want && bytes_read < shape.present_bytes) {
      // The file was cut while it was read: what it held at the start is gone.
      log("error: the input file " + input_path() + " shrank while it was converted: " + int_to_str(bytes_read) +
          " of its " + int_to_str(shape.present_bytes) + " sample bytes are left");
      end_pass();
      return false;
    }
    // The next bytes come in meanwhile.
    if (!last) reads->start(stream->read_frames(scale, false) * shape.frame_bytes);
    const long long frames = count / shape.frame_bytes;
    decode_input(pcm, static_cast<std::size_t>(frames), shape.coding, nchannel, stream->in_channels(),
                 stream->input(frames));
    if (!out.call(frames)) {
      reads->wait();
      end_pass();
      return false;
    }
    progress_step(bytes_read, file_no);
  } while (!last);
  // The end of the input: the frames the engine still holds, over several calls where they are
  // many (the sinc converter's large ratios).
  for (bool more = true; more;) {
    if (!out.call(-1)) {
      end_pass();
      return false;
    }
    more = stream->finishing();
    if (more && stop_check()) return false;
  }

  if (shape.present_bytes < data_size && data_size != kUnknownDataSize) {
    // A header that declares more samples than the file holds (a copy cut short): converted,
    // and said.
    report.frames_declared = data_size / shape.frame_bytes;
    report.frames_present = shape.present_bytes / shape.frame_bytes;
    log("warning: " + input_path() + " holds " + int_to_str(report.frames_present) + " of the " +
        int_to_str(report.frames_declared) + " frames its header declares");
  }
  if (!pass_form(kind).closing_lines) return finish_pass();
  const long long n_count0 =
      kind == Engine::OverlapAdd ? 2LL * nchannel * stream->frames_taken() : stream->frames_taken();
  log("v1=" + int_to_str(out.frames_out()) + " n_count0=" + int_to_str(n_count0));
  log_process_time();
  free_pass_buffers();
  const long long samples = out.frames_out() * nchannel2;
  rewrite_out_header(nchannel2, freq2, out_bytes, static_cast<std::uint64_t>(samples) * out_bytes);
  if (!finish_pass()) return false;
  log_closed(2 * samples);
  return true;
}

}  // namespace tavo
