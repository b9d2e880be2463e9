#include "gui/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdlib>

namespace tavo {

const char* language_code(Language language) { return language == Language::English ? "en" : "ja"; }

std::optional<Language> language_named(std::string_view code) {
  if (code == "ja") return Language::Japanese;
  if (code == "en") return Language::English;
  return std::nullopt;
}

Language language_for_locale(std::string_view locale) {
  // The language part ends at the territory, the codeset or the modifier.
  const std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
  return lang == "ja" ? Language::Japanese : Language::English;
}

std::string messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

Language choose_language(const std::optional<Language>& requested) {
  return requested ? *requested : language_for_locale(messages_locale());
}

Translation::Translation() = default;

Translation::~Translation() = default;  // a QTranslator takes itself out of the application

bool Translation::install(Language language) {
  language_ = language;
  // Removing the old ones first, so that a lookup never finds the other language's text.
  own_.reset();
  qt_.reset();
  auto own = std::make_unique<QTranslator>();
  const bool loaded = own->load(QStringLiteral(":/i18n/tavo_%1.qm").arg(QLatin1String(language_code(language))));
  if (loaded) {
    QCoreApplication::installTranslator(own.get());
    own_ = std::move(own);
  }
  // Qt's standard buttons (OK, キャンセル) and its file dialog; the English ones need none.
  if (language == Language::Japanese) {
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt.get());
      qt_ = std::move(qt);
    }
  }
  return loaded;
}

QString shown_text(const char* context, const std::string& text) {
  const QString exact = QCoreApplication::translate(context, text.c_str());
  if (exact != QString::fromStdString(text)) return exact;
  // The numbers of the text, and its form with %1, %2, ... in their places.
  std::string form;
  QStringList numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      form += text[i++];
      continue;
    }
    const std::size_t end = text.find_first_not_of("0123456789", i);
    numbers << QString::fromStdString(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    form += "%" + std::to_string(numbers.size());
    i = end == std::string::npos ? text.size() : end;
  }
  if (numbers.isEmpty() || numbers.size() > 9) return exact;
  const QString translated = QCoreApplication::translate(context, form.c_str());
  if (translated == QString::fromStdString(form)) return exact;
  QString shown = translated;
  for (const QString& n : numbers) shown = shown.arg(n);
  return shown;
}

}  // namespace tavo
