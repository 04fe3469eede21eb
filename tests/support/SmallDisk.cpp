/*
 * Mounts a tmpfs of the given byte size on a temporary folder so writes can run into a full disk,
 * and detaches it when the object is destroyed.
 */
#include "SmallDisk.h"

#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(qint64 bytes)
{
    // Without root the mount is skipped and active() stays false.
    if (!m_dir.isValid() || geteuid() != 0)
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                        options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while files are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(4096, 'f');
    // Writes 4 KiB blocks until a write or flush falls short, leaving no space.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    return true;
}
