/*
 * Edits one group of conversion settings on screen and words such a group as a single log line.
 * The constructor builds the controls and ends by filling them through set_values, which the two
 * preset buttons call as well; values reads the controls back into a new group. Both share shown_,
 * the group last filled in, which supplies what the controls cannot. The model form_ is only read
 * here, so a choice takes effect when the caller fetches values and applies it.
 */
#include "gui/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "form/TForm1.h"
#include "gui/Language.h"

namespace tavo {

namespace {

QString settings_tr(const char* source) { return QCoreApplication::translate(kSettingsContext, source); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The order here is the order of the depth list; set_values cannot select a depth that is left
// out.
constexpr OutputDepth kDepths[] = {OutputDepth::Designed16, OutputDepth::KeepInput, OutputDepth::Pcm24,
                                   OutputDepth::Pcm32,      OutputDepth::Float32,   OutputDepth::Float64};

// Outer spaces are cut: " 48000 " gives 48000, while an empty text, "44.1", "0" or a number above
// 2147483647 returns false. On false, rate has still been overwritten, so use it only after true.
bool whole_rate(const QString& text, int& rate) {
  bool ok = false;
  rate = text.trimmed().toInt(&ok);
  return ok && rate > 0;
}

}  // namespace

QString depth_text(OutputDepth depth) {
  switch (depth) {
    // Leaves the switch for the return below it, which also serves a value outside the listed
    // depths.
    case OutputDepth::Designed16: break;
    case OutputDepth::KeepInput: return settings_tr("入力と同じ（8bitは16bit）");
    case OutputDepth::Pcm24: return settings_tr("24bit");
    case OutputDepth::Pcm32: return settings_tr("32bit");
    case OutputDepth::Float32: return settings_tr("32bit float");
    case OutputDepth::Float64: return settings_tr("64bit float");
  }
  return settings_tr("16bit（設計どおり）");
}

std::string settings_line(const WindowSettings& s) {
  auto on_off = [](bool on) { return on ? settings_tr("あり") : settings_tr("なし"); };
  const QString rate = s.any_rate ? settings_tr("出力 %1 Hz（比率でエンジンを選ぶ）").arg(qs(s.rate))
                                  : settings_tr("出力 2倍（設計どおり）");
  // The count is compared as text: "0" stands for automatic, anything else is printed as it is.
  const QString threads = s.threads == "0" ? settings_tr("自動") : qs(s.threads);
  QStringList parts;
  parts << rate << (s.precise ? settings_tr("精度優先モード") : settings_tr("従来の演算")) << depth_text(s.depth)
        << (s.keep_channels ? settings_tr("モノはモノのまま") : settings_tr("モノは2チャンネルに（設計どおり）"))
        << settings_tr("EXTENSIBLE・浮動小数点の入力: %1").arg(on_off(s.more_formats))
        << settings_tr("RF64: %1").arg(on_off(s.rf64)) << settings_tr("メタデータ: %1").arg(on_off(s.metadata))
        << settings_tr("ディザ: %1").arg(on_off(s.dither)) << settings_tr("スレッド: %1").arg(threads);
  return (settings_tr("設定: ") + parts.join(settings_tr("、"))).toStdString();
}

// Keeps a reference to form, which must therefore outlive the dialog, but its own copy of shown.
SettingsDialog::SettingsDialog(const TForm1& form, const WindowSettings& shown, QWidget* parent)
    : QDialog(parent), form_(form), shown_(shown) {
  setObjectName(QStringLiteral("SettingsDialog"));
  setWindowTitle(settings_tr("設定"));
  auto caption = [&](const char* control) { return shown_text(kFormContext, form_.text(control)); };
  auto box = [&](const char* control) {
    auto* b = new QCheckBox(caption(control), this);
    b->setObjectName(QString::fromLatin1(control));
    return b;
  };

  // The output rate.
  auto* rate_group = new QGroupBox(settings_tr("出力のサンプリング周波数"), this);
  doubled_ = new QRadioButton(settings_tr("入力の2倍（設計どおり。11025 Hzは4倍の44100 Hz）"), rate_group);
  doubled_->setObjectName(QStringLiteral("RateDoubled"));
  any_rate_ = new QRadioButton(settings_tr("指定した周波数:"), rate_group);
  any_rate_->setObjectName(QStringLiteral("RateAny"));
  rate_ = new QComboBox(rate_group);
  rate_->setObjectName(QStringLiteral("Rate"));
  rate_->setEditable(true);
  // The validator limits typing only: an unfinished entry such as an empty field, and text set by
  // setEditText, still get through, so values() tests the rate again.
  rate_->setValidator(new QIntValidator(1, 0x7FFFFFFF, rate_));
  // Empty items and items with anything but digits are skipped, so each entry offered is a plain
  // number.
  for (const std::string& item : form_.control("ComboBox1").items)
    if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos) rate_->addItem(qs(item));
  auto* hz = new QLabel(QStringLiteral("Hz"), rate_group);
  engine_note_ = new QLabel(
      settings_tr("エンジンは比率で決まります: 2倍はFFT 2倍、4倍はFFT overlap add、その他はSINC。"), rate_group);
  engine_note_->setWordWrap(true);
  auto* rate_row = new QHBoxLayout;
  rate_row->addWidget(any_rate_);
  rate_row->addWidget(rate_, 1);
  rate_row->addWidget(hz);
  auto* rate_layout = new QVBoxLayout(rate_group);
  rate_layout->addWidget(doubled_);
  rate_layout->addLayout(rate_row);
  rate_layout->addWidget(engine_note_);
  // Radio buttons of one parent exclude each other, so once one is checked every switch toggles
  // doubled_, and this one connection sees both directions.
  connect(doubled_, &QRadioButton::toggled, this, [this] { rate_mode_changed(); });

  // How the samples are computed and written.
  auto* output_group = new QGroupBox(settings_tr("変換と出力"), this);
  precise_ = box("CheckBox24");
  depth_ = new QComboBox(output_group);
  depth_->setObjectName(QStringLiteral("Depth"));
  // The depth itself travels as item data, so reading it back depends neither on list positions
  // nor on the translated text.
  for (OutputDepth d : kDepths) depth_->addItem(depth_text(d), static_cast<int>(d));
  keep_channels_ = box("CheckBox25");
  dither_ = box("CheckBox22");
  threads_ = new QSpinBox(output_group);
  threads_->setObjectName(QStringLiteral("Threads"));
  threads_->setRange(0, 64);
  // Shown in place of the minimum, so 0 reads as automatic.
  threads_->setSpecialValueText(settings_tr("自動"));
  auto* output_layout = new QFormLayout(output_group);
  output_layout->addRow(precise_);
  output_layout->addRow(settings_tr("出力のビット数"), depth_);
  output_layout->addRow(keep_channels_);
  output_layout->addRow(dither_);
  output_layout->addRow(caption("Label21"), threads_);

  // The files.
  auto* files_group = new QGroupBox(settings_tr("ファイル"), this);
  more_formats_ = box("CheckBox19");
  rf64_ = box("CheckBox21");
  metadata_ = box("CheckBox23");
  auto* files_layout = new QVBoxLayout(files_group);
  for (QCheckBox* b : {more_formats_, rf64_, metadata_}) files_layout->addWidget(b);

  designed_ = new QPushButton(settings_tr("設計どおりの設定"), this);
  designed_->setObjectName(QStringLiteral("DesignedSettings"));
  cli_ = new QPushButton(settings_tr("コマンドラインの既定値"), this);
  cli_->setObjectName(QStringLiteral("CliDefaults"));
  // QDialog makes its push buttons auto-default; without this, Enter on a focused preset would
  // press it and replace the values in the controls.
  designed_->setAutoDefault(false);
  cli_->setAutoDefault(false);
  connect(designed_, &QPushButton::clicked, this, [this] { set_values(designed_window_settings(form_)); });
  connect(cli_, &QPushButton::clicked, this, [this] { set_values(cli_window_settings(form_)); });
  auto* presets = new QHBoxLayout;
  presets->addWidget(designed_);
  presets->addWidget(cli_);
  presets->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  ok_->setObjectName(QStringLiteral("SettingsOk"));
  cancel_->setObjectName(QStringLiteral("SettingsCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rate_group);
  layout->addWidget(output_group);
  layout->addWidget(files_group);
  layout->addLayout(presets);
  layout->addWidget(buttons);
  set_values(shown_);
}

// Searches the six setting boxes by the object name the constructor gave them; other names,
// "ComboBox1" for one, give null.
QCheckBox* SettingsDialog::check(const char* control) const {
  for (QCheckBox* b : {precise_, keep_channels_, more_formats_, rf64_, metadata_, dither_})
    if (b->objectName() == QLatin1String(control)) return b;
  return nullptr;
}

void SettingsDialog::rate_mode_changed() { rate_->setEnabled(any_rate_->isChecked()); }

void SettingsDialog::set_values(const WindowSettings& s) {
  // The new baseline for values(): after a preset, an unreadable rate falls back to the preset's
  // rate, not to the one the dialog opened with.
  shown_ = s;
  (s.any_rate ? any_rate_ : doubled_)->setChecked(true);
  rate_->setEditText(qs(s.rate));
  rate_mode_changed();
  precise_->setChecked(s.precise);
  depth_->setCurrentIndex(depth_->findData(static_cast<int>(s.depth)));
  keep_channels_->setChecked(s.keep_channels);
  more_formats_->setChecked(s.more_formats);
  rf64_->setChecked(s.rf64);
  metadata_->setChecked(s.metadata);
  dither_->setChecked(s.dither);
  bool ok = false;
  const int threads = QString::fromStdString(s.threads).toInt(&ok);
  // Text that is no number counts as 0, automatic; the spin box clamps the rest to its range, so
  // "100" becomes 64.
  threads_->setValue(ok ? threads : 0);
}

WindowSettings SettingsDialog::values() const {
  WindowSettings s = shown_;
  s.any_rate = any_rate_->isChecked();
  int rate = 0;
  // The field is read in either rate mode. With "48000" in shown_ and the field emptied, "48000"
  // stays; "044100" is stored as "44100".
  if (whole_rate(rate_->currentText(), rate)) s.rate = std::to_string(rate);
  s.precise = precise_->isChecked();
  s.depth = static_cast<OutputDepth>(depth_->currentData().toInt());
  s.keep_channels = keep_channels_->isChecked();
  s.more_formats = more_formats_->isChecked();
  s.rf64 = rf64_->isChecked();
  s.metadata = metadata_->isChecked();
  s.dither = dither_->isChecked();
  s.threads = std::to_string(threads_->value());
  return s;
}

}  // namespace tavo
