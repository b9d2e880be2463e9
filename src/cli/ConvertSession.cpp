#include "cli/ConvertSession.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/Interrupts.h"
#include "cli/SpectrumPlot.h"
#include "form/OutputPath.h"
#include "job/ByteSource.h"
#include "job/JobWindow.h"
#include "job/RunSettings.h"
#include "job/WavReader.h"
#include "job/WavSpectrum.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr const char* kProgram = "tavo-convert";

bool terminal(int fd) { return ::isatty(fd) == 1; }

CliHost::Policy host_policy(const CliOptions& o) {
  CliHost::Policy p;
  p.notice = o.classic && !o.quiet;
  p.quiet = o.quiet;
  p.overwrite = o.overwrite;
  p.can_ask = terminal(STDIN_FILENO) && terminal(STDERR_FILENO);
  return p;
}

// Every conversion in fmt must take a double. printf ignores surplus arguments, so b and c may be
// left out when fmt uses fewer values. A result longer than 127 characters is cut.
std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// "OUT: 88200 Hz, 2 ch, 16 bit, 441000 frames, 5.000 s audio, 0.412 s elapsed, 12.1x real time,
// 0 clipped, peak -3.02 dBFS"; a dithered output has "16 bit, dithered, ".
std::string summary_line(const JobReport& r, double elapsed_s) {
  const double audio_s = r.out_rate > 0 ? static_cast<double>(r.frames_out) / r.out_rate : 0.0;
  std::string line = r.output_path + ": " + std::to_string(r.out_rate) + " Hz, " + std::to_string(r.out_channels) +
                     " ch, " + std::to_string(r.out_bits) + (r.out_float ? " bit float, " : " bit, ") +
                     (r.dithered ? "dithered, " : "") + std::to_string(r.frames_out) + " frames, " +
                     format("%.3f s audio, %.3f s elapsed, ", audio_s, elapsed_s);
  line += format("%.1fx real time, ", elapsed_s > 0 ? audio_s / elapsed_s : 0.0);
  line += std::to_string(r.clipped) + " clipped, peak ";
  // The peak is in 16-bit steps whatever the output depth: full scale is 32768.
  // A float file keeps what lies above full scale: its peak may be above 0 dBFS.
  line +=
      r.peak > 0 ? format(r.out_float ? "%+.2f dBFS" : "%.2f dBFS", 20.0 * std::log10(r.peak / 32768.0)) : "-inf dBFS";
  if (!r.engine.empty()) line += ", " + r.engine;
  line += r.precise ? ", precise" : ", classic";
  return line;
}

// The folder part of a -o that names a folder, without trailing separators (the root stays).
std::string folder_of(const std::string& output) {
  std::string dir = output;
  while (dir.size() > 1 && dir.back() == kPathSep) dir.pop_back();
  return dir;
}

// A directory batch joins its folders and the entry names itself: a bare file name must carry
// its folder ("./take1.wav"), or the entries would be read from, and written into, the root.
std::string with_folder(const std::string& path) {
  return extract_file_dir(path).empty() ? std::string(".") + kPathSep + path : path;
}

// The file that opening `path` reaches: its links followed to their end, also to a target that
// does not exist yet (which an open to write creates), the folder resolved as full_path() does.
// A loop of links is left after the system's limit of hops, where the open fails anyway.
std::string opened_name(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) break;
    const std::string target(buf.data(), static_cast<std::size_t>(n));
    p = target.front() == kPathSep ? target : join_path(extract_file_dir(p), target);
  }
  return full_path(p);
}

// "a FIFO" for the kind of file that is not a regular one.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

bool write_whole(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Members are initialised in the order the class declares them, and this chain relies on it: host_
// takes console_, port_ takes host_, and jobs_ takes both host_'s UI and port_. form1_ stays null
// until run() and is declared after the objects it is built on, so it is destroyed before them.
ConvertSession::ConvertSession(const CliOptions& options)
    : options_(options),
      console_(!options.quiet && terminal(STDERR_FILENO)),
      host_(console_, host_policy(options)),
      port_(host_),
      jobs_(host_.ui(), port_) {}

ConvertSession::~ConvertSession() {
  if (log_fd_ >= 0) ::close(log_fd_);
}

void ConvertSession::usage_error(const std::string& message) {
  console_.error_line(std::string(kProgram) + ": " + message);
}

int ConvertSession::run() {
  const int status = run_all();
  host_.flush_box();  // a box no file's line took (a setting refused before any conversion)
  return status;
}

int ConvertSession::run_all() {
  form1_ = std::make_unique<TForm1>(host_, jobs_, form2_, form3_);  // shows the notice box
  port_.attach(*form1_);
  jobs_.set_report_sink([this](const JobReport& r) { on_report(r); });
  form1_->add_listener([this](std::string_view name) { on_form_change(name); });
  form2_.add_listener([this](std::string_view name) {
    if (name == "Memo1") on_log(1, form2_.lines().back());
  });
  form3_.add_listener([this](std::string_view name) {
    if (name == "Memo1") on_log(2, form3_.lines().back());
  });

  if (!apply_settings()) return kUsageError;
  if (options_.show_settings) {
    show_settings();
    return kAllConverted;
  }
  if (!form1_->CheckSettings()) return kUsageError;  // its message box said why
  // Samples on a terminal are noise on the screen, and what the user meant was a file or a pipe.
  if (options_.output == "-" && terminal(STDOUT_FILENO)) {
    usage_error(
        "-o - writes the samples to standard output, which is a terminal here; redirect it "
        "(> out.wav, | sox ...) or give -o FILE.wav");
    return kUsageError;
  }
  inputs_ = options_.inputs;
  // --batch DIR: the folder itself names the batch; the window's way is to choose one of its
  // files, so its first .wav file stands for it.
  if (options_.batch && inputs_.size() == 1 && is_directory(inputs_.front())) {
    std::vector<std::string> names;
    list_folder(inputs_.front(), "*.wav", true, names);
    const auto file = std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) { return !is_directory(join_path(inputs_.front(), n)); });
    if (file == names.end()) {
      usage_error(inputs_.front() + " holds no .wav file to convert");
      return kUsageError;
    }
    inputs_.front() = join_path(inputs_.front(), *file);
  }
  std::string error;
  for (std::string& input : inputs_)
    if (input == "-" && !streams_.spool_stdin(input, error, settings().more_formats)) {
      if (interrupt_signal() != 0) return interrupted_exit();
      usage_error(error);
      return kFileNotConverted;
    }
  if (options_.output == "-" && !streams_.stdout_file(stdout_path_, error)) {
    usage_error(error);
    return kFileNotConverted;
  }
  if (!check_inputs()) return kUsageError;
  // A batch takes one suffix for all its entries: the rate asked for, when one is.
  if (options_.batch && !options_.classic && !options_.suffix_given && options_.rate_given)
    form1_->set_text("Edit8", rate_suffix(settings().target_rate));
  if (!check_run_files()) return kUsageError;
  settings_two_workers_ = options_.batch && settings().two_workers;
  // "-o converted/" and "--spectrum plots/" name folders to write into, made when not there yet.
  for (const auto& [dir, what] : {std::pair{options_.output, "output"}, std::pair{options_.spectrum, "spectrum"}}) {
    if (dir.empty() || dir.back() != kPathSep || is_directory(dir)) continue;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      usage_error(std::string("cannot create the ") + what + " folder " + dir + ": " + ec.message());
      return kFileNotConverted;
    }
  }
  if (!options_.log_file.empty() && !open_log_file()) return kUsageError;

  on_interrupt(&host_.ui(), [this](int) { jobs_.stop_all(); });
  bool all_converted = true;
  if (inputs_.size() > 1 && !options_.batch) {
    all_converted = convert_list();
  } else {
    for (const std::string& input : inputs_) {
      if (interrupt_signal() != 0 || usage_failed_) break;
      ++inputs_started_;
      if (!convert(input)) all_converted = false;
    }
  }
  if (usage_failed_) return kUsageError;
  on_interrupt(nullptr, {});
  if (files_planned_ > 1 && !options_.quiet) print_tally();
  if (interrupt_signal() != 0) return interrupted_exit();
  return all_converted && !plot_failed_ && !log_failed_ ? kAllConverted : kFileNotConverted;
}

bool ConvertSession::open_log_file() {
  const std::string& name = options_.log_file;
  // Appended to: an earlier run's log is the user's too. Only a regular file or a new name: a
  // FIFO would hold the open until a reader came, and a device or a folder is no log. The open
  // does not wait, and the kind is checked again on the open file, so that nothing put under the
  // name meanwhile is taken either.
  const std::string path = opened_name(name);
  auto refuse = [&](mode_t mode) {
    usage_error("--log-file " + name + " is " + kind_of(mode) + ", not a regular file; choose another log file");
    return false;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
  log_fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (log_fd_ < 0) {
    usage_error("cannot write the log file " + name + ": " + std::strerror(errno));
    return false;
  }
  if (::fstat(log_fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(log_fd_);
    log_fd_ = -1;
    return refuse(st.st_mode);
  }
  return true;
}

void ConvertSession::print_tally() {
  // In the order of the inputs, however the files that ran at once ended.
  auto place = [&](const std::string& name) {
    return std::find(inputs_.begin(), inputs_.end(), name) - inputs_.begin();
  };
  std::stable_sort(failed_.begin(), failed_.end(),
                   [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
  console_.error_line(std::to_string(converted_) + " converted, " + std::to_string(failed_.size()) + " failed, " +
                      std::to_string(skipped_) + " skipped");
  for (const auto& [input, why] : failed_) console_.error_line("  failed: " + input + ": " + why);
}

// Uses the shell convention of 128 plus the signal number: SIGINT (2) gives 130, SIGTERM (15)
// gives 143. With five inputs of which two were started, the line reports three more.
int ConvertSession::interrupted_exit() {
  const int sig = interrupt_signal();
  const std::size_t left = inputs_.size() - inputs_started_;
  std::string line = std::string(kProgram) + ": interrupted by " + signal_name(sig);
  if (left > 0) line += "; " + std::to_string(left) + " more input(s) not started";
  console_.error_line(line);
  return 128 + sig;
}

bool ConvertSession::engine_makes_rate(const std::string& input, long long in) {
  const std::string& engine = options_.engine;
  if (options_.batch || engine.empty() || engine == "sinc" || (!options_.rate_given && engine == "fft")) return true;
  // The job's own choice for this input, from the settings the options made.
  const RunSettings settings = JobWindow(port_, 1).read_settings();
  const long long target = settings.target_rate;
  const Engine chosen = choose_engine(settings, in).engine;
  if (chosen == (engine == "fft" ? Engine::Fft2x : Engine::OverlapAdd)) return true;
  // What would make the rate: the engine the designed settings give for it.
  RunSettings designed;
  designed.target_rate = settings.target_rate;
  designed.fft2x_only_for_twice = true;
  const Engine maker_engine = choose_engine(designed, in).engine;
  const char* maker = maker_engine == Engine::Fft2x        ? "the FFT 2x pass (--engine fft)"
                      : maker_engine == Engine::OverlapAdd ? "the overlap-add pass (--engine ola)"
                                                           : "the sinc converter (--engine sinc)";
  usage_error(input + ": --engine " + engine + " makes " + (engine == "fft" ? "twice" : "four times") +
              " the input rate (" + std::to_string((engine == "fft" ? 2 : 4) * in) + " Hz from " + std::to_string(in) +
              " Hz), not " + std::to_string(target) + " Hz; " + maker + " makes that rate, or leave out --engine");
  usage_failed_ = true;
  return false;
}

RunSettings ConvertSession::settings() { return JobWindow(port_, 1).read_settings(); }

bool ConvertSession::check_inputs() {
  bool all_there = true;
  const bool more_formats = settings().more_formats;
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const std::string& input = inputs_[i];
    if (is_directory(input) && !options_.batch) {
      usage_error(input + " is a folder; --batch converts its .wav files (--batch " + input + " -o OUTDIR/)");
      all_there = false;
      continue;
    }
    if (!file_exists(input) && !is_directory(input)) {
      std::string line = input + ": no such file";
      // "tavo-convert in.wav out.wav", as sox is called.
      if (i > 0 && i + 1 == inputs_.size() && options_.output.empty() && !options_.batch)
        line += "; to write the output there, give -o " + input + " (" + kProgram + " " + inputs_[i - 1] + " -o " +
                input + ")";
      usage_error(line);
      all_there = false;
      continue;
    }
    const FileHandle h = file_open_read(input);
    if (h <= 0) continue;  // the conversion says why
    FileSource source(h, true);
    const WavDescription d = WavReader(source, more_formats, more_formats).read();
    if (d.ok()) in_rates_[input] = d.format.samples_per_sec;
    if (d.ok() && d.is_other()) in_containers_.insert(input);
  }
  return all_there;
}

std::string ConvertSession::suffix_for(const std::string& input) {
  const RunSettings s = settings();
  const auto rate = in_rates_.find(input);
  if (options_.classic || options_.suffix_given || rate == in_rates_.end()) return s.suffix;
  const std::int64_t in = rate->second;
  const EngineChoice c = choose_engine(s, in);
  const std::int64_t out = c.engine == Engine::Fft2x        ? 2 * in
                           : c.engine == Engine::OverlapAdd ? in * c.ola_ratio()
                                                            : s.target_rate;
  return out == 2 * in ? s.suffix : rate_suffix(out);
}

std::string ConvertSession::output_for(const std::string& input) {
  std::string proposed = output_path_for(input, suffix_for(input));
  // An input of another container proposes an output of its own container: take1.flac ->
  // take1_x2.flac.
  if (const std::string ext = container_extension(input); !ext.empty() && in_containers_.count(input) != 0) {
    const std::size_t dot = input.size() - ext.size() - 1;
    proposed = input.substr(0, dot) + suffix_for(input) + input.substr(dot);
  }
  const std::string& out = options_.output;
  if (out.empty()) return proposed;
  if (out == "-") return stdout_path_;
  if (out.back() != kPathSep && !is_directory(out)) return out;
  // A folder: the proposed name inside it.
  const std::string dir = folder_of(out);
  const std::string name = extract_file_name(proposed);
  return dir == std::string(1, kPathSep) ? dir + name : dir + kPathSep + name;
}

std::string ConvertSession::spectrum_for(const std::string& output) const {
  const std::string& plot = options_.spectrum;
  if (plot.empty() || (plot.back() != kPathSep && !is_directory(plot))) return plot;
  std::string name = extract_file_name(output);
  if (const std::string ext = container_extension(name); !ext.empty()) name.erase(name.size() - ext.size() - 1);
  const std::size_t n = name.size();
  if (n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'w' && (name[n - 2] | 0x20) == 'a' &&
      (name[n - 1] | 0x20) == 'v')
    name.erase(n - 4);
  return join_path(folder_of(plot), name + ".svg");
}

bool ConvertSession::check_run_files() {
  // Every file the run reads and every file it writes, by the name the system resolves them to.
  std::map<std::string, std::string> outputs;                // output -> the input that makes it
  std::map<std::string, std::string> inputs;                 // input -> as the user named it
  std::vector<std::pair<std::string, std::string>> planned;  // output as named, its input
  auto plan = [&](const std::string& input, const std::string& output) {
    inputs.emplace(full_path(input), input);
    planned.emplace_back(output, input);
    const auto [it, fresh] = outputs.emplace(full_path(link_target(output)), input);
    if (fresh) return true;
    usage_error(it->second + " and " + input + " would both be written to " + output +
                "; give them distinct names (another -o folder or --suffix)");
    return false;
  };
  if (options_.batch) {
    // The window's batch: every .wav file of the input's folder, written into the output's folder.
    const std::string input = with_folder(inputs_.front());
    const std::string in_dir = extract_file_dir(input);
    const std::string out_dir = extract_file_dir(with_folder(output_for(input)));
    std::vector<std::string> names;
    batch_entries(in_dir, extract_file_name(input), names);
    for (const std::string& name : names) {
      const std::string out = join_path(out_dir, output_path_for(name, settings().suffix));
      if (!plan(join_path(in_dir, name), out)) return false;
    }
  } else {
    for (const std::string& input : inputs_)
      if (!plan(input, output_for(input))) return false;
  }
  files_planned_ = outputs.size();

  // The files written beside the outputs: none may be an input or an output of the run, nor two
  // of them one file.
  struct Extra {
    std::string what;   ///< "--log-file run.log"
    std::string kind;   ///< "log file"
    std::string input;  ///< a plot: the input it shows
  };
  std::map<std::string, Extra> extras;
  auto claim = [&](const std::string& path, const std::string& key, const Extra& extra) {
    for (const auto& [p, named] : inputs)
      if (p == key || same_file(path, p)) {
        usage_error(extra.what + " is an input of this run (" + named + "); choose another " + extra.kind);
        return false;
      }
    for (const auto& [p, input] : outputs)
      if (p == key || same_file(path, p)) {
        usage_error(extra.what + " is the output of " + input + "; choose another " + extra.kind);
        return false;
      }
    for (const auto& [p, other] : extras)
      if (p == key || same_file(path, p)) {
        usage_error(!other.input.empty() && !extra.input.empty()
                        ? other.input + " and " + extra.input + " would both be plotted into " + path +
                              "; give their outputs distinct names"
                        : extra.what + " and " + other.what + " are one file; give them distinct names");
        return false;
      }
    extras.emplace(key, extra);
    return true;
  };
  // The log is opened through its links, even to a name that does not exist yet; a plot is
  // written as an output is, onto the file a link leads to when that exists.
  const std::string& log = options_.log_file;
  if (!log.empty() && !claim(log, opened_name(log), {"--log-file " + log, "log file", {}})) return false;
  if (!options_.spectrum.empty())
    for (const auto& [output, input] : planned) {
      const std::string plot = spectrum_for(output);
      if (!claim(plot, full_path(link_target(plot)), {"--spectrum " + plot, "name for the plot", input})) return false;
    }
  return true;
}

bool ConvertSession::apply_settings() {
  // Through the window's own setters, in the order given: a check box runs its click handler,
  // so the couplings (24/32 bit and the attenuation, the exclusive 4x modes) hold as in a click.
  for (const SettingChange& change : options_.settings) {
    std::string error;
    if (!apply_setting(*form1_, change, error)) {
      usage_error(error);
      return false;
    }
  }
  return true;
}

void ConvertSession::show_settings() {
  for (const SettingName& s : settable_controls()) {
    const Control& c = form1_->control(s.control);
    std::string line = c.name + "=";
    line += c.kind == ControlKind::CheckBox ? (c.checked ? "1" : "0") : c.text;
    const std::string caption = *s.caption_control                ? form1_->text(s.caption_control)
                                : c.kind == ControlKind::CheckBox ? c.text
                                                                  : std::string();
    if (!caption.empty()) line += "\t" + caption;
    console_.out_line(line);
  }
  // The engine these settings give for each kind of target, as a job chooses it (the choice
  // depends only on the ratio of the rates).
  RunSettings settings = JobWindow(port_, 1).read_settings();
  std::string line = "# engines:";
  constexpr std::int64_t kIn = 44100;
  const std::pair<const char*, std::int64_t> targets[] = {
      {"twice the input rate", 2 * kIn}, {"four times", 4 * kIn}, {"the same", kIn}, {"any other", 48000}};
  for (const auto& [what, rate] : targets) {
    settings.target_rate = static_cast<std::int32_t>(rate);
    line += std::string(line.back() == ':' ? " " : "; ") + what + ": " + engine_name(choose_engine(settings, kIn));
  }
  console_.out_line(line);
}

bool ConvertSession::convert(const std::string& input) {
  // (1) choose the input: the window proposes the output name and inspects the file.
  inspected_ok_.reset();
  host_.answer_open(options_.batch ? with_folder(input) : input);
  inspecting_ = true;
  form1_->Button1Click();
  jobs_.wait_all();
  inspecting_ = false;
  if (interrupt_signal() != 0) return false;
  if (!inspected_ok_.value_or(false)) {
    fail(input, inspect_reason_.empty() ? "not a WAV file that can be converted" : inspect_reason_);
    host_.flush_box();
    return false;
  }

  if (!engine_makes_rate(input, JobWindow(port_, 1).inspected_rate())) return false;

  // (2) the output, when the command line names one or the name carries the rate.
  const std::string out = output_for(options_.batch ? with_folder(input) : input);
  if (!options_.output.empty() || out != form1_->text("Edit2")) {
    host_.answer_save(options_.batch ? with_folder(out) : out);
    form1_->Button3Click();
  }

  // (3) convert: one file, or the folder when the batch box is checked.
  convert_reports_ = 0;
  for (WorkerState& w : workers_) w = WorkerState{Clock::now(), host_.seconds_answering(), {}};
  entry_failed_ = false;
  form1_->Button4Click();
  jobs_.wait_all();
  if (files_counter()) end_list();
  if (convert_reports_ == 0) {  // refused before any job started; its message box said why
    fail(input, "not converted", out);
    host_.flush_box();
    return false;
  }
  host_.flush_box();
  return !entry_failed_;
}

bool ConvertSession::convert_list() {
  // Before any file is converted: an --engine that cannot make the rate of one of them.
  for (const std::string& input : inputs_)
    if (const auto rate = in_rates_.find(input); rate != in_rates_.end() && !engine_makes_rate(input, rate->second))
      return false;
  std::vector<ListEntry> list;
  list.reserve(inputs_.size());
  for (const std::string& input : inputs_) list.push_back({input, input, output_for(input)});
  listing_ = true;
  entry_failed_ = false;
  jobs_.start_list(std::move(list));
  jobs_.wait_all();
  end_list();
  listing_ = false;
  inputs_started_ = entries_started_;
  host_.flush_box();
  return !entry_failed_ && entries_started_ == inputs_.size();
}

void ConvertSession::plot_spectrum(const JobReport& r) {
  const std::string plot = spectrum_for(r.output_path);
  // Reads the average spectrum of one file into a named curve. For a standard stream the path is
  // that of a temporary file, so the caption is used in its place.
  auto curve = [&](const std::string& path, const char* stream, SpectrumCurve& c, std::string& error) {
    WavSpectrum s;
    if (!wav_spectrum(path, s, error)) return false;
    c.name = streams_.is_stream(path) ? stream : extract_file_name(path);
    c.rate_hz = s.rate;
    c.levels_db = std::move(s.levels_db);
    return true;
  };
  SpectrumCurve in, out;
  std::string error;
  // The steps form a chain: the first one that fails leaves its reason in error and drops to the
  // shared message below, while success returns before it.
  if (!curve(r.input_path, "standard input", in, error)) {
    error = (streams_.is_stream(r.input_path) ? "-" : r.input_path) + ": " + error;
  } else if (!curve(r.output_path, "standard output", out, error)) {
    error = (streams_.is_stream(r.output_path) ? "-" : r.output_path) + ": " + error;
  } else if (!write_file_whole(plot, spectrum_svg(in, out, r.engine + (r.precise ? ", precise" : "")))) {
    error = file_error_text();
  } else {
    return;
  }
  plot_failed_ = true;
  console_.error_line(std::string(kProgram) + ": " + plot + ": spectrum plot not written: " + error);
}

void ConvertSession::warn_clipping(const JobReport& r) {
  console_.error_line(std::string(kProgram) + ": warning: " + r.output_path + ": " +
                      clipping_text(r, settings().volume_db, "--volume"));
}

std::string ConvertSession::with_box(const std::string& input, const std::string& output, std::string why) {
  std::optional<CliHost::Box> box = host_.take_box(extract_file_name(input));
  if (!box && !output.empty()) box = host_.take_box(extract_file_name(output));
  if (!box) return why;
  if (why == "not converted" && !box->detail.empty()) why += ": " + box->detail;
  if (!box->note.empty()) why += ": " + box->note;
  return why + " (" + box->words() + ")";
}

void ConvertSession::fail(const std::string& input, const std::string& why, const std::string& output) {
  const std::string name = streams_.is_stream(input) ? "-" : input;
  const std::string line = with_box(input, output, why);
  failed_.emplace_back(name, line);
  console_.error_line(std::string(kProgram) + ": " + name + ": " + line);
}

void ConvertSession::skip(const std::string& input, const std::string& why, const std::string& output) {
  ++skipped_;
  console_.error_line(std::string(kProgram) + ": " + input + ": " + with_box(input, output, why));
}

void ConvertSession::on_report(const JobReport& r) {
  if (r.step == JobReport::Step::Inspect) {
    inspected_ok_ = r.ok;
    inspect_reason_ = r.reason;
    return;
  }
  WorkerState& w = workers_[r.worker == 2 ? 1 : 0];
  if (r.step == JobReport::Step::Progress) return;  // the worker's bar shows the whole list
  if (r.step == JobReport::Step::Begin) {
    w.entry_no = ++entries_started_;
    // Entries of one worker may run at once: each is timed from its own start.
    entry_marks_[r.file_no] = {Clock::now(), host_.seconds_answering()};
    return;
  }
  ++convert_reports_;
  const Clock::time_point now = Clock::now();
  // The time the user took to answer a question is not conversion time.
  const double answering = host_.seconds_answering();
  std::pair<Clock::time_point, double> mark{w.mark, w.answering_at_mark};
  if (const auto it = entry_marks_.find(r.file_no); r.file_no > 0 && it != entry_marks_.end()) {
    mark = it->second;
    entry_marks_.erase(it);
  }
  const double elapsed_s =
      std::max(0.0, std::chrono::duration<double>(now - mark.first).count() - (answering - mark.second));
  w.mark = now;
  w.answering_at_mark = answering;
  const std::string last_line = std::move(w.last_line);
  w.last_line.clear();
  if (files_counter() && r.file_no > 0) {
    // Files that run at once end in any order; their lines come in the order of the list.
    held_.emplace(r.file_no, HeldReport{r, elapsed_s, last_line});
    while (!held_.empty() && held_.begin()->first <= next_shown_) show_held();
    return;
  }
  console_.end_progress(r.worker);
  show_report(r, elapsed_s, last_line);
}

void ConvertSession::show_held() {
  const auto it = held_.begin();
  next_shown_ = it->first + 1;
  const HeldReport h = std::move(it->second);
  held_.erase(it);
  show_report(h.report, h.elapsed_s, h.last_line);
}

void ConvertSession::end_list() {
  // Entries that never began (a stop) leave gaps: what ended is shown all the same.
  while (!held_.empty()) show_held();
  next_shown_ = 1;
  console_.end_progress(1);
}

void ConvertSession::show_report(const JobReport& r, double elapsed_s, const std::string& last_line) {
  if (r.ok) {
    JobReport shown = r;
    if (streams_.is_stream(shown.output_path)) {
      // Standard output carries the samples; the summary goes beside the messages.
      shown.output_path = "-";
      std::string error;
      if (!streams_.copy_to_stdout(r.output_path, error)) {
        entry_failed_ = true;
        fail("-", error, r.output_path);
        return;
      }
      if (!options_.quiet) console_.error_line(summary_line(shown, elapsed_s));
    } else if (!options_.quiet) {
      console_.out_line(summary_line(shown, elapsed_s));
    }
    ++converted_;
    if (r.frames_declared > r.frames_present)
      console_.error_line(
          std::string(kProgram) + ": warning: " + (streams_.is_stream(r.input_path) ? std::string("-") : r.input_path) +
          " holds " + std::to_string(r.frames_present) + " of the " + std::to_string(r.frames_declared) +
          " frames its header declares; the output has what is there");
    if (r.clipped > 0) warn_clipping(shown);
    if (!options_.spectrum.empty()) plot_spectrum(r);
  } else {
    // An output left alone because --skip-existing asked for it is done, as a re-run expects.
    if (r.outcome != JobReport::Outcome::Skipped || interrupt_signal() != 0) entry_failed_ = true;
    const std::string& out = r.output_path;
    if (interrupt_signal() != 0)
      fail(r.input_path,
           std::string("conversion interrupted; ") + out + (file_exists(out) ? " left as it was" : " not written"),
           out);
    else if (r.outcome == JobReport::Outcome::Skipped)
      skip(r.input_path, out + " exists, skipped (--skip-existing)", out);
    else if (r.outcome == JobReport::Outcome::Declined)
      skip(r.input_path, out + " exists and was kept", out);
    else if (listing_ && r.refused)  // as the inspection of a single input says it
      fail(r.input_path, r.reason.empty() ? "not a WAV file that can be converted" : r.reason);
    else if (!r.reason.empty())
      fail(r.input_path, "not converted: " + r.reason, out);
    else
      fail(r.input_path, "not converted" + (last_line.empty() ? std::string() : " (last log line: " + last_line + ")"),
           out);
  }
}

void ConvertSession::on_log(unsigned worker, const std::string& line) {
  WorkerState& w = workers_[worker == 2 ? 1 : 0];
  if (!line.empty() && line != " ") w.last_line = line;
  const std::string prefix = worker == 2 ? "[2] " : "";
  if (options_.log) console_.error_line(prefix + line);
  if (log_fd_ >= 0 && !log_failed_ && !write_whole(log_fd_, prefix + line + '\n')) {
    const std::string why = std::strerror(errno);
    log_failed_ = true;
    console_.error_line(std::string(kProgram) + ": cannot write the log file " + options_.log_file + ": " + why);
  }
}

bool ConvertSession::files_counter() const {
  // The window's two workers keep a bar each; one worker's list shows its files.
  return (listing_ || (options_.batch && files_planned_ > 1)) && !settings_two_workers_;
}

void ConvertSession::on_form_change(std::string_view name) {
  if (name != "ProgressBar1" && name != "ProgressBar2") return;
  // A refused file empties the bar an earlier input left full; no conversion starts from it.
  if (inspecting_) return;
  const unsigned worker = name == "ProgressBar2" ? 2 : 1;
  const std::string path = JobWindow(port_, worker).input_path();
  // Where the file stands in the run: the input's place, or the batch entry's; for a list whose
  // files run beside each other, the files done and running, the bar then the whole list's.
  std::string counter;
  if (files_counter()) {
    const std::size_t running = entries_started_ - static_cast<std::size_t>(convert_reports_);
    console_.set_progress(1, form1_->control(name).position, running == 1 ? extract_file_name(path) : std::string(),
                          "file " + std::to_string(convert_reports_) + "/" + std::to_string(files_planned_) +
                              " done, " + std::to_string(running) + " running");
    return;
  }
  if (options_.batch && files_planned_ > 1)
    counter = "file " + std::to_string(workers_[worker == 2 ? 1 : 0].entry_no) + "/" + std::to_string(files_planned_);
  else if (inputs_.size() > 1)
    counter = "file " + std::to_string(inputs_started_) + "/" + std::to_string(inputs_.size());
  console_.set_progress(worker, form1_->control(name).position, extract_file_name(path), counter);
}

}  // namespace tavo
