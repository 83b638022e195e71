// What a drop on the window brings: the path of one local file, else nothing.
#pragma once

#include <QString>

class QMimeData;

// The local path when `data` holds exactly one URL and it names a local file (or folder: the
// open's checks refuse that one with their own message); empty for several URLs, a remote
// one, plain text or nothing.
QString DroppedFile(const QMimeData* data);
