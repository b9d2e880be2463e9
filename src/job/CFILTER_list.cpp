// CFILTER: the list job, its entries one after another or several at once.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "job/CFILTER.h"
#include "job/EntryPort.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

std::vector<ListEntry> CFILTER::list_entries() {
  if (!entries.empty()) return entries;
  const std::vector<std::string> files = window_.file_list();
  const std::string in_dir = window_.in_dir();
  const std::string out_dir = window_.out_dir();
  std::vector<ListEntry> list;
  list.reserve(files.size());
  for (const std::string& entry : files) {
    const std::string stem = entry.size() >= 4 ? entry.substr(0, entry.size() - 4) : std::string();
    // An empty folder (a chosen path without one) means the current folder, not the root.
    list.push_back({entry, join_path(in_dir, entry), join_path(out_dir, stem + settings.suffix + ".wav")});
  }
  return list;
}

void CFILTER::run_list() {
  boxes().enable_convert(false);
  const std::vector<ListEntry> list = list_entries();
  // The window's second worker takes every second entry of its folder list; a list of files
  // given one by one is the first worker's alone.
  const bool shared = entries.empty() && settings.two_workers;
  const std::size_t step = shared ? 2 : 1;
  std::vector<std::size_t> mine;
  for (std::size_t i = (shared && worker == 2 ? 1 : 0); i < list.size(); i += step) mine.push_back(i);

  const std::size_t at_once = shared ? 1 : files_at_once(list, mine);
  if (at_once > 1) {
    run_beside(list, mine, at_once);
  } else {
    for (const std::size_t i : mine) {
      // Asked to stop (the window closes): the entries not started yet are left alone.
      if (Terminated()) break;
      convert_entry(list[i], static_cast<int>(i) + 1, !entries.empty());
    }
  }
  own_header = false;
  boxes().enable_convert(true);
}

void CFILTER::convert_entry(const ListEntry& entry, int file_no, bool box_refusal) {
  own_header = false;
  log(" ");
  log("start file=" + entry.name);
  boxes().set_paths(entry.input, entry.output);
  report = JobReport{};
  JobReport begin;
  stamp(begin, JobReport::Step::Begin, file_no);
  send_report(begin);
  if (!read_wav_header(input_path(), true)) {
    report.refused = true;
    report_pass(file_no, false);
    return;
  }
  if (!format_supported()) {
    log("対応していません。");
    report.reason = unsupported_reason();
    report.refused = true;
    if (box_refusal)
      window_.message_box("対応していません。", "エラー", MsgButtons::Ok,
                          extract_file_name(entry.input) + ": " + report.reason);
    report_pass(file_no, false);
    return;
  }
  own_header = true;
  const bool ok = convert_file(file_no);
  report_pass(file_no, ok);
  own_header = false;
}

std::size_t CFILTER::files_at_once(const std::vector<ListEntry>& list, const std::vector<std::size_t>& mine) const {
  const int threads = WorkerPool::threads_for(settings.threads);
  const std::size_t most = std::min(mine.size(), static_cast<std::size_t>(std::max(threads, 1)));
  if (most < 2) return 1;
  // An output that is another entry's input is read by that entry after it was written, as one
  // worker in turn does it; beside each other, one would read what the other is writing.
  std::set<std::string> inputs, input_files;
  for (const std::size_t i : mine) {
    inputs.insert(full_path(list[i].input));
    if (std::string id = file_identity(list[i].input); !id.empty()) input_files.insert(std::move(id));
  }
  for (const std::size_t i : mine) {
    const std::string& out = list[i].output;
    if (inputs.count(full_path(out)) != 0 || inputs.count(full_path(link_target(out))) != 0) return 1;
    if (const std::string id = file_identity(out); !id.empty() && input_files.count(id) != 0) return 1;
  }
  return most;
}

void CFILTER::run_beside(const std::vector<ListEntry>& list, const std::vector<std::size_t>& mine,
                         std::size_t at_once) {
  const int threads = WorkerPool::threads_for(settings.threads);
  // The machine's threads shared out: the files at once, each with what is left.
  const int per_file = std::max(1, threads / static_cast<int>(at_once));

  // The worker's bar and the title show the share of the whole list done.
  std::mutex shown_mutex;
  std::vector<int> percent(mine.size(), 0);
  int shown = -1;
  auto show = [&](std::size_t k, int p) {
    const std::lock_guard<std::mutex> lock(shown_mutex);
    percent[k] = std::clamp(p, 0, 100);
    long long sum = 0;
    for (const int q : percent) sum += q;
    const int whole = static_cast<int>(sum / static_cast<long long>(percent.size()));
    if (whole == shown) return;
    shown = whole;
    window_.set_progress(worker, whole);
    window_.set_title(" " + int_to_str(whole) + "%");
  };

  std::atomic<std::size_t> next{0};
  auto slot = [&] {
    for (;;) {
      if (Terminated()) return;
      const std::size_t k = next.fetch_add(1);
      if (k >= mine.size()) return;
      const std::size_t i = mine[k];
      const int file_no = static_cast<int>(i) + 1;
      int last_percent = -1;
      EntryPort port(window_, worker, list[i].input, list[i].output, [&, k, file_no](int p) {
        if (p == last_percent) return;
        last_percent = p;
        JobReport r;
        r.step = JobReport::Step::Progress;
        r.worker = worker == 2 ? 2 : 1;
        r.file_no = file_no;
        r.input_path = list[i].input;
        r.output_path = list[i].output;
        r.percent = p;
        send_report(r);
        show(k, p);
      });
      CFILTER job(ui(), port);
      job.follow(*this);
      job.job_kind = job_kind;
      job.worker = worker;
      job.settings = settings;
      job.settings.threads = per_file;
      job.clock_seconds = clock_seconds;
      job.riff_limit_bytes = riff_limit_bytes;
      // The entry's lines reach the log before its report, as they do from one job in turn.
      job.on_report = [&port, sink = on_report](const JobReport& r) {
        if (r.step == JobReport::Step::Convert) port.flush();
        if (sink) sink(r);
      };
      try {
        job.convert_entry(list[i], file_no, !entries.empty());
      } catch (const std::exception& e) {  // nothing may escape the thread
        job.log(std::string("error: ") + e.what());
        job.close_io();
        job.release_buffers();
        job.report_pass(file_no, false);
      }
      port.flush();
      show(k, 100);
    }
  };
  std::vector<std::thread> slots;
  slots.reserve(at_once - 1);
  try {
    for (std::size_t s = 1; s < at_once; ++s) slots.emplace_back(slot);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones that started (and this one) take the whole list.
  }
  slot();
  for (std::thread& t : slots) t.join();
}

}  // namespace tavo
