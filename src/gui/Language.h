// The window's language: Japanese (the designed texts) or English. The window model and the jobs
// write the designed Japanese texts; the Qt front end shows them through Qt's translators, with
// those texts as the source texts (tavo_ja.ts keeps each as it is, tavo_en.ts gives its English).
#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

enum class Language { Japanese, English };

// The translation contexts: the main window model's controls, caption and dialog titles; the
// message boxes (the model's and the jobs'); the front end's own texts about the jobs; the menus.
inline constexpr const char* kFormContext = "Form1";
inline constexpr const char* kBoxContext = "MessageBox";
inline constexpr const char* kFeedbackContext = "JobFeedback";
inline constexpr const char* kMenuContext = "Menu";

/// "ja" or "en".
const char* language_code(Language language);
/// The language a --lang value names ("ja", "en"), or none.
std::optional<Language> language_named(std::string_view code);
/// Japanese for a locale name of Japanese ("ja", "ja_JP", "ja_JP.UTF-8", "ja.UTF-8"), English
/// for any other (C, POSIX, en_US.UTF-8, de_DE, an empty name).
Language language_for_locale(std::string_view locale);
/// The locale that names the messages' language, as the C library takes it: the first set of
/// LC_ALL, LC_MESSAGES and LANG; empty when none is.
std::string messages_locale();
/// --lang when given, else the language of messages_locale().
Language choose_language(const std::optional<Language>& requested);

/// The translators of one language installed in the application: the window's own (built into
/// the program) and Qt's for its standard buttons and dialogs (when the system has them). The
/// views already shown retranslate when told (TavoApp::set_language). Needs a QCoreApplication.
class Translation {
 public:
  Translation();
  ~Translation();
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

  /// Replaces the installed translators by those of `language`. False when the window's own
  /// translation is missing from the program (the designed Japanese texts then show).
  bool install(Language language);
  Language language() const { return language_; }

 private:
  std::unique_ptr<QTranslator> own_;
  std::unique_ptr<QTranslator> qt_;
  Language language_ = Language::Japanese;
};

/// What the window shows for a designed text of `context`: its translation; for a text with
/// numbers in it that has none as it stands ("サンプリング周波数 44100 Hz"), the translation of
/// its form with the numbers as %1, %2, ... ("サンプリング周波数 %1 Hz"), the numbers put back;
/// else the text itself.
QString shown_text(const char* context, const std::string& text);

}  // namespace tavo
