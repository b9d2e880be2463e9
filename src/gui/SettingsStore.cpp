/*
 * Copies a WindowSettings to and from a QSettings store. Loading and saving walk the same two
 * tables, so a flag's key and a depth's name are the same in both directions, while the rate and
 * thread count are handled singly. Loading lays stored entries over the group passed in; saving
 * writes numbers unchecked, as their ranges are tested on loading.
 */
#include "gui/SettingsStore.h"

#include <QSettings>
#include <memory>

namespace tavo {

namespace {

struct Flag {
  const char* key;
  bool WindowSettings::*field;
};
// A new flag needs just a row here to be loaded and saved; renaming a key leaves values saved
// under the old one unread.
constexpr Flag kFlags[] = {
    {"rate/any", &WindowSettings::any_rate},
    {"conversion/precise", &WindowSettings::precise},
    {"output/keep_channels", &WindowSettings::keep_channels},
    {"input/more_formats", &WindowSettings::more_formats},
    {"output/rf64", &WindowSettings::rf64},
    {"output/metadata", &WindowSettings::metadata},
    {"output/dither", &WindowSettings::dither},
};
struct DepthName {
  OutputDepth depth;
  const char* name;
};
// Names instead of enum numbers keep saved files valid if OutputDepth is reordered.
constexpr DepthName kDepthNames[] = {
    {OutputDepth::Designed16, "designed"},
    {OutputDepth::KeepInput, "input"},
    {OutputDepth::Pcm24, "24"},
    {OutputDepth::Pcm32, "32"},
    {OutputDepth::Float32, "32f"},
    {OutputDepth::Float64, "64f"},
};

// Both bounds are included, and value is overwritten even when the result is false.
bool whole(const QVariant& v, int low, int high, int& value) {
  bool ok = false;
  value = v.toString().trimmed().toInt(&ok);
  return ok && value >= low && value <= high;
}

}  // namespace

std::unique_ptr<QSettings> settings_store() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tavo"),
                                     QStringLiteral("tavo"));
}

WindowSettings load_settings(QSettings& store, WindowSettings s) {
  for (const Flag& f : kFlags)
    if (store.contains(QLatin1String(f.key))) s.*f.field = store.value(QLatin1String(f.key)).toBool();
  int value = 0;
  if (store.contains(QStringLiteral("rate/hz")) && whole(store.value(QStringLiteral("rate/hz")), 1, 0x7FFFFFFF, value))
    s.rate = std::to_string(value);
  if (store.contains(QStringLiteral("conversion/threads")) &&
      whole(store.value(QStringLiteral("conversion/threads")), 0, 64, value))
    s.threads = std::to_string(value);
  // A missing key gives an empty text, which matches no name, so the depth already in s stays.
  const QString depth = store.value(QStringLiteral("output/depth")).toString();
  for (const DepthName& d : kDepthNames)
    if (depth == QLatin1String(d.name)) s.depth = d.depth;
  return s;
}

void save_settings(QSettings& store, const WindowSettings& s) {
  for (const Flag& f : kFlags) store.setValue(QLatin1String(f.key), s.*f.field);
  store.setValue(QStringLiteral("rate/hz"), QString::fromStdString(s.rate));
  store.setValue(QStringLiteral("conversion/threads"), QString::fromStdString(s.threads));
  for (const DepthName& d : kDepthNames)
    if (d.depth == s.depth) store.setValue(QStringLiteral("output/depth"), QLatin1String(d.name));
  // Writes the file now instead of leaving it to a later moment of QSettings' choosing.
  store.sync();
}

}  // namespace tavo
