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

TEST(ReportTexts, ConversionEndNamesOutputFramesAndTimeOrWhyNot) {
  JobReport done;
  done.step = JobReport::Step::Convert;
  done.ok = true;
  done.input_path = "/in/take1.wav";
  done.output_path = "/out/take1_x2.wav";
  done.out_rate = 88200;
  done.frames_out = 529200;
  JobReport clipped = done;
  clipped.clipped = 17;
  JobReport refused = done;
  refused.ok = false;
  refused.reason = "8-bit samples; Tavo reads 16- and 24-bit PCM";
  JobReport failed = refused;
  failed.reason.clear();
  struct Case {
    const JobReport& report;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {done, 1.24, "変換完了: /out/take1_x2.wav 88200 Hz 529200 frames 1.2 s"},
      {done, 0.0, "変換完了: /out/take1_x2.wav 88200 Hz 529200 frames 0.0 s"},
      {clipped, 61.96, "変換完了: /out/take1_x2.wav 88200 Hz 529200 frames 62.0 s クリップ 17"},
      {refused, 0.3, "変換しませんでした: /in/take1.wav — 8-bit samples; Tavo reads 16- and 24-bit PCM"},
      {failed, 0.3, "変換しませんでした: /in/take1.wav — 詳しくはログ（Log表示）を見てください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(conversion_end_line(c.report, c.seconds), c.line);
  }
}

}  // namespace
}  // namespace tavo
