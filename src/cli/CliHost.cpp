#include "cli/CliHost.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "cli/Interrupts.h"

namespace tavo {

namespace {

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
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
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
  const std::string line = caption + ": " + text + (detail.empty() ? std::string() : " — " + detail);
  if (buttons == MsgButtons::OkCancel) return ask(line);
  if (caption == "ご注意") {
    // The start-up notice: once per run, and not at all with --quiet.
    if (policy_.quiet || notice_shown_) return kMsgOk;
    notice_shown_ = true;
  }
  console_.error_line(line);
  return kMsgOk;
}

int CliHost::ask(const std::string& question) {
  if (policy_.overwrite) {
    console_.error_line(question + " -> OK (--overwrite)");
    return kMsgOk;
  }
  if (!policy_.can_ask) {
    console_.error_line(question + " -> Cancel: no terminal to ask; -y (--overwrite) allows it");
    ++questions_declined_;
    return kMsgCancel;
  }
  const auto asked = std::chrono::steady_clock::now();
  console_.prompt(question + " [y/N] ");
  std::string reply;
  if (!read_answer(reply)) {  // end of input or Ctrl-C: no, whatever was typed so far
    console_.error_line("");
    reply.clear();
  }
  seconds_answering_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  if (!reply.empty() && std::tolower(static_cast<unsigned char>(reply[0])) == 'y') return kMsgOk;
  ++questions_declined_;
  return kMsgCancel;
}

}  // namespace tavo
