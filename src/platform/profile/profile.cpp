// The per-user setting store over QSettings in its native format. Reading creates nothing: the
// file and its group appear with the first value written.
#include "platform/profile/profile.h"

#include <QSettings>
#include <QVariant>

#include "platform/prompts/prompts.h"

namespace platform {

namespace {

QString& Company()
{
    static QString company = QString::fromLatin1(kCompanyKey);
    return company;
}

QString Key(const QString& section, const QString& entry) { return section + '/' + entry; }

// The stored value, or an invalid one when nothing readable is stored.
QVariant Read(const QString& section, const QString& entry)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, Company(), ApplicationName());
    if (settings.status() != QSettings::NoError)
        return {};  // unreadable or damaged: as if nothing were stored
    return settings.value(Key(section, entry));
}

bool Write(const QString& section, const QString& entry, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, Company(), ApplicationName());
    settings.setValue(Key(section, entry), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace

void SetRegistryKey(const QString& company) { Company() = company; }

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    bool ok = false;
    const int value = Read(section, entry).toInt(&ok);
    return ok ? value : defaultValue;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return Write(section, entry, value);
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    const QVariant value = Read(section, entry);
    return value.metaType().id() == QMetaType::QString ? value.toString() : defaultValue;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return Write(section, entry, value);
}

}  // namespace platform
