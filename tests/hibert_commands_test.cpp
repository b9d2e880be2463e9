// The main window's filter test commands: "test hibert" and "hibert dat read".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "support/FormFixture.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo {
namespace {

using Lines = std::vector<std::string>;

// Runs in a fresh current folder, where the command looks for its file.
class HibertCommands : public FormFixture {
 protected:
  // The old folder is noted before the switch, because TearDown needs it to switch back.
  void SetUp() override {
    FormFixture::SetUp();
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.str());
  }
  // The current folder belongs to the whole process, so a later test in the same run would
  // otherwise start in this test's folder.
  void TearDown() override { std::filesystem::current_path(old_cwd); }

  const Lines& memo() { return f().control("Memo1").lines; }

  // 16-byte records: 4 filler bytes, the coefficient, 4 filler bytes; `extra` bytes at the end.
  static void write_records(const std::vector<double>& values, int extra) {
    std::vector<std::uint8_t> bytes;
    for (double v : values) {
      // The bit pattern is copied into an integer so that the shifts below write the low byte
      // first on any host: 0.5 is 0x3FE0000000000000 and becomes six zero bytes, then E0, 3F.
      std::uint64_t u;
      std::memcpy(&u, &v, 8);
      for (int i = 0; i < 4; ++i) bytes.push_back(0xEE);
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
      for (int i = 0; i < 4; ++i) bytes.push_back(0xDD);
    }
    for (int i = 0; i < extra; ++i) bytes.push_back(0x7F);
    test::write_file("write4b.dat", bytes);
  }

  test::TempDir dir;
  std::filesystem::path old_cwd;
};

TEST_F(HibertCommands, DatReadListsWholeRecordsOnly) {
  struct Row {
    const char* name;
    int extra;
  };
  // Three records of 16 bytes make 48; the 2 extra bytes of the second row form no whole record,
  // so both rows expect the same three coefficients.
  for (const Row& row : {Row{"48 bytes", 0}, Row{"50 bytes", 2}}) {
    SCOPED_TRACE(row.name);
    // The memo keeps its lines between the rows, so only those added after this point are
    // compared.
    const std::size_t before = memo().size();
    write_records({0.5, -0.25, 1e-3}, row.extra);
    f().Button9Click();
    EXPECT_EQ(Lines(memo().begin() + static_cast<std::ptrdiff_t>(before), memo().end()),
              (Lines{"nfir0= 3", "1 0.5", "2 -0.25", "3 " + float_to_str(1e-3)}));
    EXPECT_EQ(f().nfir0, 3);
    ASSERT_EQ(f().fir0.size(), 13u);
    EXPECT_EQ(f().fir0[0], 0.5);
    EXPECT_EQ(f().fir0[1], -0.25);
    EXPECT_EQ(f().fir0[2], 1e-3);
  }
  EXPECT_EQ(float_to_str(1e-3), "0.001");
}

TEST_F(HibertCommands, DatReadWithoutFileLeavesOneErrorLineAndTheOldCoefficients) {
  // A good read first leaves one coefficient, 2.0, as the state that the failed read must not
  // touch.
  write_records({2.0}, 0);
  f().Button9Click();
  std::filesystem::remove("write4b.dat");
  const std::size_t before = memo().size();
  f().Button9Click();
  EXPECT_EQ(Lines(memo().begin() + static_cast<std::ptrdiff_t>(before), memo().end()),
            (Lines{"ERROR: can not open write4b.dat "}));
  EXPECT_EQ(f().nfir0, 1);
  EXPECT_EQ(f().fir0[0], 2.0);
}

TEST_F(HibertCommands, TestHibertDesignsFromTheWindowSettings) {
  f().Button10Click();  // Edit5 "60": the short filter
  f().Button8Click();
  EXPECT_EQ(memo(), (Lines{"nfir=  147", "=Original FIR coeff"}));
  // The design's own lines go to the first worker's log.
  const Lines& log = form2.lines();
  // This must stop the test on a short log, since size() - 3 is unsigned and would wrap round.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].rfind("norder=147 alfa0=", 0), 0u);
  EXPECT_EQ(log[log.size() - 2], "com_order=147 com_order2=73");
  EXPECT_EQ(log.back().rfind("wc0=0.8999999", 0), 0u);
  EXPECT_TRUE(form3.lines().size() <= 1u) << "nothing for the second worker";

  // The first run's two lines stay in the memo, so index 2 is the first line of the second run.
  f().set_text("Edit5", "100");
  f().Button8Click();
  EXPECT_EQ(memo().at(2), "nfir=  259");
}

TEST_F(HibertCommands, TestHibertWithoutANumberRaisesTheConversionError) {
  // The exception has to come before any line is written, which the empty memo shows.
  f().set_text("Edit6", "abc");
  EXPECT_THROW(f().Button8Click(), EConvertError);
  EXPECT_TRUE(memo().empty());
}

}  // namespace
}  // namespace tavo
