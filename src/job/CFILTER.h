// CFILTER: one conversion job on a worker thread of its own (inspect a file, convert one file,
// convert the file list) and its per-run state: the settings it read, the input's header values,
// the engines and tables of the current file, the pass's buffers. It keeps the window's job
// interface and the designed log lines; the WAV reader (WavReader), the output file
// (OutputFile), the engines' streams (FrameStream) and the choice of the engine
// (choose_engine) live below it and know nothing of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/Dither.h"
#include "job/Encode.h"
#include "job/JobReport.h"
#include "job/JobWindow.h"
#include "job/OutHeader.h"
#include "job/OutputFile.h"
#include "job/RunSettings.h"
#include "job/SampleCoding.h"
#include "job/WavReader.h"
#include "job/WindowPort.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/TThread.h"
#include "platform/UiDispatcher.h"

namespace tavo {

class FrameStream;
class TFFT2_class;
class TFFT4_class;
class WorkerPool;

/// Threading: Execute and every helper run on the job's worker thread (tests may call the helpers
/// on the UI thread); every window access goes through the WindowPort, which marshals it to the UI
/// thread. close_files runs on the UI thread after Execute has returned.
///
/// One pass for every engine (convert_pass):
///   check_output()                       the output may be written (same file, kind, skip, ask)
///   read_wav_header(input_path(), false) the input again, open at its first sample
///   open_output(...)                     a temporary beside the output, its first header
///   open_stream(engine)                  the engine's stream
///   per read: stop_check(), read_input (with threads, the next read runs behind the rest),
///             decode_input, the stream's process, encode, write_output (the header patched
///             after every write), progress_step()
///   the stream's finish, the closing header (rewrite_out_header), then finish_pass(): the
///   temporary is renamed onto the output name and everything is freed and closed.
/// Any other way out of a pass goes through end_pass() or close_io(), which remove the
/// temporary: the output name then holds what it held before the pass, whatever happened. A
/// failed read is such a way out, with the system's reason in the log and the report.
/// One file of a list job: the name its log line shows, where it is read and where written.
struct ListEntry {
  std::string name;
  std::string input;
  std::string output;
};

class CFILTER : public TThread {
 public:
  CFILTER(UiDispatcher& ui, WindowPort& window);
  ~CFILTER() override;

  // ---- fields (in the job's traditional order) ----
  char riff_id[8] = {};         ///< first 4 bytes of the file, zero at [4]
  std::uint32_t riff_size = 0;  ///< RIFF size field as read, bytes
  char chunk_id[16] = {};       ///< slots at 0 (form type), 5 (first chunk id), 10 (chunk after fmt)
  std::int32_t fmt_size = 0;    ///< size of the fmt chunk, bytes
  /// Sample data bytes (size field of the last chunk header read). Taken as the unsigned 32-bit
  /// field, so data chunks of 2 GiB up to 4 GiB-1 work; kept wider than 32 bits so the passes
  /// can mix it with signed byte counts.
  std::int64_t data_size = 0;
  std::int32_t freq = 0;      ///< input sampling rate, Hz
  std::int16_t nblock = 0;    ///< block align of the input, bytes per frame
  std::int16_t nbit = 0;      ///< bits per input sample
  std::int16_t nchannel = 0;  ///< input channels
  std::uint32_t navg = 0;     ///< average bytes per second of the input

  /// Body of the fmt chunk as read (only the first fmt_size bytes come from the file).
  WaveFormat wfx;

  std::int32_t freq2 = 0;                                 ///< target sampling rate, Hz
  std::int16_t nchannel2 = 0;                             ///< output channels
  FileHandle fd_in = kNoFile;                             ///< input file; kNoFile when not open
  FileHandle fd_out() const { return output_.handle(); }  ///< output file; kNoFile when not open

  std::vector<std::uint8_t> pcm_in;  ///< raw input sample bytes of one block
  std::vector<double> work_buf;      ///< pass work area; its bytes also hold the encoded output

  /// What the job is asked to do, read from the window once at its start (read_settings).
  RunSettings settings;
  /// The engine setup_pass chose for the current file.
  EngineChoice engine;
  std::int32_t sinc_range = 0;                                ///< sinc sum index range, input frames
  float atten_db = 0.0F;                                      ///< stop-band attenuation of the designs, dB
  float trans_width = 0.0F;                                   ///< 1 - pass-band ratio
  std::int32_t nfir = 0;                                      ///< low-pass length of the sinc pass, taps
  bool use_sin_table = false;                                 ///< sin_table exists (settings.sin_table)
  std::int32_t sin_table_size = 0;                            ///< entries per half period
  std::vector<double> sin_table;                              ///< sin(i*pi/size), i = 0..size
  double sin_step = 0.0;                                      ///< pi / sin_table_size, radians
  bool est_pending = false;                                   ///< the " est=" line is still to be written
  double gain = 0.0;                                          ///< linear output gain, 10^(dB/20)
  std::int32_t ratio = 0;                                     ///< 2 or 4 when freq2 is that multiple of freq, else 0
  bool sinc_tab_owned = false;                                ///< the three fractional-sinc tables exist
  std::vector<double> sinc_tab_q1, sinc_tab_q2, sinc_tab_q3;  ///< sinc at offsets 1/4, 1/2, 3/4
  bool use_fft4 = false;                                      ///< fft4 exists and is the engine of the run
  std::int32_t ola_mode = 0;                                  ///< overlap-add mode, -1 for none
  std::int32_t ola_delay = 0;  ///< the overlap-add engine's delay (its nstep_default0), frames
  std::int32_t FFT_STE0 = 0;   ///< rate ratio the overlap-add pass expects (4 or 1)
  std::unique_ptr<TFFT4_class> fft4;
  /// Another engine of fft4's design, for each further pair of a file's channels (its design
  /// lines are not logged again); set with fft4.
  std::function<std::unique_ptr<TFFT4_class>()> fft4_again;
  bool use_fft2 = false;  ///< fft2 exists (the engine unless use_fft4)
  std::unique_ptr<TFFT2_class> fft2;
  unsigned job_kind = 0;  ///< 1 inspect, 2 convert one file, 3 convert the file list
  /// A list job of these files instead of the window's folder list (the command line's several
  /// inputs): each has its own paths, and the one worker converts them all.
  std::vector<ListEntry> entries;
  unsigned worker = 0;    ///< 2 for the second worker; any other value is worker 1
  bool use_lpf = true;    ///< the sinc pass designs and applies its low-pass
  /// Threads the pass shares its work among (settings.threads; 0 there is the machine's, at most 8).
  int threads = 1;

  /// Two list workers share the inspected rate and bits boxes, so a worker cannot trust them for
  /// its own file. A list job sets this true when read_wav_header succeeded for the current entry
  /// (false again at the start of each entry); setup_pass then takes freq/nbit from this object's
  /// own header fields. Otherwise (single-file job, false) setup_pass takes them from those boxes.
  bool own_header = false;

  long long start_time = 0;  ///< conversion loop start, whole seconds
  int shown_percent = -1;    ///< percentage last shown in the bar and title (-1: none yet)
  long long end_time = 0;    ///< conversion loop end, whole seconds
  /// Clock of the estimate and the closing lines; replaceable so tests need no real waiting.
  long long (*clock_seconds)() = &now_seconds;

  /// Told (on the UI thread) after the inspection and after each file's pass or refusal.
  JobReportSink on_report;
  /// The figures of the current pass: each pass sets out_rate, out_channels, out_bits and
  /// frames_out; the output encoding counts clipped samples and the peak. Reset before
  /// each file.
  JobReport report;

  // ---- header reader ----
  /// Opens `path`, reads its header (WavReader) and logs it, shows it in the window and fills the
  /// fields. With close_after the input is closed again; without it fd_in stays open at the
  /// first sample byte (also after a refusal, until the next read or close_io).
  bool read_wav_header(const std::string& path, bool close_after);
  /// The header just read, as the reader described it.
  const WavDescription& input_header() const { return header_; }
  /// The job's format test of the header just read (WavDescription::supported with
  /// settings.more_formats).
  bool format_supported() const;
  /// The coding of the input's samples, by the header just read (Int16 when it is none of them).
  SampleCoding in_coding() const;
  /// Why the format test refuses the header just read, in English: "8-bit samples; Tavo reads
  /// 16- and 24-bit PCM". Empty when it passes.
  std::string unsupported_reason() const;
  /// Largest output rate, Hz, whose header fields fit their 32 bits (tavo::kMaxOutRate).
  static constexpr std::int64_t kMaxOutRate = tavo::kMaxOutRate;

  /// Dither from here on (on) or not, from the dither's first position: open_output starts it
  /// for each output, on with settings.dither for 16- and 24-bit samples.
  void start_dither(bool on) noexcept {
    dithering_ = on;
    dither_ = TpdfDither{};
  }

  // ---- output side ----
  /// Bytes per output sample for the input just read (settings.out_sample_bytes).
  int out_sample_bytes() const { return settings.out_sample_bytes(nbit); }
  /// Reads the settings from the window; the job does so once, before its first file.
  void read_settings() { settings = boxes().read_settings(); }
  /// The window's boxes of this job's worker.
  JobWindow boxes() { return JobWindow(window_, worker); }
  /// The worker's input and output paths.
  std::string input_path() { return boxes().input_path(); }
  std::string output_path() { return boxes().output_path(); }
  /// Before the input is opened again. Refuses (message box "エラー") an output that is the input
  /// itself or names something other than a regular file; an existing output is skipped
  /// (settings.skip_existing, logged), or kept for replacement after the "確認" question. Nothing
  /// is deleted here. False (also once the job is asked to stop): the pass ends with false.
  bool check_output();
  /// Reads up to `bytes` sample bytes of the input: the count (short only where the file ends),
  /// or -1 with the system's reason in `why`. Logs nothing, so that it may run on another thread
  /// while the pass waits for it (a read ahead of the conversion).
  long long read_input(void* buffer, std::size_t bytes, std::string& why);
  /// Sample bytes fd_in can still deliver from its position: data_size, or less when the file
  /// ends before the data chunk does. The position is kept. For an input of another container:
  /// data_size less what was read, in the bytes of its frames as read.
  std::int64_t input_bytes_left() const;
  /// Creates the output's temporary file (beside it, a unique name), its writes behind the pass
  /// on a writer thread when the pass has threads. On failure logs the system's reason, closes
  /// the input; false.
  bool create_output();
  /// The output is complete: brings it to the disk, closes it and renames it onto the output
  /// name (a link there is followed). On failure logs why and removes the temporary; false.
  bool commit_output();
  /// Closes and removes an unfinished output; the output name keeps what it had.
  void discard_output();
  /// The successful end of a pass: append_metadata, commit_output, then end_pass. False when the
  /// output could not be finished.
  bool finish_pass();
  /// With settings.metadata: the input's other chunks (LIST, bext, cue, ...) appended after the
  /// data chunk, their positions at the output rate, and the header's sizes brought up to date.
  bool append_metadata();
  /// The temporary the current output is written into; empty when there is none.
  const std::string& output_temp_path() const { return output_.temp_path(); }
  /// True when a data chunk of `data_bytes` still fits a RIFF file (38 + data < 4 GiB); otherwise
  /// shows a message box "エラー" and returns false. Call before writing anything.
  bool output_size_ok(std::uint64_t data_bytes);
  /// The pass's output, in order: the 4 GiB check of `max_data_bytes` (closing the input when it
  /// fails), create_output, the "open hozon file (<pass>)" line, the report's output figures and
  /// the first header. False: the pass ends with false, everything closed.
  bool open_output(std::uint64_t max_data_bytes, int channels, int rate, int out_bytes, const char* pass);
  /// The output header (the 46-byte PCM one unless open_output chose the float form or room for
  /// ds64), written at the current position.
  bool write_out_header(int channels, int rate, int bytes_per_sample, std::uint64_t data_bytes);
  /// After every block: the header's sizes brought up to date (the RIFF size and the data size;
  /// in a float file the fact chunk's frames; past riff_limit_bytes the RF64 form), then back to
  /// where writing was. A failure is kept and refuses the commit.
  void patch_out_header(std::uint64_t data_bytes);
  /// Largest RIFF size field an output may have before it must be RF64 (or refused): 2^32 - 1;
  /// tests make it small to see the switch without gigabytes. Handed to each output when
  /// open_output chooses its form.
  std::uint64_t riff_limit_bytes = kRiffSizeLimit;
  /// Final rewrite of the whole header at offset 0, then back to where writing was.
  bool rewrite_out_header(int channels, int rate, int bytes_per_sample, std::uint64_t data_bytes);
  /// The form of the current output's samples of out_bytes bytes.
  OutForm out_form(int out_bytes) const { return out_form_of(out_bytes, output_.is_float()); }
  /// A buffer of at least `bytes` for encoded output: with more than one thread one of two,
  /// in turn (each write moves on), so that one is filled while the other is written.
  std::uint8_t* output_buffer(std::size_t bytes);
  /// `frames` input frames of `in_channels` samples coded as `coding` -> frames of `out_channels`
  /// doubles at internal scale (any channels to one averaged, one to two repeated), the work
  /// shared among the pass's threads.
  void decode_input(const std::uint8_t* pcm, std::size_t frames, SampleCoding coding, int in_channels, int out_channels,
                    double* out);
  /// n output samples x[i] of out_bytes bytes encoded into `out` (the current output's form,
  /// gain and dither; the report's levels) by encode_run, the work shared among the pass's
  /// threads. `out` must not overlap x.
  void encode_output(const double* x, std::size_t n, int out_bytes, std::uint8_t* out);
  /// encode_output in pieces, for a step whose pieces already run on the pass's threads (an
  /// engine's blocks): samples [from, to) of the run x[0, n) encoded to out + from x out_bytes,
  /// their levels to `levels`. Pieces of one run may be encoded at once; end_encoding(n, ...)
  /// then takes every piece's levels into the report and moves the dither past the run. The
  /// bytes are encode_output's, however the run is cut.
  void encode_piece(const double* x, std::size_t from, std::size_t to, int out_bytes, std::uint8_t* out,
                    OutLevels& levels) const;
  /// encode_piece with the samples and bytes given where they are: the n samples at x, the
  /// run's samples at .. at + n, encoded to `out`.
  void encode_at(const double* x, std::size_t at, std::size_t n, int out_bytes, std::uint8_t* out,
                 OutLevels& levels) const;
  void end_encoding(std::size_t n, const OutLevels* levels, std::size_t count);
  /// Appends n bytes of buf (from output_buffer) to the output, then brings its header up to a
  /// data size of data_bytes. With more than one thread this happens on the writer thread
  /// while the pass goes on. False, logged ("error: cannot write the output file X: reason"),
  /// when this or an earlier write failed: the pass then ends with end_pass().
  bool write_output(const std::uint8_t* buf, std::size_t n, std::uint64_t data_bytes);
  /// Waits until every output write has ended; false (logged) when one failed.
  bool drain_output();
  /// f(from, to) over pieces that cover [0, n) in order, each at least min_piece long: shared
  /// among the pass's threads, or one call f(0, n) on this one. Pieces must write only their
  /// own part of the results.
  void for_ranges(std::size_t n, std::size_t min_piece, const std::function<void(std::size_t, std::size_t)>& f);
  /// The pass's threads (nullptr with one): made by setup_pass for `threads`.
  WorkerPool* pass_pool() { return pool_.get(); }
  /// Sets `threads` (below 1: the machine's, at most 8) and makes or drops the pass's threads
  /// to match; setup_pass calls it with settings.threads.
  void use_threads(int n);

  /// The 46 header bytes themselves.
  static void make_out_header(std::uint8_t out[46], int channels, int rate, int bytes_per_sample,
                              std::uint64_t data_bytes);

  // ---- progress and log ----
  void log(const std::string& line);
  /// Start of a conversion loop: progress bar 0, start time, estimate armed.
  void progress_begin();
  /// Top of every chunk: on a stop request frees the pass buffers, closes both files, runs
  /// release_buffers and returns true (the pass then returns false, writing no line).
  bool stop_check();
  /// After every chunk: percentage, progress bar, the one-time " est=" line, the title. Returns the
  /// percentage.
  int progress_step(long long bytes_read, int file_no);
  /// Closing timing line: end time, " process time is N[sec]".
  void log_process_time();
  /// Closing lines after both files are closed: "close file_handle", "data=" + count.
  void log_closed(long long count);
  /// Title of the two-worker form: worker 1's part before the first ".", worker 2's after it.
  static std::string shared_title(const std::string& title, unsigned worker, int file_no, int percent);

  // ---- lifetime of a pass ----
  /// Frees pcm_in and work_buf.
  void free_pass_buffers();
  /// Closes fd_in if open, discards an unfinished output, and clears both handles.
  void close_io();
  /// Every exit of a pass after the output exists: buffers, files, release_buffers.
  void end_pass();
  /// Frees what setup made (sine table, sinc tables, engines), each only when its flag is set.
  void release_buffers();
  /// OnTerminate handler (UI thread): closes files left open.
  void close_files(TThread* sender);

  // ---- setup and passes (separate file) ----
  /// The run's settings, gain, engine and the tables its pass reads. False (logged "error: ...")
  /// when the settings give nothing the pass could convert with: an engine or low-pass that
  /// cannot be designed, a gain that is not finite, an output rate the header cannot hold. It
  /// is then refused before any file is touched; what was made is left for release_buffers.
  bool setup_pass();
  /// The passes of the three engines: convert_pass with each one's stream and log lines.
  bool trans02(int file_no);
  bool trans2(int file_no);
  bool trans0(int file_no);
  /// One file through the stream of `engine`: the output check, the input's header again, the
  /// output opened, then read -> decode -> process -> encode -> write until the input ends, the
  /// stream finished and the output committed. A failed read fails the file with the system's
  /// reason; nothing takes the output name unless the pass reaches its end.
  bool convert_pass(Engine engine, int file_no);
  /// What open_pass learnt of the input for the pass.
  struct PassShape {
    SampleCoding coding = SampleCoding::Int16;
    long long frame_bytes = 0;    ///< bytes per input frame
    long long present_bytes = 0;  ///< sample bytes the file holds of those its header declares
  };
  /// The pass up to its output: the first log line, the output check, the input's header again
  /// and the engine's checks of it, the output channels, then open_output for the most the
  /// output can get. False: refused, logged, everything closed.
  bool open_pass(Engine engine, int out_bytes, PassShape& shape);

  WindowPort& window() { return window_; }

 protected:
  void Execute() override;
  /// Runs the pass of the engine setup_pass chose.
  /// Virtual so tests can watch which file numbers a job hands to its passes.
  virtual bool run_pass(int file_no);

 private:
  /// The stream of `engine` for the current file, after the output is open: the FFT 2x and
  /// overlap-add engines setup_pass made, or a sinc converter designed for the file. Null after a
  /// refusal (logged, the files closed).
  std::unique_ptr<FrameStream> open_stream(Engine engine, int out_bytes);
  /// "error: cannot write the output file PATH: why".
  void log_write_error(const std::string& why);
  /// A write of the output failed: logged unless one had failed before.
  void note_write_failure(bool failed_before);
  /// The message box "エラー" of an output that would pass the 4 GiB of a RIFF file.
  void refuse_output_size();
  /// Hands a copy of `r` to on_report on the UI thread.
  void send_report(const JobReport& r);
  /// The step, worker, entry and paths of a report of the current file.
  void stamp(JobReport& r, JobReport::Step step, int file_no);
  /// The Convert report of one file, from `report` as the pass left it.
  void report_pass(int file_no, bool ok);
  /// setup_pass, the engine's pass and release_buffers for one file; a refusal of setup_pass or
  /// an exception on the way (a setting that is not a number) is logged and ends the file as a
  /// failed pass.
  bool convert_file(int file_no);
  void run_inspect();
  void run_single();
  void run_list();
  /// The list this job converts: `entries`, or the window's folder list with its output names.
  std::vector<ListEntry> list_entries();
  /// How many of `mine` (indices into `list`) run at once: up to the pass's threads, one when
  /// the window's second worker shares the list, or when an entry's output is another's input
  /// (those must keep their order).
  std::size_t files_at_once(const std::vector<ListEntry>& list, const std::vector<std::size_t>& mine) const;
  /// The entries of `mine` converted `at_once` at a time, each by a job of its own over an
  /// EntryPort on a thread of this job's, with the threads left to it each.
  void run_beside(const std::vector<ListEntry>& list, const std::vector<std::size_t>& mine, std::size_t at_once);
  /// One entry: its paths, its header and format test, the conversion and the reports. A format
  /// the job cannot convert is said in a message box with `box_refusal`, as the inspection of a
  /// chosen file says it; the window's folder list only logs it.
  void convert_entry(const ListEntry& entry, int file_no, bool box_refusal);
  /// The header fields from `d` (all zero for an empty description).
  void take_header(const WavDescription& d);
  /// Closes fd_in, and the libsndfile input over it, if open.
  void close_input();
  /// The text of the input's title, artist, ... for an output of another container (its
  /// LIST/INFO chunk, or what libsndfile read of its container).
  TextTags input_tags();
  /// The header's designed log lines, in the order the reading met them, the input's boxes and
  /// the refusal's message box or line and report.reason. False when the header is refused.
  bool show_header(const std::string& path);

  WindowPort& window_;
  WavDescription header_;             ///< the input's header as last read
  std::unique_ptr<FileSource> in_source_;    ///< fd_in as the readers take it
  std::unique_ptr<SndfileInput> in_other_;   ///< an input of another container, over in_source_
  TextTags in_other_tags_;                   ///< its text, as it was opened
  long long in_other_read_ = 0;              ///< bytes of its frames read so far
  bool dithering_ = false;            ///< 16- and 24-bit samples get TPDF dither
  TpdfDither dither_;                 ///< the current output's dither
  std::unique_ptr<WorkerPool> pool_;  ///< the pass's threads; none with one thread
  OutputFile output_;                 ///< the pass's output: temporary, header, writer, commit
};

}  // namespace tavo
