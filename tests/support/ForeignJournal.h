#pragma once
// A rollback journal made by hand as an attacker makes one, put beside a store from elsewhere: a valid header and no
// page records, then the record that names a super-journal. sqlite, rolling it back at the store's first read-write
// open, deletes the file the record names (relative names from the working folder) unless a child journal it lists
// points back; a FIFO there blocks the open. The header gives the store's own page size and count, so that a
// rollback leaves the store as it was.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace testsupport {

// Writes `<store>-journal` naming `superJournal`; false when the store's header cannot be read or the journal written.
inline bool writeForeignJournal(const QString &store, const QByteArray &superJournal)
{
    QFile database(store);
    if (!database.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = database.read(100);
    if (header.size() < 100)
        return false;
    const quint32 pageSize = qFromBigEndian<quint16>(header.constData() + 16) == 1
                                 ? 65536
                                 : qFromBigEndian<quint16>(header.constData() + 16);
    const quint32 pages = qFromBigEndian<quint32>(header.constData() + 28);
    const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const auto be32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    constexpr quint32 kSector = 512;
    // Magic, no records, a nonce, the store's size in pages, the sector and the page size; padded to a sector.
    QByteArray journal = magic + be32(0) + be32(0x5eed) + be32(pages) + be32(kSector) + be32(pageSize);
    journal.append(QByteArray(int(kSector) - journal.size(), '\0'));
    quint32 sum = 0;
    for (const char byte : superJournal)
        sum += quint32(qint32(static_cast<signed char>(byte)));
    journal += be32(0) + superJournal + be32(quint32(superJournal.size())) + be32(sum) + magic;
    QFile file(store + QStringLiteral("-journal"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(journal) == journal.size();
}

} // namespace testsupport
