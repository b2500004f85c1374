#pragma once
// The process's resident memory, as the kernel counts it.

#include <QByteArray>
#include <QFile>

namespace tarnwell::bench {

inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace tarnwell::bench
