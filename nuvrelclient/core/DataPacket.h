#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <stdexcept>

// The server's index replies are data packets: an XML document whose root element holds, as its
// second element child, the rows; each row carries its values as the attributes "c0", "c1" ... This
// is the one reader of them. A reply that is not such a packet raises EDataPacket with a message for
// the log, and nothing of it is returned.

class EDataPacket : public std::runtime_error {
public:
    explicit EDataPacket(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// One row: its column values and its own XML text (for log lines about it).
class TDataRow {
public:
    int Number = 0; // 0-based position in the packet
    QString Xml;
    QMap<int, QString> Columns;

    bool Has(int column) const { return Columns.contains(column); }
    // The column's text; EDataPacket when the row has no such column.
    QString Text(int column) const;
    // The column's text, empty when missing.
    QString TextOr(int column) const { return Columns.value(column); }
    // The column as a decimal integer; EDataPacket when missing or no integer.
    int Int(int column) const;
};

// What a packet may hold at most: a larger reply is refused whole.
struct TDataPacketLimits {
    qsizetype MaxChars = 64 * 1024 * 1024;
    int MaxRows = 1000000;
};

// The rows of a packet. An empty (or blank) text is an empty packet.
QList<TDataRow> ReadDataPacket(const QString& xml, const TDataPacketLimits& limits = {});
