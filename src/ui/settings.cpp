#include "ui/settings.h"

#include <QSettings>
#include <QVariant>

namespace vestrak::ui {

namespace {

QString Key() {
  return QString::fromLatin1(kSettingsGroup) + QLatin1Char('/') +
         QString::fromLatin1(kAskBeforeOverwritingKey);
}

// A fresh settings object for each read or write, so that every access sees
// the file as it is now.
QSettings OpenSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromLatin1(kSettingsGroup), QString::fromLatin1(kSettingsGroup));
}

}  // namespace

QString SettingsFilePath() {
  return OpenSettings().fileName();
}

std::uint8_t ReadAskBeforeOverwriting() {
  QSettings settings = OpenSettings();
  const QVariant value = settings.value(Key());
  if (settings.status() != QSettings::NoError) {
    throw SettingsError("Can't read the settings file " + settings.fileName().toStdString());
  }
  if (!value.isValid()) return kAskBeforeOverwritingDefault;

  int number = kAskBeforeOverwritingDefault;
  switch (value.typeId()) {
    case QMetaType::QString: {
      bool ok = false;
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
      throw SettingsError("Invalid data type for " + Key().toStdString() + " in " +
                          settings.fileName().toStdString());
  }
  return static_cast<std::uint8_t>(number & 0xFF);
}

void WriteAskBeforeOverwriting(bool on) {
  QSettings settings = OpenSettings();
  settings.setValue(Key(), on ? 1 : 0);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw SettingsError("Can't write the settings file " + settings.fileName().toStdString());
  }
}

}  // namespace vestrak::ui
