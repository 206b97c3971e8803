/*
 * Reads and writes the stored rows of kOptionRows through QSettings, one key per row under the
 * "Vestrak/" prefix. LoadOptions walks the rows and sets each Options member through the row's
 * member pointer, either from ReadStored or from the row's default. StoreOptions walks the same
 * rows, writes only the stored ones, then syncs and checks the status. Each access opens its own
 * QSettings, so no settings object is kept between calls.
 */
#include "ui/settings.h"

#include <QSettings>
#include <QVariant>

namespace vestrak::ui {

namespace {

QString Key(const OptionRow& row) {
  return QString::fromLatin1(kSettingsGroup) + QLatin1Char('/') + QString::fromLatin1(row.Key);
}

// A fresh settings object for each read or write, so that every access sees
// the file as it is now.
QSettings OpenSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromLatin1(kSettingsGroup), QString::fromLatin1(kSettingsGroup));
}

std::int32_t ReadStored(const OptionRow& row) {
  QSettings settings = OpenSettings();
  const QVariant value = settings.value(Key(row));
  if (settings.status() != QSettings::NoError) {
    throw SettingsError("Can't read the settings file " + settings.fileName().toStdString());
  }
  if (!value.isValid()) return row.Default;

  int number = row.Default;
  switch (value.typeId()) {
    case QMetaType::QString: {
      bool ok = false;
      // A text that fails to parse keeps the row's default, which still goes through the range
      // test or the 8-bit mask below.
      const int read = value.toString().toInt(&ok, 10);
      if (ok) number = read;
      break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      number = static_cast<int>(value.toLongLong());
      break;
    default:
      throw SettingsError("Invalid data type for " + Key(row).toStdString() + " in " +
                          settings.fileName().toStdString());
  }
  if (row.Kind == OptionKind::kNumber) {
    return number >= row.Min && number <= row.Max ? number : row.Default;
  }
  // A flag keeps only its low 8 bits: 300 (0x12C) reads as 44, and 256 reads as 0.
  return number & 0xFF;
}

}  // namespace

QString SettingsFilePath() {
  return OpenSettings().fileName();
}

Options LoadOptions() {
  Options options;
  for (const OptionRow& row : kOptionRows)
    options.*row.Field = row.Stored ? ReadStored(row) : row.Default;
  return options;
}

void StoreOptions(const Options& options) {
  QSettings settings = OpenSettings();
  for (const OptionRow& row : kOptionRows) {
    if (!row.Stored) continue;
    const std::int32_t value = options.*row.Field;
    // Any nonzero flag is written as 1, whatever number it holds.
    settings.setValue(Key(row), row.Kind == OptionKind::kNumber ? value : (value != 0 ? 1 : 0));
  }
  // The status is checked only after sync, so a failure in any of the writes above surfaces here
  // as one error.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw SettingsError("Can't write the settings file " + settings.fileName().toStdString());
  }
}

}  // namespace vestrak::ui
