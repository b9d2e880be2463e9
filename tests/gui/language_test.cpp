// The window in Japanese and English: which language the locale and --lang choose, the
// translation sources against each other and against the window model, and the window, its
// boxes and its status line in English and after a change of language in the menu.
#include "gui/Language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QXmlStreamReader>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "gui/TavoApp.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo {
namespace {

// Sets the locale variables for one scope and puts back what was there.
class LocaleVars {
 public:
  // A null argument unsets its variable and "" sets it to an empty value. The tests need both,
  // since an unset and an empty variable are different inputs to the language choice.
  LocaleVars(const char* lc_all, const char* lc_messages, const char* lang) {
    const std::pair<const char*, const char*> set[] = {
        {"LC_ALL", lc_all}, {"LC_MESSAGES", lc_messages}, {"LANG", lang}};
    for (const auto& [name, value] : set) {
      const char* old = std::getenv(name);
      // The old value is copied into a string before the variable changes, because the pointer
      // from getenv may not survive setenv or unsetenv. A variable that was not set is kept as
      // nullopt, so that the destructor unsets it again instead of leaving it empty.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~LocaleVars() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }

 private:
  // The names are bare pointers, which is enough because they point to the string literals of the
  // constructor.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(LanguageChoice, TheLocaleChoosesAndLangOverrides) {
  for (const char* ja : {"ja_JP.UTF-8", "ja_JP", "ja", "ja.UTF-8", "ja_JP.eucJP", "ja_JP@cjknarrow"})
    EXPECT_EQ(language_for_locale(ja), Language::Japanese) << ja;
  // "jv_ID" shares only its first letter with "ja", and "fr_JA" has JA as the territory, so
  // neither a match on one letter nor a search anywhere in the name would pass.
  for (const char* other : {"en_US.UTF-8", "C", "C.UTF-8", "POSIX", "", "de_DE@euro", "jv_ID", "fr_JA"})
    EXPECT_EQ(language_for_locale(other), Language::English) << other;

  // A null variable is unset for the row, and a requested value of nullopt stands for a start
  // without --lang.
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    std::optional<Language> requested;
    Language chosen;
  };
  // The rows fix the precedence: a requested language beats the locale, then LC_ALL, LC_MESSAGES
  // and LANG count in that order. With LC_ALL=ja_JP, LC_MESSAGES=en_GB and LANG=en_US the answer
  // is Japanese; without LC_ALL, an English LC_MESSAGES beats a Japanese LANG.
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", std::nullopt, Language::Japanese},
      {nullptr, nullptr, "en_US.UTF-8", std::nullopt, Language::English},
      {nullptr, nullptr, nullptr, std::nullopt, Language::English},
      {"", "", "ja_JP.UTF-8", std::nullopt, Language::Japanese},  // empty ones do not count
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", std::nullopt, Language::English},
      {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", std::nullopt, Language::Japanese},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::English, Language::English},
      {nullptr, nullptr, "en_US.UTF-8", Language::Japanese, Language::Japanese},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so an unset variable is traced as "-".
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_messages ? c.lc_messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    // Lives for one row only: its destructor restores the environment before the next row sets its
    // own.
    LocaleVars vars(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(choose_language(c.requested), c.chosen);
  }

  EXPECT_EQ(language_named("ja"), Language::Japanese);
  EXPECT_EQ(language_named("en"), Language::English);
  for (const char* wrong : {"", "jp", "EN", "en_US", "de"}) EXPECT_EQ(language_named(wrong), std::nullopt) << wrong;
}

bool has_japanese(const QString& s) {
  // The ranges cover CJK punctuation with the kana, the common ideographs, and the full-width and
  // half-width forms. An ideographic space (U+3000) therefore counts as Japanese, while the em
  // dash of the English status line does not.
  static const QRegularExpression kJapanese(
      QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return s.contains(kJapanese);
}
bool has_japanese(const std::string& s) { return has_japanese(QString::fromStdString(s)); }

// The placeholders %1..%9 of a text, in order of their numbers.
QString placeholders(const QString& s) {
  QStringList found;
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(s))
    found << m.captured();
  // Sorting lets a translation reorder its placeholders: "%2 of %1" and "%1 of %2" both give "%1
  // %2". Repeats are kept, so using %1 twice where the source has it once is a difference.
  found.sort();
  return found.join(QLatin1Char(' '));
}

struct TsEntry {
  QString translation;
  QString type;  ///< "unfinished", "vanished", "obsolete", or empty for a finished one
};
using TsFile = std::map<std::pair<QString, QString>, TsEntry>;  // (context, source) -> entry

// Reads one translation file in a single pass. The context and source last seen are remembered and
// paired with the next translation element, so this relies on each context's name coming before
// its messages and each source before its translation.
TsFile read_ts(const char* language) {
  QFile file(QStringLiteral(TAVO_TS_DIR "/tavo_%1.ts").arg(QLatin1String(language)));
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. After a
  // failure the reading goes on and the map may come back empty.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QXmlStreamReader xml(&file);
  TsFile entries;
  QString context, source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      TsEntry e;
      // The attributes must be read first: readElementText moves the reader on to the end tag,
      // where they are gone.
      e.type = xml.attributes().value(QLatin1String("type")).toString();
      e.translation = xml.readElementText();
      // emplace keeps the first entry and reports false for a second one with the same context and
      // source, which fails the test here.
      EXPECT_TRUE(entries.emplace(std::make_pair(context, source), e).second)
          << language << ": twice: " << source.toStdString();
    }
  }
  // atEnd is also true after a parse error, so a damaged file would otherwise just yield the
  // entries read so far.
  EXPECT_FALSE(xml.hasError()) << language << ": " << xml.errorString().toStdString();
  return entries;
}

// Every designed text of the window model must be in both files: a control whose caption has
// no entry shows in Japanese in the English window.
TEST(Translations, TheJapaneseKeepsEveryDesignedTextAndEverySourceHasItsEnglish) {
  const TsFile ja = read_ts("ja");
  const TsFile en = read_ts("en");
  // With no entries the loop below would check nothing and pass.
  ASSERT_FALSE(ja.empty());
  for (const auto& [key, e] : ja) {
    SCOPED_TRACE(key.second.toStdString());
    EXPECT_EQ(e.translation, key.second) << "the designed text unchanged";
    EXPECT_TRUE(e.type.isEmpty()) << e.type.toStdString();
    EXPECT_EQ(en.count(key), 1u) << "no English";
  }
  // The reverse direction: with the loop above, both files must hold exactly the same keys.
  for (const auto& [key, e] : en) {
    SCOPED_TRACE(key.second.toStdString());
    EXPECT_EQ(ja.count(key), 1u) << "no Japanese";
    EXPECT_TRUE(e.type.isEmpty()) << e.type.toStdString();
    EXPECT_FALSE(e.translation.isEmpty());
    EXPECT_FALSE(has_japanese(e.translation)) << e.translation.toStdString();
    EXPECT_EQ(placeholders(e.translation), placeholders(key.second)) << "the same %1, %2, ...";
  }

  TavoApp app(true);
  std::vector<std::string> designed = {app.form1().Caption(), app.form1().OpenDialog1().title,
                                       app.form1().SaveDialog1().title};
  for (const Control& c : app.form1().controls()) {
    if (c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox || c.kind == ControlKind::Label)
      if (!c.text.empty()) designed.push_back(c.text);
    // Items made of digits alone, such as "1024", need no translation and are skipped, as are
    // empty ones.
    for (const std::string& item : c.items)
      if (item.find_first_not_of("0123456789") != std::string::npos) designed.push_back(item);
  }
  // Looking in the Japanese file is enough, since the loops above already require each of its keys
  // in the English one.
  for (const std::string& text : designed)
    EXPECT_EQ(ja.count({QString::fromLatin1(kFormContext), QString::fromStdString(text)}), 1u) << text;
}

class GuiLanguage : public ::testing::Test {
 protected:
  QWidget* w(const char* name) { return app.view1().widget(name); }
  QString shown(const char* name) {
    if (auto* b = qobject_cast<QAbstractButton*>(w(name))) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w(name))) return l->text();
    return {};
  }
  // Waits for earlier jobs before clicking, but not for a job the click starts: a caller that
  // checks such a job's result must call wait_jobs itself.
  void click(const char* name) {
    wait_jobs();
    QTest::mouseClick(w(name), Qt::LeftButton);
  }
  // Pumps the event loop instead of blocking, so that work handed to the GUI thread can still run
  // while the jobs finish.
  void wait_jobs() {
    app.host().ui().pump_until([this] { return app.jobs().running() == 0; });
  }
  std::string status() { return app.view1().status_bar()->currentMessage().toStdString(); }
  /// Every caption of the form as the widgets show it, by control name.
  std::map<std::string, QString> captions() {
    std::map<std::string, QString> all;
    for (const Control& c : app.form1().controls())
      if (c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox || c.kind == ControlKind::Label)
        all[c.name] = shown(c.name.c_str());
    return all;
  }

  // Declared before the app, so it is destroyed after it.
  test::TempDir dir;
  TavoApp app{true, {}, Language::English};
};

TEST_F(GuiLanguage, InEnglishNoJapaneseIsLeftAndTheBoxesExplainThemselves) {
  app.show();
  ASSERT_EQ(app.host().boxes().size(), 1u);
  EXPECT_EQ(app.host().boxes()[0].shown_caption, "Notice");
  EXPECT_FALSE(has_japanese(app.host().boxes()[0].shown_text)) << app.host().boxes()[0].shown_text;
  // A recorded box has two texts: text is what the model handed in, still Japanese, and shown_text
  // is what the user sees.
  EXPECT_EQ(app.host().boxes()[0].text.rfind("このプログラムは", 0), 0u) << "the model's text as designed";
  for (const auto& [name, text] : captions()) EXPECT_FALSE(has_japanese(text)) << name << ": " << text.toStdString();
  EXPECT_EQ(shown("Button1").toStdString(), "(1) Open a WAV file");
  EXPECT_FALSE(has_japanese(app.view1().windowTitle()));
  EXPECT_EQ(app.view1().menu_bar()->findChild<QMenu*>(QStringLiteral("LanguageMenu"))->title().toStdString(),
            "Language");
  EXPECT_TRUE(app.view1().language_action(Language::English)->isChecked());

  // The boxes of a refused file, of the settings check and of the output check; each in
  // English, the explanation after the text when the window has one.
  const std::string good = test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 4000));
  const std::string text_file = dir.file("notes.txt");
  test::write_file(text_file, {'t', 'e', 'x', 't', '\n'});
  test::WavLayout wide_fmt = test::stereo_ramp(44100, 100);
  wide_fmt.fmt_size = 24;
  // wide.wav must stay last, because the two checks after the loop read the latest box and expect
  // its explanation.
  for (const std::string& refused : {text_file, test::write_wav(dir.file("eight.wav"), test::stereo_ramp(44100, 100, 8)),
                                     dir.file("missing.wav"), test::write_wav(dir.file("wide.wav"), wide_fmt)}) {
    const std::size_t before = app.host().boxes().size();
    // The answer is queued before the click, since the file dialog opened by Button1 takes it from
    // there.
    app.host().confirm_open(refused);
    click("Button1");
    wait_jobs();
    ASSERT_EQ(app.host().boxes().size(), before + 1) << refused;
    const QtHost::BoxShown& box = app.host().boxes().back();
    EXPECT_EQ(box.shown_caption, "Error") << refused;
    EXPECT_FALSE(has_japanese(box.shown_text)) << box.shown_text;
  }
  EXPECT_NE(app.host().boxes().back().shown_text.find("WAVEFORMATEX"), std::string::npos);
  EXPECT_NE(app.host().boxes().back().shown_text.find("\n\nwide.wav: "), std::string::npos)
      << "the explanation in the box, after the text: " << app.host().boxes().back().shown_text;

  app.host().confirm_open(good);
  click("Button1");
  wait_jobs();
  const std::pair<const char*, const char*> bad_settings[] = {
      {"Edit3", "x"},       {"Edit3", "0"},  {"Edit7", "x"},    {"Edit7", "0"},  {"Edit5", "x"},     {"Edit5", "10"},
      {"Edit6", "x"},       {"Edit6", "2"},  {"Edit9", "x"},    {"Edit9", "0"},  {"Edit7", "40000"}, {"Edit5", "300"},
      {"Edit9", "2000000"}, {"Edit13", "x"}, {"Edit13", "0.7"}, {"Edit14", "x"}, {"Edit14", "10"},   {"Edit15", "x"},
      {"Edit15", "0.7"},    {"Edit17", "x"}, {"Edit19", "99"},
  };
  for (const auto& [control, value] : bad_settings) {
    SCOPED_TRACE(std::string(control) + "=" + value);
    // The valid value is put back at the end of each row, so that the next row has only its own
    // error and the conversion after the loop runs with good settings.
    const std::string kept = app.form1().text(control);
    app.form1().set_text(control, value);
    const std::size_t before = app.host().boxes().size();
    click("Button4");
    ASSERT_EQ(app.host().boxes().size(), before + 1);
    const QtHost::BoxShown& box = app.host().boxes().back();
    EXPECT_EQ(box.shown_caption, "Error");
    EXPECT_FALSE(has_japanese(box.shown_text)) << box.shown_text;
    // The explanation names the control at fault after a blank line, for Edit3 as "Edit3 (".
    EXPECT_NE(box.shown_text.find(std::string("\n\n") + control + " ("), std::string::npos) << box.shown_text;
    app.form1().set_text(control, kept);
  }

  click("Button4");
  wait_jobs();
  // rfind with position 0 tests for a prefix: it gives 0 only if the text starts with it. The rate
  // is twice the 44100 Hz of take.wav, and the path is that of the output.
  EXPECT_EQ(status().rfind("Converted: " + dir.file("take_x2.wav") + " 88200 Hz ", 0), 0u) << status();
  app.host().answer_message(kMsgCancel);
  click("Button4");  // the output exists: the question, kept
  wait_jobs();
  EXPECT_EQ(app.host().boxes().back().shown_caption, "Confirm");
  EXPECT_FALSE(has_japanese(app.host().boxes().back().shown_text)) << app.host().boxes().back().shown_text;
  // Here the status names the input file, not the output that was left alone.
  EXPECT_EQ(status().rfind("Not converted: " + good + " — ", 0), 0u) << status();
  EXPECT_FALSE(has_japanese(status())) << status();

  // The question before closing during a conversion.
  app.form1().set_conversion_probe([] { return true; });
  // The probe reports a running conversion without a real one, and the queued Cancel answers the
  // question, so CloseQuery must refuse to close.
  app.host().answer_message(kMsgCancel);
  EXPECT_FALSE(app.form1().CloseQuery());
  EXPECT_EQ(app.host().boxes().back().shown_text, "A conversion is running. Stop it and quit?");
  EXPECT_EQ(app.host().boxes().back().shown_caption, "Confirm");
  app.form1().set_conversion_probe({});
}

// The menu switches the open window: every text, the title and the status line; back in
// Japanese they are the designed texts exactly.
TEST_F(GuiLanguage, TheMenuSwitchesTheOpenWindowBothWays) {
  app.show();
  app.host().confirm_open(test::write_wav(dir.file("take.wav"), test::stereo_ramp(44100, 4000)));
  click("Button1");
  click("Button4");
  wait_jobs();
  ASSERT_EQ(status().rfind("Converted: ", 0), 0u) << status();
  // Taken while take.wav is loaded, for comparison after switching to Japanese and back.
  std::map<std::string, QString> english = captions();

  app.view1().language_action(Language::Japanese)->trigger();
  EXPECT_EQ(app.language(), Language::Japanese);
  EXPECT_TRUE(app.view1().language_action(Language::Japanese)->isChecked());
  // The model keeps the designed Japanese texts whatever the window shows, so it serves as the
  // reference here.
  for (const auto& [name, text] : captions())
    EXPECT_EQ(text.toStdString(), app.form1().text(name)) << name << ": the designed text";
  EXPECT_EQ(shown("Label1").toStdString(), "サンプリング周波数 44100 Hz");
  EXPECT_EQ(app.view1().windowTitle().toStdString(), app.form1().Caption());
  // The message from before the switch is itself translated, with its path and rate kept.
  EXPECT_EQ(status().rfind("変換完了: " + dir.file("take_x2.wav") + " 88200 Hz ", 0), 0u) << status();
  EXPECT_EQ(app.view1().menu_bar()->findChild<QMenu*>(QStringLiteral("LanguageMenu"))->title().toStdString(),
            "言語 (Language)");
  // Boxes from now on are in Japanese too.
  app.host().confirm_open(dir.file("missing.wav"));
  click("Button1");
  wait_jobs();
  EXPECT_EQ(app.host().boxes().back().shown_caption, "エラー");
  EXPECT_EQ(app.host().boxes().back().shown_text.rfind("ファイルが開けません。\n\n", 0), 0u);

  app.view1().language_action(Language::English)->trigger();
  std::map<std::string, QString> now = captions();
  EXPECT_EQ(now["Label1"], QString()) << "the refused file is not shown";
  // Label1 was filled in the first snapshot and is empty since the refused file, so it would break
  // the comparison. It is dropped from both maps together with Label2.
  for (std::map<std::string, QString>* m : {&now, &english}) {
    m->erase("Label1");
    m->erase("Label2");
  }
  EXPECT_EQ(now, english);
}

}  // namespace
}  // namespace tavo
