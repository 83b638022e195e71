#include "mainwnd/dropped_file.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return QString();
    return urls.front().toLocalFile();
}
