// Pieces of the desktop window that need no running program: where a window opens beside
// another, and the texts made from the jobs' reports.
#include <gtest/gtest.h>

#include "gui/JobFeedback.h"
#include "gui/WindowPlace.h"

namespace tavo {
namespace {

// The gap between the windows is 4 pixels. To the right, x = 195 + 710 + 4 = 909 at the main
// window's y; below, y = 122 + 441 + 4 = 567 at its x.
TEST(PlaceBeside, RightWhenItFitsElseBelowElseRightPushedOntoTheScreen) {
  const QRect main(195, 122, 710, 441);  // the main window's designed frame
  const QSize log(209, 354);
  struct Case {
    const char* what;
    QRect screen;
    QPoint expected;
  };
  // The log needs 909 + 209 = 1118 in width or 567 + 354 = 921 in height. At 1024 x 768 neither
  // fits, so x moves back to 1024 - 209 = 815. On the 200 x 300 screen that would be negative, and
  // the top left corner wins.
  const Case cases[] = {
      {"room on the right", QRect(0, 0, 1280, 1024), QPoint(909, 122)},
      {"room below only", QRect(0, 0, 1024, 1000), QPoint(195, 567)},
      {"no room: pushed back, away from the left edge", QRect(0, 0, 1024, 768), QPoint(815, 122)},
      {"a screen to the right of another", QRect(1920, 0, 1920, 1080), QPoint(1920, 122)},
      {"larger than the screen: corner on the screen", QRect(0, 0, 200, 300), QPoint(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_beside(main, log, c.screen), c.expected);
  }
  // Exactly touching the screen's edge still fits.
  EXPECT_EQ(place_beside(main, log, QRect(0, 0, 909 + 209, 600)), QPoint(909, 122));
  // One pixel narrower than needed, while the height is exactly enough, so the place below is
  // taken. QRect::right() is left + width - 1, an easy source of an off-by-one error here.
  EXPECT_EQ(place_beside(main, log, QRect(0, 0, 909 + 208, 567 + 354)), QPoint(195, 567));
}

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
  // Each variant copies a report that is already filled in, so it differs only in the fields set
  // after the copy.
  JobReport clipped = done;
  clipped.clipped = 17;
  JobReport refused = done;
  refused.ok = false;
  refused.reason = "8-bit samples; Tavo reads 16- and 24-bit PCM";
  JobReport failed = refused;
  failed.reason.clear();
  struct Case {
    // A reference, so the reports must outlive the table.
    const JobReport& report;
    double seconds;
    const char* line;
  };
  // Seconds are rounded to one decimal: 1.24 gives 1.2 and 61.96 gives 62.0. The clip count
  // appears only for the report that has one. A failed conversion names the input and leaves the
  // time out.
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
