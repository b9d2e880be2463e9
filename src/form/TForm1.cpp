#include "form/TForm1.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "form/OutputPath.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace tavo {

namespace {

const char* const kErrorCaption = "エラー";
// Converting a file onto itself would delete the input once the "replace?" question is
// answered with OK, so such a start is refused before any job runs.
const char* const kSelfOverwriteText =
    "保存ファイルが入力ファイルと同じです。入力ファイルは変換できません。保存ファイルを変えてください。";
const char* const kBatchSameOutputText = "複数の入力ファイルが同じ保存ファイルになります。一括変換を中止しました。";
const char* const kBatchSelfOverwriteText =
    "保存ファイルが入力ファイルを上書きします。一括変換を中止しました。追加する語尾か保存先のフォルダを変えてください。";
const char* const kCloseWhileConvertingText = "変換中です。変換を中止して終了しますか？";

// Upper bounds of the integer settings. The sum range sets the sinc pass's tables, buffers and
// work per output sample and the sinc kernels of the overlap-add modes 0 and 3 (32768 keeps them
// at tens of MB; the designed value is 500). A sine table of a million entries (8 MB) already
// rounds the sine to about 1.6e-6, far below what the table is there to trade for speed.
constexpr int kMaxSincRange = 32768;
constexpr int kMaxSinTableSize = 1000000;
// The stop-band attenuations, dB (the sinc pass's low-pass, Edit5, and the zero-insertion FIR,
// Edit14): Kaiser's beta formula holds from 50 dB, and above 250 dB the designed taps, in
// doubles, deliver no more (millions of dB asked for millions of taps).
constexpr int kMaxAttenDb = 250;
// More threads than this only cost memory: a read has fewer independent pieces.
constexpr int kMaxThreads = 64;

Control make(ControlKind kind, const char* name, const char* text, bool visible) {
  Control c;
  c.kind = kind;
  c.name = name;
  c.text = text;
  c.visible = visible;
  return c;
}

Control placed(Control c, int left, int top, int width = 0, int height = 0) {
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  return c;
}

Control button(const char* name, const char* caption, bool visible = false) {
  return make(ControlKind::Button, name, caption, visible);
}
Control edit(const char* name, const char* text, bool visible = false) {
  return make(ControlKind::Edit, name, text, visible);
}
Control label(const char* name, const char* caption, bool visible = false) {
  return make(ControlKind::Label, name, caption, visible);
}
Control check(const char* name, const char* caption, bool checked, bool visible = false) {
  Control c = make(ControlKind::CheckBox, name, caption, visible);
  c.checked = checked;
  return c;
}
Control disabled(Control c) {
  c.enabled = false;
  return c;
}
Control small_font(Control c) {
  c.font_px = 11;
  return c;
}

// The window as designed, before the constructor runs. Controls that the constructor hides are
// designed visible; every other setting is designed hidden.
std::vector<Control> designed_controls() {
  std::vector<Control> c;
  // The four-step workflow of worker 1.
  c.push_back(placed(button("Button1", "(1)WAVファイルの読み込み", true), 8, 8, 153, 25));
  c.push_back(placed(edit("Edit1", "", true), 168, 8, 385, 20));
  c.push_back(small_font(placed(label("Label6", "追加する語尾", true), 560, 16)));
  c.push_back(placed(label("Label1", "", true), 168, 32));
  c.push_back(placed(label("Label2", "", true), 368, 32));
  c.push_back(disabled(placed(button("Button3", "(2)保存ファイルの設定", true), 8, 48, 153, 25)));
  c.push_back(placed(edit("Edit2", "", true), 168, 48, 385, 20));
  c.push_back(placed(edit("Edit8", "_b", true), 560, 48, 57, 20));
  c.push_back(placed(make(ControlKind::ProgressBar, "ProgressBar1", "", true), 56, 80, 569, 16));
  c.push_back(disabled(placed(button("Button4", "(3)変換", true), 8, 208, 75, 25)));
  c.push_back(placed(button("Button2", "(4)終わり", true), 8, 288, 75, 25));
  c.push_back(placed(button("Button5", "Log表示", true), 592, 304, 57, 17));

  // Conversion settings.
  c.push_back(edit("Edit3", "Edit3"));
  c.push_back(label("Label3", "サンプリング周波数fs"));
  c.push_back(label("Label5", "Hz"));
  Control combo = make(ControlKind::ComboBox, "ComboBox1", "176400", false);
  combo.items = {"192000", "176400", "96000", "88200", "48000", "44100",
                 "32000",  "22050",  "16000", "11025", "8000",  "直接入力"};
  c.push_back(combo);
  c.push_back(label("Label4", "選択"));
  c.push_back(check("CheckBox1", "モノ信号に変換する", false));
  c.push_back(check("CheckBox2", "低域通過フィルターをオフにする", false));
  c.push_back(label("Label9", "変換前にかける低域通過フィルターの設定"));
  c.push_back(check("CheckBox3", "周波数が同じときSINC計算を省略する", true));
  c.push_back(edit("Edit5", "100"));
  c.push_back(label("Label7", "減衰量（50以上）"));
  c.push_back(label("Label11", "dB"));
  c.push_back(edit("Edit6", "0.9"));
  c.push_back(label("Label8", "通過域（fs/2 に対する比率）"));
  c.push_back(label("Label20", "DOWN時は変換先のｆｓが基準"));
  c.push_back(edit("Edit7", "500"));
  c.push_back(label("Label12", "積和計算する指数の範囲"));
  c.push_back(label("Label10", "SINCの計算の方法"));
  c.push_back(check("CheckBox5", "sinテーブルを使う", false, true));
  c.push_back(label("Label13", "sin table の方が遅い"));
  c.push_back(edit("Edit9", "2000"));
  c.push_back(check("CheckBox6", "既にファイルがあるときは実行しない", true, true));
  c.push_back(check("CheckBox8", "FFT overlap add法  4倍のfsのとき有効", true));
  c.push_back(check("CheckBox9", "零挿入　直線位相FIR　4倍", false));
  c.push_back(check("CheckBox10", "零挿入　直線位相 fc1/8固定　4倍", false));
  c.push_back(edit("Edit13", "0.125"));
  c.push_back(label("Label17", "cut off vs fs"));
  c.push_back(edit("Edit14", "100"));
  c.push_back(label("Label18", "減衰量"));
  c.push_back(edit("Edit15", "0.01"));
  c.push_back(label("Label14", "減衰幅 vs fs"));
  c.push_back(check("CheckBox11", "24bit 出力", false));
  c.push_back(check("CheckBox15", "32bit 出力", false));
  c.push_back(check("CheckBox12", "FFT overlap add法の低域フィルタ　等倍のｆｓのとき有効", false));
  c.push_back(check("CheckBox13", "擬似的な最小位相フィルタを使用", false));
  c.push_back(check("CheckBox14", "テーブル", false));
  c.push_back(check("CheckBox16", "FFTによる2倍アップサンプル2倍専用", true));
  // Not in the window as it was designed, and off there: the command line's defaults turn them on.
  // CheckBox17: the target rate is what comes out (the FFT 2x pass only for twice the input rate).
  // CheckBox18: the output keeps the input's 16, 24, 32 or 64 bits (16 for 8) unless a depth box asks
  // for another.
  c.push_back(check("CheckBox17", "出力サンプリング周波数を守る", false));
  c.push_back(check("CheckBox18", "入力と同じビット数で出力", false));
  // CheckBox19: also read the forms real tools write: 8- and 32-bit PCM, 32- and 64-bit float,
  // EXTENSIBLE.
  c.push_back(check("CheckBox19", "EXTENSIBLE・32bit・浮動小数点の入力も読む", false));
  // CheckBox20: 32-bit float output (beside the 24- and 32-bit boxes, exclusive with them).
  // CheckBox21: an output past 4 GiB is written as RF64 instead of refused.
  c.push_back(check("CheckBox20", "32bit float 出力", false));
  // CheckBox26: 64-bit float output, for those who keep doubles (exclusive with the other depths).
  c.push_back(check("CheckBox26", "64bit float 出力", false));
  c.push_back(check("CheckBox21", "4GBを超える出力はRF64で保存", false));
  // CheckBox22: TPDF dither of one output step before 16- and 24-bit samples are rounded.
  c.push_back(check("CheckBox22", "ディザ（TPDF）を加える", false));
  // CheckBox23: the input's other chunks (LIST/INFO, bext, cue, ...) are copied after the output's data.
  c.push_back(check("CheckBox23", "その他のチャンク（LIST・bext・cueなど）を保存ファイルに写す", false));
  // CheckBox24: precision mode: each engine's filters designed for the least error, not the
  // classic arithmetic (a continuous low-pass in the 2x blocks, tapered kernels, a windowed sinc).
  c.push_back(check("CheckBox24", "精度優先モード", false));
  // CheckBox25: the output keeps the input's channel count: a mono input doubled stays mono
  // (unchecked, as designed, the FFT 2x pass writes it as two equal channels).
  c.push_back(check("CheckBox25", "入力と同じチャンネル数で出力", false));
  // Edit19: the threads a conversion shares its work among; 0: the machine's, at most 8. The
  // output does not depend on it.
  c.push_back(edit("Edit19", "0"));
  c.push_back(label("Label21", "スレッド数（0は自動）"));
  c.push_back(edit("Edit17", "0"));
  c.push_back(label("Label19", "Volume [dB]"));
  c.push_back(button("Button10", "低域通過フィルタ 長さ短くしてプリエコ効果を抑える"));

  // Boxes the workers write and read back.
  c.push_back(edit("Edit10", "Edit10"));
  c.push_back(edit("Edit16", "Edit16"));
  c.push_back(edit("Edit18", "-"));
  c.push_back(edit("Edit4", "1.0"));

  // Directory batch and second worker.
  c.push_back(small_font(placed(check("CheckBox4", "ディレクトリの一括変換", false), 8, 240, 129, 17)));
  c.push_back(small_font(placed(check("CheckBox7", "DUAL CORE用２スレッド動作", false, true), 8, 264, 153, 17)));
  c.push_back(placed(button("Button6", "b(1)WAVファイルの読み込み"), 8, 104, 153, 25));
  c.push_back(disabled(placed(button("Button7", "b(2)保存ファイルの設定"), 8, 136, 145, 25)));
  c.push_back(placed(edit("Edit11", "", true), 168, 104, 385, 20));
  c.push_back(placed(edit("Edit12", "", true), 168, 136, 385, 20));
  c.push_back(placed(make(ControlKind::ProgressBar, "ProgressBar2", "", true), 56, 168, 569, 16));
  c.push_back(placed(label("Label16", "thread 1", true), 8, 80));
  c.push_back(placed(label("Label15", "thread 2", true), 8, 168));

  // Filter test commands and the memo they write into.
  c.push_back(button("Button8", "test hibert"));
  c.push_back(button("Button9", "hibert dat read"));
  c.push_back(make(ControlKind::Memo, "Memo1", "", false));
  return c;
}

struct Handler {
  const char* control;
  void (TForm1::*run)();
};

// OnClick handlers by control. A check box's handler runs after its state has changed.
const Handler kHandlers[] = {
    {"Button1", &TForm1::Button1Click},       {"Button2", &TForm1::Button2Click},
    {"Button3", &TForm1::Button3Click},       {"Button4", &TForm1::Button4Click},
    {"Button5", &TForm1::Button5Click},       {"Button6", &TForm1::Button6Click},
    {"Button7", &TForm1::Button7Click},       {"Button10", &TForm1::Button10Click},
    {"ComboBox1", &TForm1::ComboBox1Click},   {"CheckBox9", &TForm1::CheckBox9Click},
    {"CheckBox10", &TForm1::CheckBox10Click}, {"CheckBox11", &TForm1::CheckBox11Click},
    {"CheckBox12", &TForm1::CheckBox12Click}, {"CheckBox15", &TForm1::CheckBox15Click},
    {"CheckBox20", &TForm1::CheckBox20Click}, {"CheckBox26", &TForm1::CheckBox26Click},
    {"Button8", &TForm1::Button8Click},       {"Button9", &TForm1::Button9Click},
};

// What a checked setting is, in English, for the detail of its box.
const char* setting_meaning(std::string_view control) {
  static const std::pair<const char*, const char*> kMeanings[] = {
      {"Edit3", "the target rate, Hz"},
      {"Edit5", "the stop-band attenuation, dB"},
      {"Edit6", "the pass band as a fraction of fs/2"},
      {"Edit7", "the range of the sinc sum"},
      {"Edit9", "the size of the sine table"},
      {"Edit13", "the cut-off of the zero-insertion FIR as a fraction of fs"},
      {"Edit14", "the attenuation of the zero-insertion FIR, dB"},
      {"Edit15", "the transition width of the zero-insertion FIR as a fraction of fs"},
      {"Edit17", "the volume, dB"},
      {"Edit19", "the number of threads (0: the machine's, at most 8)"},
  };
  for (const auto& [name, meaning] : kMeanings)
    if (control == name) return meaning;
  return "a setting";
}

// 0.5 -> "0.5", 50 -> "50".
std::string real_to_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

TForm1::TForm1(Host& host, JobControl& jobs, TForm2& form2, TForm3& form3)
    : host_(host),
      jobs_(jobs),
      form2_(form2),
      form3_(form3),
      caption_("FFT法による2倍アップサンプリング　試作品"),
      font_name_("ＭＳ Ｐゴシック"),
      controls_(designed_controls()) {
  for (std::size_t i = 0; i < controls_.size(); ++i) index_.emplace(controls_[i].name, i);
  open_dialog_ = {"WAVファイルの選択", "*.wav|*.wav", "*.wav", ""};
  save_dialog_ = {"保存するファイル名を設定", "*.wav|*.wav", "*.wav", ""};

  in_dir_.clear();
  out_dir_.clear();
  set_title("Tavo");
  file_list_.clear();
  set_text("ComboBox1", "44100");
  set_text("Edit3", text("ComboBox1"));
  set_visible("CheckBox5", false);
  set_visible("CheckBox6", false);
  set_visible("CheckBox7", false);
  set_checked("CheckBox6", false);
  set_visible("ProgressBar2", false);
  set_visible("Edit11", false);
  set_visible("Edit12", false);
  set_visible("Label15", false);
  set_visible("Label16", false);
  set_text("Edit8", "_x2");
  designed_values_ = controls_;
  host_.message_box(
      "このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。動作の保障はありません。",
      "ご注意", MsgButtons::Ok);
}

TForm1::~TForm1() {
  if (!closed_) FormClose();
}

void TForm1::Show() {
  if (visible_) return;
  visible_ = true;
  listeners_.notify("Form1");
}

void TForm1::Close() {
  if (closed_) return;
  FormClose();
  closed_ = true;
  visible_ = false;
  listeners_.notify("Form1");
  host_.main_window_closed();
}

bool TForm1::CloseQuery() {
  // Closing stops the conversion and throws its unfinished output away: only the user can say
  // that is what they meant.
  if (closed_ || !conversion_probe_ || !conversion_probe_()) return true;
  return host_.message_box(kCloseWhileConvertingText, "確認", MsgButtons::OkCancel) == kMsgOk;
}

// --- Controls ------------------------------------------------------------------------------

const Control* TForm1::find_control(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &controls_[it->second];
}

const Control& TForm1::control(std::string_view name) const {
  const Control* c = find_control(name);
  if (!c) throw std::out_of_range("no control named " + std::string(name));
  return *c;
}

Control& TForm1::mutable_control(std::string_view name) { return const_cast<Control&>(control(name)); }

template <class T>
bool TForm1::assign(std::string_view name, T Control::*field, const T& value) {
  Control& c = mutable_control(name);
  if (c.*field == value) return false;  // an unchanged value tells no one and runs nothing
  c.*field = value;
  listeners_.notify(c.name);
  return true;
}

void TForm1::set_text(std::string_view name, const std::string& text) { assign(name, &Control::text, text); }

void TForm1::set_checked(std::string_view name, bool checked) {
  if (assign(name, &Control::checked, checked)) run_handler(name);
}

void TForm1::set_visible(std::string_view name, bool visible) { assign(name, &Control::visible, visible); }

void TForm1::set_enabled(std::string_view name, bool enabled) { assign(name, &Control::enabled, enabled); }

void TForm1::set_position(std::string_view name, int position) {
  assign(name, &Control::position, std::clamp(position, 0, 100));
}

void TForm1::append_line(std::string_view name, const std::string& line) {
  Control& c = mutable_control(name);
  c.lines.push_back(line);
  listeners_.notify(c.name);
}

void TForm1::run_handler(std::string_view name) {
  for (const Handler& h : kHandlers)
    if (name == h.control) {
      (this->*h.run)();
      return;
    }
}

bool TForm1::click(std::string_view name) {
  const Control* c = find_control(name);
  if (!c || !c->enabled || !c->visible) return false;
  if (c->kind == ControlKind::CheckBox)
    set_checked(name, !c->checked);  // runs the handler
  else
    run_handler(name);
  return true;
}

bool TForm1::select_item(std::string_view name, int index) {
  const Control& c = control(name);
  if (index < 0 || static_cast<std::size_t>(index) >= c.items.size()) return false;
  set_text(name, c.items[static_cast<std::size_t>(index)]);
  run_handler(name);
  return true;
}

void TForm1::set_title(const std::string& title) {
  if (title_ == title) return;
  title_ = title;
  host_.show_title(title_);
}

// --- Workflow ------------------------------------------------------------------------------

void TForm1::choose_input(const char* input_box, const char* output_box, unsigned worker) {
  std::string path;
  if (!host_.run_open_dialog(open_dialog_, path)) return;
  open_input(path, input_box, output_box, worker);
}

void TForm1::OpenInput(const std::string& path) { open_input(path, "Edit1", "Edit2", 1); }

void TForm1::open_input(const std::string& path, const char* input_box, const char* output_box, unsigned worker) {
  open_dialog_.file_name = path;
  // The chosen file is logged in worker 1's log for either worker.
  log_to(form2_, path);
  log_to(form2_, extract_file_dir(path));
  set_text(input_box, path);
  set_text(output_box, output_path_for(path, text("Edit8")));
  jobs_.start_job(1, worker);
}

void TForm1::choose_output(const char* output_box) {
  save_dialog_.file_name = extract_file_name(text(output_box));
  std::string path;
  if (!host_.run_save_dialog(save_dialog_, path)) return;
  save_dialog_.file_name = path;
  set_text(output_box, path);
}

void TForm1::Button1Click() { choose_input("Edit1", "Edit2", 1); }
void TForm1::Button6Click() { choose_input("Edit11", "Edit12", 2); }
void TForm1::Button3Click() { choose_output("Edit2"); }
void TForm1::Button7Click() { choose_output("Edit12"); }
void TForm1::Button2Click() {
  if (CloseQuery()) Close();
}

void TForm1::Button4Click() {
  if (!CheckSettings()) return;
  if (checked("CheckBox4")) {
    start_batch();
    return;
  }
  const std::string& in = text("Edit1");
  const std::string& out = text("Edit2");
  if (!in.empty() && (in == out || same_file(in, out))) {
    host_.message_box(kSelfOverwriteText, kErrorCaption, MsgButtons::Ok,
                      out + " is the input itself; choose another output name");
    return;
  }
  jobs_.start_job(2, 1);
}

void TForm1::Button5Click() {
  if (checked("CheckBox7")) form3_.set_visible(!form3_.Visible());
  form2_.set_visible(!form2_.Visible());
}

void TForm1::FormClose() {
  // Workers write into these windows: none may outlive them.
  jobs_.stop_all_and_wait();
  file_list_.clear();
  file_list_.shrink_to_fit();
}

// --- Settings ------------------------------------------------------------------------------

bool TForm1::CheckSettings() {
  // The box says it in the window's words; its detail names the setting, its value and what it
  // takes, for a reader without Japanese (the command line prints it).
  auto fail = [this](const char* message, const char* control, const std::string& takes) {
    host_.message_box(
        message, kErrorCaption, MsgButtons::Ok,
        std::string(control) + " (" + setting_meaning(control) + ") is '" + text(control) + "'; it takes " + takes);
    return false;
  };
  struct IntStep {
    const char* control;
    int minimum;
    const char* not_integer;
    const char* too_small;
    int maximum;  ///< checked after the designed steps (0: none)
  };
  auto whole_range = [](const auto& step) {
    return "a whole number from " + std::to_string(step.minimum) +
           (step.maximum > 0 ? " to " + std::to_string(step.maximum) : std::string(" up"));
  };
  const IntStep before_real[] = {
      {"Edit3", 1, "サンプリング周波数fsが整数ではありません。", "サンプリング周波数fsが正の整数ではありません。", 0},
      {"Edit7", 1, "積和計算する指数の範囲が整数ではありません。", "積和計算する指数の範囲が正の整数ではありません。",
       kMaxSincRange},
      {"Edit5", 50, "減衰量が整数ではありません。", "減推量が50以上の正の整数ではありません。", kMaxAttenDb},
  };
  const IntStep after_real = {"Edit9", 1, "sin テーブルの大きさが整数ではありません。",
                              "sin テーブルの大きさが正の整数ではありません。", kMaxSinTableSize};

  auto int_step = [&](const IntStep& step) {
    int value = 0;
    try {
      value = str_to_int(text(step.control));
    } catch (const EConvertError&) {
      return fail(step.not_integer, step.control, whole_range(step));
    }
    if (value < step.minimum) return fail(step.too_small, step.control, whole_range(step));
    return true;
  };

  for (const IntStep& step : before_real)
    if (!int_step(step)) return false;

  double pass_band = 0.0;
  try {
    pass_band = str_to_float(text("Edit6"));
  } catch (const EConvertError&) {
    return fail("通過域が実数ではありません。", "Edit6", "a number between 0 and 1");
  }
  if (!(pass_band > 0.0 && pass_band < 1.0))
    return fail("通過域が0～1内の範囲ではありません。", "Edit6", "a number between 0 and 1");

  if (!int_step(after_real)) return false;

  // Later checks follow the designed ones, so that those keep their order.
  struct UpperStep {
    const char* control;
    int minimum, maximum;
    const char* too_large;
  };
  const UpperStep upper[] = {
      {"Edit7", 1, kMaxSincRange, "積和計算する指数の範囲が32768以下の正の整数ではありません。"},
      {"Edit5", 50, kMaxAttenDb, "減衰量が50～250内の範囲ではありません。"},
      {"Edit9", 1, kMaxSinTableSize, "sin テーブルの大きさが1000000以下の正の整数ではありません。"},
  };
  for (const UpperStep& step : upper)
    if (str_to_int(text(step.control)) > step.maximum)
      return fail(step.too_large, step.control,
                  "a whole number from " + std::to_string(step.minimum) + " to " + std::to_string(step.maximum));

  // The zero-insertion FIR (overlap-add modes 1 and 2) runs at four times the rate: its cut-off
  // and transition width are fractions of that rate below its half. Its attenuation is bounded
  // as Edit5's (kMaxAttenDb).
  struct RealStep {
    const char* control;
    double low, high;
    bool open;  ///< the bounds themselves are outside
    const char* not_real;
    const char* out_of_range;
  };
  const RealStep reals[] = {
      {"Edit13", 0.0, 0.5, true, "零挿入FIRのcut offが実数ではありません。",
       "零挿入FIRのcut offが0～0.5内の範囲ではありません。"},
      {"Edit14", 50.0, static_cast<double>(kMaxAttenDb), false, "零挿入FIRの減衰量が実数ではありません。",
       "零挿入FIRの減衰量が50～250内の範囲ではありません。"},
      {"Edit15", 0.0, 0.5, true, "零挿入FIRの減衰幅が実数ではありません。",
       "零挿入FIRの減衰幅が0～0.5内の範囲ではありません。"},
  };
  for (const RealStep& step : reals) {
    const std::string takes = std::string("a number ") + (step.open ? "strictly " : "") + "between " +
                              real_to_text(step.low) + " and " + real_to_text(step.high);
    double value = 0.0;
    try {
      value = str_to_float(text(step.control));
    } catch (const EConvertError&) {
      return fail(step.not_real, step.control, takes);
    }
    const bool inside = step.open ? value > step.low && value < step.high : value >= step.low && value <= step.high;
    if (!inside) return fail(step.out_of_range, step.control, takes);
  }
  try {
    str_to_float(text("Edit17"));
  } catch (const EConvertError&) {
    return fail("Volume [dB]が実数ではありません。", "Edit17", "a number of dB");
  }
  int threads = -1;
  try {
    threads = str_to_int(text("Edit19"));
  } catch (const EConvertError&) {
  }
  if (threads < 0 || threads > kMaxThreads)
    return fail("スレッド数が0～64の整数ではありません。", "Edit19", "a whole number from 0 to 64");
  return true;
}

void TForm1::ComboBox1Click() { set_text("Edit3", text("ComboBox1")); }

void TForm1::CheckBox9Click() { zero_insertion_click("CheckBox9", "CheckBox10"); }
void TForm1::CheckBox10Click() { zero_insertion_click("CheckBox10", "CheckBox9"); }

void TForm1::zero_insertion_click(const char* self, const char* other) {
  // The two zero-insertion modes exclude each other, the mono and filter-off options and the
  // overlap-add of CheckBox8.
  if (checked(self)) {
    set_checked("CheckBox1", false);
    set_checked("CheckBox2", false);
    set_checked("CheckBox8", false);
    set_checked(other, false);
  } else {
    set_visible("CheckBox1", true);
    set_visible("CheckBox2", true);
  }
}

void TForm1::CheckBox12Click() {
  if (checked("CheckBox12")) set_checked("CheckBox2", false);
}

void TForm1::set_edit5_for_output_depth() {
  // The deeper output needs the stronger stop band.
  set_text("Edit5", checked("CheckBox11") || checked("CheckBox15") || checked("CheckBox20") || checked("CheckBox26")
                        ? "110"
                        : "100");
}

void TForm1::CheckBox11Click() {
  set_edit5_for_output_depth();
  if (checked("CheckBox11")) {
    set_checked("CheckBox15", false);
    set_checked("CheckBox20", false);
    set_checked("CheckBox26", false);
  }
}

void TForm1::CheckBox15Click() {
  set_edit5_for_output_depth();
  if (checked("CheckBox15")) {
    set_checked("CheckBox11", false);
    set_checked("CheckBox20", false);
    set_checked("CheckBox26", false);
  }
}

void TForm1::CheckBox20Click() {
  set_edit5_for_output_depth();
  if (checked("CheckBox20")) {
    set_checked("CheckBox11", false);
    set_checked("CheckBox15", false);
    set_checked("CheckBox26", false);
  }
}

void TForm1::CheckBox26Click() {
  set_edit5_for_output_depth();
  if (checked("CheckBox26")) {
    set_checked("CheckBox11", false);
    set_checked("CheckBox15", false);
    set_checked("CheckBox20", false);
  }
}

void TForm1::Button10Click() { set_text("Edit5", "60"); }

// --- Directory batch -----------------------------------------------------------------------

void TForm1::MakeFileList() {
  in_dir_ = extract_file_dir(text("Edit1"));
  out_dir_ = extract_file_dir(text("Edit2"));
  if (!batch_entries(in_dir_, extract_file_name(text("Edit1")), file_list_)) return;

  const bool two_workers = checked("CheckBox7");
  auto log_both = [&](const std::string& line) {
    log_to(form2_, line);
    if (two_workers) log_to(form3_, line);
  };
  log_both(" ");
  log_both("quantity of files =" + int_to_str(static_cast<long long>(file_list_.size())));
  for (const std::string& name : file_list_) log_both(name);
}

bool TForm1::batch_overwrites_input() const {
  // Every input lies in InDir and every output in OutDir, so an output can only replace an
  // input when both are the same folder. An entry written over itself (an empty suffix) would
  // lose its input. With two workers an output named like another entry would be written by
  // one worker while the other reads it; one worker converts entries in turn and asks before it
  // replaces an existing file, as for a single conversion.
  if (in_dir_ != out_dir_ && !same_file(in_dir_, out_dir_)) return false;
  const std::string& suffix = text("Edit8");
  const bool two_workers = checked("CheckBox7");
  const std::set<std::string> inputs(file_list_.begin(), file_list_.end());
  for (const std::string& name : file_list_) {
    const std::string out = output_path_for(name, suffix);
    if (out == name || (two_workers && inputs.count(out))) return true;
  }
  return false;
}

bool TForm1::batch_outputs_collide() {
  // x.wav and x.WAV both become x_x2.wav: the second would replace the first one's output and
  // both would be reported as converted.
  const std::string& suffix = text("Edit8");
  std::map<std::string, std::string> first_entry;  // output name -> the entry that makes it
  bool collide = false;
  for (const std::string& name : file_list_) {
    const std::string out = output_path_for(name, suffix);
    const auto [it, fresh] = first_entry.emplace(out, name);
    if (fresh) continue;
    log_to(form2_, "error: " + it->second + " and " + name + " would both be written to " + out);
    collide = true;
  }
  return collide;
}

void TForm1::start_batch() {
  MakeFileList();
  if (batch_overwrites_input()) {
    host_.message_box(kBatchSelfOverwriteText, kErrorCaption, MsgButtons::Ok,
                      "an output of the batch would be written over an input in " + in_dir_ +
                          "; change the suffix or the output folder");
    return;
  }
  if (batch_outputs_collide()) {
    host_.message_box(
        kBatchSameOutputText, kErrorCaption, MsgButtons::Ok,
        "two entries of the batch would be written to one output (the log names them); nothing is converted");
    return;
  }
  jobs_.start_job(3, 1);
  if (checked("CheckBox7")) jobs_.start_job(3, 2);
}

}  // namespace tavo
