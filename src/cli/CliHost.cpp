/*
 * Answers dialogs and message boxes without a window, using one slot for a box that was shown but
 * not yet printed. A plain message goes into the slot; take_box hands it to a caller to print,
 * while flush_box prints it here. Holding another box first prints the one already there, so the
 * last box stays unprinted until one of those two is called. A question skips the slot unless
 * nobody can be asked, when its refusal is held like a message.
 */
#include "cli/CliHost.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

#include "cli/Interrupts.h"

namespace tavo {

namespace {

constexpr const char* kProgram = "tavo-convert: ";

// Each answer serves one dialog: a second call without a new answer returns false and leaves path
// unchanged.
bool take(std::optional<std::string>& answer, std::string& path) {
  if (!answer) return false;
  path = *answer;
  answer.reset();
  return true;
}

// One answer line from standard input. False at its end, or when Ctrl-C arrives meanwhile: the
// question then counts as declined and the job is stopping anyway.
bool read_answer(std::string& reply) {
  reply.clear();
  for (;;) {
    if (interrupt_signal() != 0) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The 100 ms limit brings the loop back to the interrupt check even when nothing is typed.
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
    // Reading single bytes leaves whatever follows the newline for the next question.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    reply += c;
  }
}

}  // namespace

bool CliHost::run_open_dialog(const FileDialog&, std::string& path) { return take(open_answer_, path); }

bool CliHost::run_save_dialog(const FileDialog&, std::string& path) { return take(save_answer_, path); }

int CliHost::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                         const std::string& detail) {
  Box box{caption, text, detail};
  if (buttons == MsgButtons::OkCancel) return ask(box);
  if (caption == "ご注意") {
    // The window's start-up notice: once per run, and only with --classic.
    if (!policy_.notice || notice_shown_) return kMsgOk;
    notice_shown_ = true;
    console_.error_line(box.words());
    return kMsgOk;
  }
  hold(std::move(box));
  return kMsgOk;
}

void CliHost::hold(Box box) {
  flush_box();
  held_ = std::move(box);
}

std::optional<CliHost::Box> CliHost::take_box(const std::string& name) {
  // The empty name is ruled out first because find would match it in every detail.
  if (!held_ || (!held_->detail.empty() && (name.empty() || held_->detail.find(name) == std::string::npos)))
    return std::nullopt;
  std::optional<Box> box = std::move(held_);
  // A moved-from optional still holds a value, so it must be reset.
  held_.reset();
  return box;
}

void CliHost::flush_box() {
  if (!held_) return;
  const Box box = std::move(*held_);
  held_.reset();
  // With detail D, note N and words C: T this gives "D: N (C: T)"; without detail, "C: T: N".
  std::string line = box.detail.empty() ? box.words() : box.detail;
  if (!box.note.empty()) line += ": " + box.note;
  if (!box.detail.empty()) line += " (" + box.words() + ")";
  console_.error_line(kProgram + line);
}

int CliHost::ask(const Box& question) {
  const std::string english = question.detail.empty() ? question.words() : question.detail;
  if (policy_.overwrite) {
    if (!policy_.quiet) console_.error_line(kProgram + english + " yes (--overwrite)");
    return kMsgOk;
  }
  if (!policy_.can_ask) {
    // Said with the file's line: kept, nobody to ask.
    Box declined = question;
    declined.note = "no terminal to ask; -y (--overwrite) replaces it";
    hold(std::move(declined));
    ++questions_declined_;
    return kMsgCancel;
  }
  const auto asked = std::chrono::steady_clock::now();
  console_.prompt(kProgram + english + (question.detail.empty() ? "" : " (" + question.words() + ")") + " [y/N] ");
  std::string reply;
  if (!read_answer(reply)) {  // end of input or Ctrl-C: no, whatever was typed so far
    console_.error_line("");
    reply.clear();
  }
  seconds_answering_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  // Only the first character counts, and an empty reply means no.
  if (!reply.empty() && std::tolower(static_cast<unsigned char>(reply[0])) == 'y') return kMsgOk;
  ++questions_declined_;
  return kMsgCancel;
}

}  // namespace tavo
