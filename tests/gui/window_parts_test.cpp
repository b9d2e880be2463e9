// Pieces of the desktop window that need no running program: the texts made from the jobs'
// reports.
#include <gtest/gtest.h>

#include "gui/JobFeedback.h"

namespace tavo {
namespace {

TEST(ReportTexts, UnreadableFileNamesTheFileAndTheReasonOrTheLog) {
  JobReport r;
  r.input_path = "/music/notes.txt";
  r.reason = "no RIFF header";
  EXPECT_EQ(unreadable_file_text(r), "WAVファイルとして読み込めません。\n/music/notes.txt\nno RIFF header");
  r.reason.clear();
  EXPECT_EQ(unreadable_file_text(r),
            "WAVファイルとして読み込めません。\n/music/notes.txt\n詳しくはログ（Log表示）を見てください。");
}

}  // namespace
}  // namespace tavo
