#include "cli/CliHost.h"

#include <cctype>
#include <iostream>

namespace tavo {

namespace {

bool take(std::optional<std::string>& answer, std::string& path) {
  if (!answer) return false;
  path = *answer;
  answer.reset();
  return true;
}

}  // namespace

bool CliHost::run_open_dialog(const FileDialog&, std::string& path) { return take(open_answer_, path); }

bool CliHost::run_save_dialog(const FileDialog&, std::string& path) { return take(save_answer_, path); }

int CliHost::message_box(const std::string& text, const std::string& caption, MsgButtons buttons) {
  if (buttons == MsgButtons::OkCancel) return ask(text, caption);
  if (caption == "ご注意") {
    // The start-up notice: once per run, and not at all with --quiet.
    if (policy_.quiet || notice_shown_) return kMsgOk;
    notice_shown_ = true;
  }
  console_.error_line(caption + ": " + text);
  return kMsgOk;
}

int CliHost::ask(const std::string& text, const std::string& caption) {
  const std::string question = caption + ": " + text;
  if (policy_.overwrite) {
    console_.error_line(question + " -> OK (--overwrite)");
    return kMsgOk;
  }
  if (!policy_.can_ask) {
    console_.error_line(question + " -> Cancel: no terminal to ask; -y (--overwrite) allows it");
    ++questions_declined_;
    return kMsgCancel;
  }
  console_.prompt(question + " [y/N] ");
  std::string reply;
  if (!std::getline(std::cin, reply)) console_.error_line("");  // end of input: no
  if (!reply.empty() && std::tolower(static_cast<unsigned char>(reply[0])) == 'y') return kMsgOk;
  ++questions_declined_;
  return kMsgCancel;
}

}  // namespace tavo
