/*
 * Shows a batch as a window with one row per file and turns job reports and worker percentages
 * into that row's state text. Row i of the tree and element i of entries_ are the same file, which
 * a report names as file_no = i + 1. The calls go show_list(), started(), then report() and
 * progress() while jobs run, and finished() at the end. A state is changed in entries_ first and
 * then drawn by show_entry(), so retranslate() can draw the whole list again from the entries
 * alone.
 */
#include "gui/BatchView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace tavo {

namespace {

QString batch_tr(const char* source) { return QCoreApplication::translate(kBatchContext, source); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// One decimal: 2.34 gives "2.3", and a negative time gives "0.0".
QString seconds_text(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds < 0.0 ? 0.0 : seconds);
  return QString::fromLatin1(buf);
}

}  // namespace

BatchView::BatchView(QWidget* parent)
    : QWidget(parent, Qt::Window),
      list_(new QTreeWidget(this)),
      stop_(new QPushButton(this)),
      summary_(new QLabel(this)) {
  setObjectName(QStringLiteral("Batch"));
  list_->setObjectName(QStringLiteral("BatchList"));
  list_->setColumnCount(2);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  stop_->setObjectName(QStringLiteral("BatchStop"));
  stop_->setEnabled(false);
  summary_->setObjectName(QStringLiteral("BatchSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(stop_, &QPushButton::clicked, this, [this] { stop(); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(summary_, 1);
  bottom->addWidget(stop_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(bottom);
  resize(640, 300);
  retranslate();
}

void BatchView::retranslate() {
  setWindowTitle(batch_tr("一括変換"));
  list_->setHeaderLabels({batch_tr("ファイル"), batch_tr("状態")});
  stop_->setText(batch_tr("中止"));
  for (std::size_t i = 0; i < entries_.size(); ++i) show_entry(i);
  // Built anew from the entries, so it follows the language; it stays empty until finished() has
  // set ended_.
  summary_->setText(ended_ ? summary_text() : QString());
}

void BatchView::show_list(const std::vector<std::string>& names) {
  entries_.clear();
  list_->clear();
  for (const std::string& name : names) {
    Entry e;
    e.name = name;
    entries_.push_back(e);
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, qs(name));
    // The entry must already be in entries_, as show_entry() reads it by index.
    show_entry(entries_.size() - 1);
  }
  // current_ holds indexes into the list just replaced, and beside_ tells how that batch ran, so
  // neither may carry over.
  current_[0] = current_[1] = -1;
  beside_[0] = beside_[1] = false;
  running_ = stopping_ = ended_ = false;
  stop_->setEnabled(false);
  summary_->clear();
}

void BatchView::started() {
  running_ = true;
  stopping_ = ended_ = false;
  stop_->setEnabled(true);
  summary_->clear();
}

void BatchView::stop() {
  if (!running_) return;
  // Set before the callback, so that a report arriving while it runs already counts as stopped.
  stopping_ = true;
  stop_->setEnabled(false);
  if (on_stop_) on_stop_();
}

void BatchView::report(const JobReport& r) {
  // A number outside the list, such as 0 or 4 with three entries, is dropped before it can index
  // entries_.
  if (r.step == JobReport::Step::Inspect || r.file_no < 1 || static_cast<std::size_t>(r.file_no) > entries_.size())
    return;
  const std::size_t i = static_cast<std::size_t>(r.file_no - 1);
  Entry& e = entries_[i];
  const int slot = r.worker == 2 ? 1 : 0;
  if (r.step == JobReport::Step::Progress) {
    // Entries converted beside each other tell their own percentages; the worker's bar is the
    // whole list's then.
    beside_[slot] = true;
    // With -1 here progress() leaves this worker's entries alone and cannot write the whole list's
    // percentage into one of them.
    current_[slot] = -1;
    if (e.state != State::Converting || e.percent == r.percent) return;
    e.percent = r.percent;
  } else if (r.step == JobReport::Step::Begin) {
    e.state = State::Converting;
    e.percent = 0;
    e.began = std::chrono::steady_clock::now();
    // progress() knows only the worker, so the entry is remembered here. After a worker's first
    // Progress report beside_ stays set until the next show_list(), and its bar is tied to no
    // entry.
    if (!beside_[slot]) current_[slot] = static_cast<int>(i);
  } else {
    e.report = r;
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - e.began).count();
    if (r.ok) {
      e.state = State::Done;
      e.percent = 100;
    } else if (stopping_ || r.outcome == JobReport::Outcome::Skipped || r.outcome == JobReport::Outcome::Declined) {
      e.state = State::Skipped;
      // Only a failure during a stop is put down to the stop; a skipped or declined file keeps its
      // own reason in state_text().
      e.stopped = stopping_ && r.outcome == JobReport::Outcome::Failed;
    } else {
      e.state = State::Failed;
    }
    // The slot is freed only if it still points at this entry, not at another one the worker has
    // begun.
    if (current_[slot] == static_cast<int>(i)) current_[slot] = -1;
  }
  show_entry(i);
}

void BatchView::progress(unsigned worker, int percent) {
  const int i = current_[worker == 2 ? 1 : 0];
  if (i < 0) return;
  Entry& e = entries_[static_cast<std::size_t>(i)];
  if (e.state != State::Converting || e.percent == percent) return;
  e.percent = percent;
  show_entry(static_cast<std::size_t>(i));
}

void BatchView::finished() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.state != State::Waiting && e.state != State::Converting) continue;
    // Never begun (or never ended) because the batch was stopped, or the folder lost the file.
    e.state = stopping_ ? State::Skipped : State::Failed;
    e.stopped = stopping_;
    show_entry(i);
  }
  running_ = false;
  ended_ = true;
  stop_->setEnabled(false);
  summary_->setText(summary_text());
}

QString BatchView::state_text(std::size_t i) const {
  const Entry& e = entries_[i];
  const JobReport& r = e.report;
  switch (e.state) {
    case State::Waiting: return batch_tr("待機中");
    case State::Converting: return batch_tr("変換中 %1%").arg(e.percent);
    case State::Done: {
      const QString depth = r.out_float ? batch_tr("%1bit float").arg(r.out_bits) : batch_tr("%1bit").arg(r.out_bits);
      const QString engine = qs(r.engine) + (r.precise ? batch_tr("・精度優先") : batch_tr("・従来の演算"));
      // One arg() call fills all six places in a single pass, so a "%1" inside the engine text
      // would not be filled by mistake.
      QString text = batch_tr("完了 — %1 Hz、%2 ch、%3、%4 frames、%5 秒、%6")
                         .arg(QString::number(r.out_rate), QString::number(r.out_channels), depth,
                              QString::number(r.frames_out), seconds_text(e.seconds), engine);
      if (r.clipped > 0) text += batch_tr("、クリップ %1").arg(r.clipped);
      return text;
    }
    case State::Failed:
      // Entries that finished() marked as failed got no Convert report, so there is no reason to
      // show.
      if (r.step != JobReport::Step::Convert) return batch_tr("失敗 — 変換されませんでした");
      return batch_tr("失敗 — %1")
          .arg(r.reason.empty() ? batch_tr("詳しくはログ（Log表示）を見てください。") : qs(r.reason));
    case State::Skipped:
      // Asked before the outcome, because an entry left over at a stop has no Convert report to
      // take one from.
      if (e.stopped) return batch_tr("スキップ — 中止しました");
      if (r.outcome == JobReport::Outcome::Declined) return batch_tr("スキップ — 既存の保存ファイルを残しました");
      return batch_tr("スキップ — 保存ファイルが既にあります");
  }
  return {};
}

QString BatchView::summary_text() const {
  int converted = 0, failed = 0, skipped = 0;
  for (const Entry& e : entries_) {
    // Each comparison adds 0 or 1: done, done, failed gives 2, 1, 0. Waiting and converting
    // entries count nowhere, but finished() leaves none of them.
    converted += e.state == State::Done;
    failed += e.state == State::Failed;
    skipped += e.state == State::Skipped;
  }
  return batch_tr("%1 件変換、%2 件失敗、%3 件スキップ").arg(converted).arg(failed).arg(skipped);
}

void BatchView::show_entry(std::size_t i) {
  if (QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i))) {
    item->setText(1, state_text(i));
    item->setToolTip(1, item->text(1));
  }
}

}  // namespace tavo
