/*
 * Turns the command line into a CliOptions, or into one error text for the caller to print. An
 * option that stands for a control of the window becomes a NAME/VALUE entry at the end of one
 * ordered list, where the last entry for a control wins; the others set plain fields. The parser
 * looks for --classic first, because it decides what the list starts with, then reads the
 * arguments from left to right, and checks the finished list and the combinations of inputs,
 * output and batch last. The file system is only asked whether a path is a folder.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/File.h"
#include "platform/Text.h"

namespace tavo {

// The table decides which names --set accepts: check_setting() searches it, and
// ConvertSession::show_settings() prints it in this order. A row must name a real control, since
// show_settings() looks each one up in the window. An empty second name makes a check box show its
// own text as caption, while an edit box such as Edit9 is then listed without one.
const std::vector<SettingName>& settable_controls() {
  // Static, so the reference handed out stays valid after the return and the table is built once.
  static const std::vector<SettingName> names = {
      {"Edit3", "Label3"},   {"ComboBox1", "Label4"}, {"Edit8", "Label6"}, {"CheckBox1", ""},
      {"CheckBox2", ""},     {"CheckBox3", ""},       {"Edit5", "Label7"}, {"Edit6", "Label8"},
      {"Edit7", "Label12"},  {"CheckBox5", ""},       {"Edit9", ""},       {"CheckBox6", ""},
      {"CheckBox8", ""},     {"CheckBox9", ""},       {"CheckBox10", ""},  {"Edit13", "Label17"},
      {"Edit14", "Label18"}, {"Edit15", "Label14"},   {"CheckBox11", ""},  {"CheckBox15", ""},
      {"CheckBox12", ""},    {"CheckBox13", ""},      {"CheckBox14", ""},  {"CheckBox16", ""},
      {"Edit17", "Label19"}, {"CheckBox4", ""},       {"CheckBox7", ""},   {"CheckBox17", ""},
      {"CheckBox18", ""},    {"CheckBox19", ""},      {"CheckBox20", ""},  {"CheckBox21", ""},
      {"CheckBox22", ""},    {"CheckBox23", ""},      {"CheckBox24", ""},  {"CheckBox25", ""},
      {"CheckBox26", ""},    {"Edit19", "Label21"},
  };
  return names;
}

namespace {

// rfind() with start position 0 can match only at the very beginning, so this is a prefix test
// that does not search the rest of the name.
bool is_check_box(const std::string& name) { return name.rfind("CheckBox", 0) == 0; }

// Boxes the conversion reads as numbers: a bad text is refused here, with the name the user gave.
bool read_as_real(const std::string& name) {
  return name == "Edit13" || name == "Edit14" || name == "Edit15" || name == "Edit17";
}

// Turns the conversion's exception into a plain false. An infinity or a NaN is refused as well,
// although by then it has been stored in value, so callers use value only after true.
bool parse_real(const std::string& text, double& value) {
  try {
    value = str_to_float(text);
    return std::isfinite(value);
  } catch (const EConvertError&) {
    return false;
  }
}

bool is_real(const std::string& text) {
  double v = 0.0;
  return parse_real(text, v);
}

// As parse_real() but for whole numbers, with no range check: the caller tests the limits. On
// failure the assignment never happens and value keeps what it held.
bool parse_whole(const std::string& text, long long& value) {
  try {
    value = str_to_int(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Checks one entry by itself, without regard to the others. The name is tested first so that the
// later messages speak of a control that exists. An edit box outside read_as_real() passes here
// with any text, so an option with a narrower range, such as --threads, checks its own value while
// parsing.
bool check_setting(const SettingChange& change, std::string& error) {
  const auto& names = settable_controls();
  const bool known =
      std::any_of(names.begin(), names.end(), [&](const SettingName& n) { return change.control == n.control; });
  if (!known) {
    error = "unknown setting '" + change.control + "' (--show-settings lists them)";
    return false;
  }
  if (is_check_box(change.control) && change.value != "0" && change.value != "1") {
    error = change.control + " takes 0 or 1, not '" + change.value + "'";
    return false;
  }
  if (read_as_real(change.control) && !is_real(change.value)) {
    error = change.control + " takes a number, not '" + change.value + "'";
    return false;
  }
  return true;
}

// Scans the whole list without stopping at the first match, because a later entry replaces an
// earlier one: CheckBox4=1 followed by CheckBox4=0 gives "0". A control that was never mentioned
// gives an empty optional, which compares unequal to "1" and so counts as not switched on.
std::optional<std::string> final_value(const std::vector<SettingChange>& changes, const std::string& control) {
  std::optional<std::string> value;
  for (const SettingChange& c : changes)
    if (c.control == control) value = c.value;
  return value;
}

// A trailing separator is enough, even when the folder does not exist yet: "out/" is a folder to
// be made later, while plain "out" counts only if it is a folder already. The empty test must come
// first, since back() on an empty string is undefined.
bool names_folder(const std::string& path) { return !path.empty() && (path.back() == kPathSep || is_directory(path)); }

}  // namespace

// Returns false at the first problem, with error set and o partly filled, so o is of use only
// after true. Values are checked where the option is read, so that the message can name the
// option; rules that depend on several options wait until all the arguments have been seen.
bool parse_cli_options(int argc, const char* const* argv, CliOptions& o, std::string& error) {
  auto& set = o.settings;
  bool options_end = false;
  // A separate pass, because --classic may stand after options that already add to the list. It
  // stops at "--", behind which the same text would be an input's name.
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
    if (std::string(argv[i]) == "--classic") o.classic = true;
  // The defaults must be in the list before anything the user asks for, since the last entry wins.
  // Assigning also discards whatever the caller had left in o.settings.
  if (!o.classic) set = cli_default_settings();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is an input, meaning standard input, and not an option. An empty argument is kept
    // as an input too; testing for it first keeps arg[0] meaningful.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
      continue;
    }
    // Only the first "--" ends the options and is dropped; a second one is caught by the test
    // above and becomes an input.
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // "--name=value" is the same as "--name value".
    std::optional<std::string> inline_value;
    // Only long options are split, so "-o=x" stays whole and is reported as unknown. The cut is at
    // the first '=': "--set=Edit8=_a" becomes the option "--set" with the value "Edit8=_a".
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.erase(eq);
      }
    }
    // Fetches the current option's value, and sets error itself so that callers need only return
    // false. An inline value goes first, and an empty one ("--suffix=") still counts as given;
    // resetting it tells the check at the end of the loop that it was used. Otherwise the next
    // argument is taken whatever it looks like, which lets "--volume -3" work, and advancing i
    // keeps the loop from reading it again.
    auto value = [&](std::string& out) {
      if (inline_value) {
        out = *inline_value;
        inline_value.reset();
        return true;
      }
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;

    if (arg == "-o" || arg == "--output") {
      if (!value(o.output)) return false;
    } else if (arg == "--suffix") {
      if (!value(v)) return false;
      set.push_back({"Edit8", v});
    } else if (arg == "--set") {
      if (!value(v)) return false;
      // Splits at the first '=', so the value may contain more of them: "Edit8=a=b" sets Edit8 to
      // "a=b". An empty value is allowed, an empty name is not. Whether the name exists is left to
      // check_setting().
      const auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes NAME=VALUE, not '" + v + "'";
        return false;
      }
      set.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (arg == "--bits") {
      if (!value(v)) return false;
      // A depth asked for is the depth of every output, whatever the input's.
      set.push_back({"CheckBox18", "0"});
      // 16 bits has no box of its own: it is the state with the boxes of the four other depths
      // cleared. Writing all four zeros lets a later "--bits 16" undo an earlier "--bits 24" or a
      // --set.
      if (v == "16") {
        set.push_back({"CheckBox11", "0"});
        set.push_back({"CheckBox15", "0"});
        set.push_back({"CheckBox20", "0"});
        set.push_back({"CheckBox26", "0"});
      } else if (v == "24") {
        set.push_back({"CheckBox11", "1"});
      } else if (v == "32") {
        set.push_back({"CheckBox15", "1"});
      } else if (v == "32f") {
        set.push_back({"CheckBox20", "1"});
      } else if (v == "64f") {
        set.push_back({"CheckBox26", "1"});
      } else {
        error = "--bits takes 16, 24, 32, 32f or 64f (float), not '" + v + "'";
        return false;
      }
    } else if (arg == "--volume") {
      if (!value(v)) return false;
      double db = 0.0;
      // The number serves only as a test; the list gets the text as typed. check_setting() would
      // refuse a bad Edit17 too, but its message would name the control instead of --volume.
      if (!parse_real(v, db)) {
        error = "--volume takes a gain in dB (a number such as -3 or 1.5), not '" + v + "'";
        return false;
      }
      set.push_back({"Edit17", v});
    } else if (arg == "--rate") {
      if (!value(v)) return false;
      long long hz = 0;
      // The order matters: hz holds a parsed value only when parse_whole() succeeded. "0" and "-5"
      // parse and are then refused by the second test.
      if (!parse_whole(v, hz) || hz < 1) {
        error = "--rate takes a sampling rate in Hz (a whole number such as 48000), not '" + v + "'";
        return false;
      }
      set.push_back({"Edit3", v});
      // The rate asked for is the rate that comes out (or the file is refused).
      set.push_back({"CheckBox17", "1"});
      // Kept apart from the list because "--set Edit3=..." changes the same box without raising
      // this flag. ConvertSession reads it when it picks a batch's suffix and when it checks
      // whether --engine fft can make the rate.
      o.rate_given = true;
    } else if (arg == "--engine") {
      if (!value(v)) return false;
      // From here on o.engine is empty or one of these three words.
      // ConvertSession::engine_makes_rate() relies on that: once empty and sinc are set aside,
      // whatever is not fft is treated as ola.
      if (v != "fft" && v != "ola" && v != "sinc") {
        error = "--engine takes fft, ola or sinc, not '" + v + "'";
        return false;
      }
      o.engine = v;
      if (v == "fft") {
        set.push_back({"CheckBox16", "1"});
      } else if (v == "ola") {
        set.push_back({"CheckBox16", "0"});
        // A CheckBox9 or CheckBox10 switched on earlier is kept, and CheckBox8 is added only when
        // neither is on. Only entries already in the list are seen, so "--set CheckBox9=1 --engine
        // ola" adds nothing, while with the two swapped CheckBox8=1 is added before CheckBox9=1.
        if (final_value(set, "CheckBox9") != "1" && final_value(set, "CheckBox10") != "1")
          set.push_back({"CheckBox8", "1"});
      } else {
        // The sinc converter for every ratio, the 4x and equal-rate ones included.
        for (const char* box : {"CheckBox16", "CheckBox8", "CheckBox9", "CheckBox10", "CheckBox12"})
          set.push_back({box, "0"});
      }
    } else if (arg == "--workers") {
      if (!value(v)) return false;
      if (v != "1" && v != "2") {
        error = "--workers takes 1 or 2, not '" + v + "'";
        return false;
      }
      // One worker is written out as "0" rather than left unsaid, so that it overrides an earlier
      // "--workers 2".
      set.push_back({"CheckBox7", v == "2" ? "1" : "0"});
    } else if (arg == "--no-metadata") {
      set.push_back({"CheckBox23", "0"});
    } else if (arg == "--threads") {
      if (!value(v)) return false;
      // The tests before std::stoi() keep it from throwing: it sees one or two digits, so it can
      // neither fail to parse nor overflow. The length limit also refuses "008", although its
      // value is in range; "64" passes and "65" does not.
      if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 64) {
        error = "--threads takes a whole number from 0 to 64, not '" + v + "'";
        return false;
      }
      set.push_back({"Edit19", v});
    } else if (arg == "--precise") {
      set.push_back({"CheckBox24", "1"});
    } else if (arg == "--dither") {
      set.push_back({"CheckBox22", "1"});
    } else if (arg == "--mono") {
      set.push_back({"CheckBox1", "1"});
    } else if (arg == "--skip-existing") {
      set.push_back({"CheckBox6", "1"});
    } else if (arg == "--batch") {
      // Only the list is changed here. o.batch is worked out from it after the loop, so "--set
      // CheckBox4=1" means the same as --batch, and a later "--set CheckBox4=0" takes it back.
      set.push_back({"CheckBox4", "1"});
    } else if (arg == "-y" || arg == "--overwrite") {
      o.overwrite = true;
    } else if (arg == "--log") {
      o.log = true;
    } else if (arg == "--log-file") {
      if (!value(o.log_file)) return false;
    } else if (arg == "--spectrum") {
      if (!value(o.spectrum)) return false;
      // An empty name is what ConvertSession takes for "no plot wanted", so "--spectrum=" has to
      // be refused here or it would be ignored without a word.
      if (o.spectrum.empty() || o.spectrum == "-") {
        error = "--spectrum takes the name of an SVG file or of a folder (DIR/), not '" + o.spectrum + "'";
        return false;
      }
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--classic") {
      // Taken above, before any other option, so that it is the ground the others change.
    } else if (arg == "--show-settings") {
      o.show_settings = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-V" || arg == "--version") {
      o.version = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
    // A value still present was not fetched by the branch above, so the option is a plain switch:
    // "--quiet=1" ends here. The test covers every option of this kind, so a new switch needs no
    // check of its own.
    if (inline_value) {
      error = "option " + arg + " takes no value";
      return false;
    }
  }

  // Help and version come before the checks of settings and inputs, so "--set Nothing=1 --help"
  // still shows the help. Errors found inside the loop, such as an unknown option, have already
  // ended the call.
  if (o.help || o.version) return true;
  // Every entry is checked, also one that a later entry replaces: "--set CheckBox1=2 --set
  // CheckBox1=1" is refused. After this loop a check box's value is exactly "0" or "1", which the
  // comparisons with "1" below rely on.
  for (const SettingChange& change : set)
    if (!check_setting(change, error)) return false;

  o.batch = final_value(set, "CheckBox4") == "1";
  // Being in the list is what counts, not the value: an empty suffix is also a choice, and it
  // stops ConvertSession from putting a rate suffix in its place.
  o.suffix_given = std::any_of(set.begin(), set.end(), [](const SettingChange& c) { return c.control == "Edit8"; });
  if (final_value(set, "CheckBox7") == "1" && !o.batch) {
    error = "a second worker shares a directory batch: add --batch";
    return false;
  }
  // Listing the settings needs no input file, so it leaves before the input checks, but after the
  // settings themselves were found valid.
  if (o.show_settings) return true;
  if (o.inputs.empty()) {
    error = "no input file";
    return false;
  }
  if (o.batch && o.inputs.size() > 1) {
    error = "--batch converts the folder of one input file; give just one";
    return false;
  }
  // The comparison is on the text alone, so a "-" given after "--" counts as standard input too.
  const auto stdin_inputs = std::count(o.inputs.begin(), o.inputs.end(), "-");
  if (stdin_inputs > 1) {
    error = "standard input (-) can be read only once";
    return false;
  }
  // Standard input has no name from which an output name could be proposed, so the output must be
  // a single file or "-". "- -o out.wav" passes; "- -o out/" and a missing -o do not. "-" is
  // exempted before names_folder() is asked, so a folder that happens to be called "-" makes no
  // difference.
  if (stdin_inputs > 0 && (o.batch || o.output.empty() || (o.output != "-" && names_folder(o.output)))) {
    error = "reading standard input (-) needs -o FILE or -o - (and no --batch)";
    return false;
  }
  // Comes before the folder rule below, so that several inputs with "-o -" get this message and
  // not the one about folders.
  if (o.output == "-" && (o.batch || o.inputs.size() > 1)) {
    error = "-o - writes one WAV file to standard output: give one input and no --batch";
    return false;
  }
  // No -o at all is fine with several inputs, as each then gets its own proposed name. "-o out/"
  // passes even before the folder exists, because ConvertSession creates it; "-o out" passes only
  // when it is already there.
  if (o.inputs.size() > 1 && !o.output.empty() && !names_folder(o.output)) {
    error = "with several input files, -o must name a folder";
    return false;
  }
  // The same folder rule as for -o, but a batch counts as well: it has one input argument and may
  // still produce many plots, which cannot share one file.
  if (!o.spectrum.empty() && !names_folder(o.spectrum) && (o.batch || o.inputs.size() > 1)) {
    error = "--spectrum " + o.spectrum +
            " plots one conversion; with several inputs or --batch give a folder "
            "(--spectrum DIR/ writes NAME.svg for each output NAME.wav)";
    return false;
  }
  return true;
}

// Nothing ties this text to the parser: a new option, or a changed limit or default, has to be
// entered here by hand as well as in parse_cli_options() or in the default settings.
std::string cli_usage() {
  // In a raw string the line breaks and spaces are printed as they stand, so the columns are
  // aligned by hand and the source indentation must not be added. A closing parenthesis directly
  // followed by a double quote would end the literal early; keep that pair out of the text.
  return R"(Usage: tavo-convert [options] INPUT.wav [INPUT.wav ...]

Changes the sampling rate of WAV files (1 to 32 channels; 16-, 24-, 32-bit PCM, 32-bit float,
WAVE_FORMAT_EXTENSIBLE), and of FLAC, AIFF/AIFC, W64, CAF and the other containers libsndfile
reads without loss (AU, VOC, ...); lossy files (MP3, Ogg Vorbis/Opus, AAC/M4A) are refused.
Without --rate every input is doubled by the FFT method (an input of 11025 Hz is up-sampled
four times to 44100 Hz by overlap-add filtering). Several inputs (and a --batch) are
converted several at once, up to --threads files, each with the threads left (the outputs are
those of single runs); an output that is another input's waits for it. "-" as the input reads standard input; "-o -" writes the output to standard output (a
file or a pipe, not a terminal); both take and give WAV only.

Output
  -o, --output PATH    output file, or a folder for the proposed names (made when missing)
                       (default: INPUT less its last 4 characters + suffix + ".wav"; an
                       input of another container keeps its own: take1.flac -> take1_x2.flac;
                       an INPUT named that does not exist is refused before anything starts).
                       The extension chooses the container: .wav (or any other) WAV,
                       .flac FLAC (16- or 24-bit: --bits 32, 32f and 64f are refused for it,
                       as a 32-bit or float input's depth is; libsndfile's default compression
                       level), .aif/.aiff/.aifc AIFF, .w64 W64, .caf CAF, .au AU
      --suffix TEXT    suffix of the proposed names (default "_x2" where the rate doubles,
                       else the output rate: "_48k", "_44k1"; a --batch takes one suffix,
                       that of --rate when given, else "_x2"; --classic: always "_x2")
  -y, --overwrite      replace an existing output without asking
      --skip-existing  leave an existing output alone (the file counts as skipped, and as done
                       for the exit status)
      --spectrum FILE.svg
                       beside the conversion, an SVG plot of the input's and the output's
                       average spectra (dB against kHz, the input's Nyquist frequency marked);
                       with several inputs or --batch a folder, --spectrum DIR/, gets one
                       NAME.svg per output NAME.wav. Replaced when present; never an input,
                       output or log file of the run

Conversion
      --rate HZ        the output rate; the engine that makes it is chosen from the ratio:
                       twice the input: FFT 2x; four times: overlap-add; any other: sinc
      --engine fft|ola|sinc
                       that engine only (a rate it cannot make is refused): fft doubles,
                       ola makes four times the input rate, sinc makes any rate
      --bits 16|24|32|32f|64f
                       output samples: 16-, 24- or 32-bit PCM, or 32- or 64-bit float, not
                       clipped at full scale (default: the input's; 16 for an 8-bit input)
      --volume DB      output gain in dB (default 0)
      --dither         TPDF dither of one step before 16- and 24-bit samples are rounded
                       (fixed seed: the same input gives the same output); default off
      --precise        precision mode: every engine's filters designed for the least error
                       (a continuous low-pass in the 2x blocks, tapered 4x kernels, a
                       windowed sinc) instead of the classic arithmetic; the default
                       (--set CheckBox24=0 or --classic: the classic arithmetic)
      --threads N      threads the run shares its work among (default 0: the machine's
                       hardware threads, at most 8): the files at once, the blocks of
                       each; the output is the same
      --mono           mix down to one channel: the mean of all the input's channels, each
                       weighing the same (the overlap-add 4x pass keeps the channels, as
                       the window does)
      --no-metadata    leave out the input's other chunks (titles, bext, cue points) and
                       the text of another container (title, artist, album, date, comment)
      --classic        start from the desktop window's designed settings (16-bit output,
                       the classic arithmetic, a doubled mono input as two channels) instead
                       of this program's defaults
      --set NAME=VALUE any window setting: check boxes 0/1, edit boxes text, ComboBox1 an
                       entry of its list (--show-settings lists names, values and captions)
      --show-settings  print the settings after the options above and exit

Defaults of this program over the window's designed settings (--classic leaves them out):
  CheckBox18=1         the output keeps the input's bit depth (an 8-bit input gives 16 bits)
  CheckBox19=1         read 8- and 32-bit PCM, 32- and 64-bit float, WAVE_FORMAT_EXTENSIBLE and
                       more than two channels too, and read and write the other containers
  CheckBox21=1         an output past 4 GiB is written as RF64 (else it is refused)
  CheckBox23=1         the input's LIST/INFO, bext, iXML, cue, smpl and other chunks are copied
                       after the output's data, positions scaled to the new rate; between
                       containers their text goes across (LIST/INFO <-> FLAC's Vorbis comments)
  CheckBox24=1         precision mode (--precise)
  CheckBox25=1         the output keeps the input's channels: a mono input doubled stays mono

Directory batch
      --batch          convert every .wav file of INPUT's folder (or of INPUT, a folder) into
                       -o's folder (-o names OUTDIR/NAME.wav or just OUTDIR; default: INPUT's
                       folder)
      --workers 1|2    share the batch between two worker threads

Messages
      --log            the workers' logs on standard error as they are written
      --log-file PATH  the workers' logs appended to PATH: a regular file or a new name, never
                       an input or output of the run (a link there counts where it leads)
  -q, --quiet          only warnings and errors: no summary lines, no progress bar
  -h, --help           this text
  -V, --version        the program's version

After each converted file (not with -q) one line on standard output (standard error with
-o -): output path, rate, channels, bits, frames, seconds of audio, elapsed time, speed as a
multiple of real time, clipped samples, the peak level in dBFS, the engine and its arithmetic
(precise or classic); ", dithered" follows the bits of a dithered output. Several inputs give
these lines in their order, the progress line "file D/N done, R running", and end with a line
"N converted, M failed, K skipped"; a file that fails stops none of the others. Each problem is one line on standard error: the file, what
went wrong in English, and the window's own message in parentheses. The window's start-up
notice is printed only with --classic.

Outputs are written whole or not at all: each is written into a hidden temporary file beside
it (".tavo-XXXXXX.part") and takes its name only when complete, so a failure, a full disk or
Ctrl-C leaves an earlier output as it was. Only regular files are ever replaced, and only those
the user could write: a replacement keeps the mode, owner and group of the file it replaces, and
a read-only file is refused. Inputs whose outputs would share one name are refused before
anything starts.

Exit status: 0 every file converted (or skipped by --skip-existing), 1 a file refused, kept
or failed (or its spectrum plot not written, or the log file not written to), 2 usage error
(unknown option, missing value, bad setting, no input, an input that does not exist or a
folder without --batch, two inputs for one output, an engine that cannot make the rate, a
--spectrum or --log-file naming a file of the run, a --log-file that is a FIFO, device or
folder), 130 / 143 stopped by SIGINT (Ctrl-C) / SIGTERM; a second signal ends the program at
once.
)";
}

}  // namespace tavo
