#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTcpSocket;
class TExchangeObjectList;

// One message of the multi-user link: ordered "name=value" lines (names compared ignoring case) and an
// owned list of child objects. Data travels with the object in memory only, never on the wire.
class TExchangeObject {
public:
    TExchangeObject();
    virtual ~TExchangeObject();
    TExchangeObject(const TExchangeObject&) = delete;
    TExchangeObject& operator=(const TExchangeObject&) = delete;

    // A new object of the same kind with this object's lines, data and copies of its children.
    virtual std::unique_ptr<TExchangeObject> Clone() const;
    // Replaces the target's lines and data by this object's; appends copies of the children to the
    // target's (its own children stay).
    virtual void AssignTo(TExchangeObject& target) const;
    // Lines each followed by CR LF, then the children's text.
    virtual void WriteText(QString& target) const;

    QString GetValue(const QString& name) const;
    // An empty value deletes the line: a key never travels empty.
    void SetValue(const QString& name, const QString& value);
    bool HasName(const QString& name) const;
    QString GetCmd() const { return GetValue(QStringLiteral("cmd")); }
    void SetCmd(const QString& text) { SetValue(QStringLiteral("cmd"), text); }
    void SetSender(const QString& text) { SetValue(QStringLiteral("sender"), text); }
    // 0 when missing or not a decimal number.
    int GetInt(const QString& name) const;
    void SetInt(const QString& name, int value) { SetValue(name, QString::number(value)); }

    QStringList& Lines() { return lines_; }
    const QStringList& Lines() const { return lines_; }
    void* Data = nullptr;
    TExchangeObjectList& Children() { return *children_; }
    const TExchangeObjectList& Children() const { return *children_; }

private:
    int indexOfName(const QString& name) const;

    QStringList lines_;
    std::unique_ptr<TExchangeObjectList> children_;
};

// Messages of the resource-competition and lock services: the same lines, told apart by their type.
class TRCManagerExchangeObject : public TExchangeObject {
public:
    std::unique_ptr<TExchangeObject> Clone() const override;
};
class TRCModuleExchangeObject : public TExchangeObject {
public:
    std::unique_ptr<TExchangeObject> Clone() const override;
};
class TRCResourceExchangeObject : public TExchangeObject {
public:
    std::unique_ptr<TExchangeObject> Clone() const override;
};
class TRDLockExchangeObject : public TExchangeObject {
public:
    std::unique_ptr<TExchangeObject> Clone() const override;
};

// An ordered list owning its objects.
class TExchangeObjectList {
public:
    TExchangeObjectList() = default;
    ~TExchangeObjectList();
    TExchangeObjectList(const TExchangeObjectList&) = delete;
    TExchangeObjectList& operator=(const TExchangeObjectList&) = delete;

    int Count() const { return int(items_.size()); }
    TExchangeObject* Items(int i) const { return items_.at(size_t(i)).get(); }
    void Delete(int i);
    // Frees from the last object to the first.
    void Clear();
    TExchangeObject* AddNew();
    TExchangeObject* Add(std::unique_ptr<TExchangeObject> object);
    TExchangeObject* AddCopy(const TExchangeObject& object);
    void AppendCopies(const TExchangeObjectList& list);
    // Copies of the objects whose "cmd" is the text (ignoring case), in order; the caller owns them.
    std::unique_ptr<TExchangeObjectList> SelectByCmd(const QString& text) const;
    std::unique_ptr<TExchangeObjectList> SelectByCmds(const QStringList& names) const;
    TExchangeObject* FindByCmd(const QString& text) const;
    TExchangeObject* FindByValue(const QString& name, const QString& value) const;
    void WriteText(QString& target) const;

private:
    std::vector<std::unique_ptr<TExchangeObject>> items_;
};

// Lines and a position: turns objects into the line form and back. Markers are compared exactly.
class TListCursor {
public:
    // Objects nested deeper than this in one message are a format error: the services nest a few
    // levels, and reading (and freeing) a tree goes one call deeper per level.
    static constexpr int MaxNesting = 64;

    QStringList Lines;
    int Position = 0;

    void WriteObject(const TExchangeObject& object);
    void WriteList(const TExchangeObjectList& list);
    // Raise EExchangeFormatError when the lines end before the object or list does, or when objects
    // nest deeper than MaxNesting; what was read so far stays in the target.
    void ReadObject(TExchangeObject& object) { readObject(object, 1); }
    void ReadList(TExchangeObjectList& list) { readList(list, 0); }

private:
    const QString& take();
    void readObject(TExchangeObject& object, int depth);
    void readList(TExchangeObjectList& list, int depth);
};

class EExchangeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message framing: lines in Windows-1251 ended by CR LF, a line "." closing the message. Every
// line that begins with "." gets one more dot, so a receiver that drops the first dot of a line
// beginning with ".." reads it unchanged. CR and LF inside a line are written as blanks: a value
// cannot add lines to a message.
QByteArray EncodeExchangeMessage(const QStringList& lines);

// Collects received bytes and hands out complete messages.
class TExchangeMessageReader {
public:
    explicit TExchangeMessageReader(qint64 maxMessageBytes) : maxBytes_(maxMessageBytes) {}
    void Append(const QByteArray& bytes) { buffer_.append(bytes); }
    // Takes the next complete message into lines. False when none is complete yet. Raises
    // EExchangeFormatError when the message being received has outgrown the size limit.
    bool TakeMessage(QStringList& lines);
    void Clear();

private:
    QByteArray buffer_;
    QStringList partial_;
    qsizetype scanned_ = 0;
    qint64 maxBytes_;
};

// Writes and reads exchange objects; the sender text goes into every object sent.
class TCustomExchangeObjectTransport {
public:
    explicit TCustomExchangeObjectTransport(const QString& sender) : Sender(sender) {}
    virtual ~TCustomExchangeObjectTransport() = default;

    virtual bool IsConnected() const = 0;
    virtual bool SendObject(const TExchangeObject& object) = 0;
    virtual bool SendList(const TExchangeObjectList& list) = 0;
    virtual void ReadObject(TExchangeObject& object) = 0;
    virtual void ReadList(TExchangeObjectList& list) = 0;

    bool Send(TExchangeObject& object);
    void Request(TExchangeObject& object, TExchangeObjectList& replies);

    QString Sender;
};

// The transport over one TCP connection that the socket client owns. Reading waits for one message
// at most the read time-out, without running an event loop; bytes that arrive while nobody reads
// are kept for the next read (or for TakeReceived). A peer whose message outgrows the size limit
// is disconnected.
class TidExchangeObjectTransport : public TCustomExchangeObjectTransport {
public:
    static constexpr qint64 DefaultMaxMessageBytes = 4 * 1024 * 1024;

    TidExchangeObjectTransport(QTcpSocket* connection, const QString& sender, int readTimeoutMs,
                               qint64 maxMessageBytes = DefaultMaxMessageBytes);

    bool IsConnected() const override;
    bool SendObject(const TExchangeObject& object) override;
    bool SendList(const TExchangeObjectList& list) override;
    // Failures are swallowed: the target keeps what was parsed so far.
    void ReadObject(TExchangeObject& object) override;
    void ReadList(TExchangeObjectList& list) override;

    // Without waiting: parses every complete message received so far as a list into lists (one list
    // per message; a message without lines gives none). False when the connection had to be dropped
    // for an oversized message.
    bool TakeReceived(std::vector<std::unique_ptr<TExchangeObjectList>>& lists);
    // The reason the connection was dropped, empty while it was not.
    QString DropReason() const { return dropReason_; }

private:
    bool writeLines(const QStringList& lines);
    // fromSocket false: only what was read before, until the wait (if any) needs more.
    bool readMessage(QStringList& lines, bool wait, bool fromSocket = true);
    template <class Parse> void readParsed(Parse parse);

    QPointer<QTcpSocket> connection_;
    int readTimeoutMs_;
    TExchangeMessageReader reader_;
    QString dropReason_;
};
