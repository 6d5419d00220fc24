/*
 * Carries trees of "name=value" objects over a TCP connection. On the way out a tree is flattened
 * into lines with markers, encoded as bytes closed by a lone dot and written to the socket. On the
 * way in the bytes gather in a reader until a whole message is there, and its lines are then
 * parsed back into a tree. The reader outlives each call, so a half-received message or several
 * messages arriving together are kept for later reads. A damaged tree costs only the rest of its
 * own message, while an oversized message ends the connection.
 */
#include "Client/core/multiuser/ExchangeObjects.h"

#include "platform/system/AnsiCodec.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace {

// The flat form is an object's lines, its end marker, then its child list. An object with the one
// line "cmd=x" and no children becomes "cmd=x", "<EndObject>", "<EmptyList>".
const QString EndObject = QStringLiteral("<EndObject>");
const QString EmptyList = QStringLiteral("<EmptyList>");
const QString BeginList = QStringLiteral("<BeginList>");
const QString EndList = QStringLiteral("<EndList>");

// Only the first "=" separates: "a=b=c" has the name "a" and the value "b=c". A line without "="
// is all name, so HasName finds it while GetValue gives an empty text.
QString nameOfLine(const QString& line) {
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

// AssignTo appends children, so the copy matches the source only because T starts with an empty
// list. Each derived class needs its own Clone through here, or AddCopy would turn it into its
// base type.
template <class T> std::unique_ptr<TExchangeObject> cloneAs(const TExchangeObject& self) {
    auto copy = std::make_unique<T>();
    self.AssignTo(*copy);
    return copy;
}

} // namespace

// ---- TExchangeObject --------------------------------------------------------------------------------

TExchangeObject::TExchangeObject() : children_(std::make_unique<TExchangeObjectList>()) {}

// Defined here because the list type is still incomplete where the header declares the class, and
// unique_ptr needs the complete type to delete it.
TExchangeObject::~TExchangeObject() = default;

std::unique_ptr<TExchangeObject> TExchangeObject::Clone() const {
    return cloneAs<TExchangeObject>(*this);
}

void TExchangeObject::AssignTo(TExchangeObject& target) const {
    target.lines_ = lines_;
    // Only the pointer is copied: source and copy then refer to the same data, which neither of
    // them frees.
    target.Data = Data;
    target.children_->AppendCopies(*children_);
}

void TExchangeObject::WriteText(QString& target) const {
    for (const QString& line : lines_) {
        target += line;
        target += QStringLiteral("\r\n");
    }
    children_->WriteText(target);
}

// The first matching line wins. Duplicates can get in through Lines(), and then reading, replacing
// and deleting a value all touch just the first.
int TExchangeObject::indexOfName(const QString& name) const {
    for (int i = 0; i < lines_.size(); ++i)
        if (nameOfLine(lines_[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TExchangeObject::GetValue(const QString& name) const {
    const int i = indexOfName(name);
    if (i < 0)
        return {};
    const QString& line = lines_[i];
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

void TExchangeObject::SetValue(const QString& name, const QString& value) {
    const int i = indexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines_.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    // The line keeps its place but takes the caller's spelling of the name.
    if (i >= 0)
        lines_[i] = line;
    else
        lines_.append(line);
}

bool TExchangeObject::HasName(const QString& name) const {
    return indexOfName(name) >= 0;
}

// A number outside the range of int also gives 0. HasName tells a stored 0 from a missing line,
// since SetInt writes "0" and does not delete.
int TExchangeObject::GetInt(const QString& name) const {
    bool ok = false;
    const int n = GetValue(name).toInt(&ok, 10);
    return ok ? n : 0;
}

std::unique_ptr<TExchangeObject> TRCManagerExchangeObject::Clone() const {
    return cloneAs<TRCManagerExchangeObject>(*this);
}
std::unique_ptr<TExchangeObject> TRCModuleExchangeObject::Clone() const {
    return cloneAs<TRCModuleExchangeObject>(*this);
}
std::unique_ptr<TExchangeObject> TRCResourceExchangeObject::Clone() const {
    return cloneAs<TRCResourceExchangeObject>(*this);
}
std::unique_ptr<TExchangeObject> TRDLockExchangeObject::Clone() const {
    return cloneAs<TRDLockExchangeObject>(*this);
}

// ---- TExchangeObjectList ----------------------------------------------------------------------------

TExchangeObjectList::~TExchangeObjectList() {
    Clear();
}

// The index is not checked here, unlike in Items: it must be from 0 to Count() - 1. Pointers to
// the deleted object become invalid.
void TExchangeObjectList::Delete(int i) {
    items_.erase(items_.begin() + i);
}

void TExchangeObjectList::Clear() {
    while (!items_.empty())
        items_.pop_back();
}

TExchangeObject* TExchangeObjectList::AddNew() {
    return Add(std::make_unique<TExchangeObject>());
}

// The returned pointer stays good while the list grows, because the vector moves the owning
// pointers and not the objects. It ends with Delete, Clear or the list itself.
TExchangeObject* TExchangeObjectList::Add(std::unique_ptr<TExchangeObject> object) {
    items_.push_back(std::move(object));
    return items_.back().get();
}

TExchangeObject* TExchangeObjectList::AddCopy(const TExchangeObject& object) {
    return Add(object.Clone());
}

void TExchangeObjectList::AppendCopies(const TExchangeObjectList& list) {
    // Counted first: a list may be appended to itself.
    const int n = list.Count();
    // Items are fetched by index because AddCopy may reallocate the vector, which would break an
    // iterator when the list is appended to itself.
    for (int i = 0; i < n; ++i)
        AddCopy(*list.Items(i));
}

std::unique_ptr<TExchangeObjectList> TExchangeObjectList::SelectByCmd(const QString& text) const {
    return SelectByCmds(QStringList{text});
}

// An object without a "cmd" line counts as having an empty command here, so an empty name selects
// it; FindByCmd skips such an object.
std::unique_ptr<TExchangeObjectList> TExchangeObjectList::SelectByCmds(const QStringList& names) const {
    auto result = std::make_unique<TExchangeObjectList>();
    for (const auto& item : items_)
        if (names.contains(item->GetCmd(), Qt::CaseInsensitive))
            result->AddCopy(*item);
    return result;
}

TExchangeObject* TExchangeObjectList::FindByCmd(const QString& text) const {
    return FindByValue(QStringLiteral("cmd"), text);
}

// HasName is tested first because GetValue also gives an empty text for a missing line, which
// would match an empty value. The list keeps ownership of the result.
TExchangeObject* TExchangeObjectList::FindByValue(const QString& name, const QString& value) const {
    for (const auto& item : items_)
        if (item->HasName(name) && item->GetValue(name).compare(value, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

void TExchangeObjectList::WriteText(QString& target) const {
    for (const auto& item : items_)
        item->WriteText(target);
}

// ---- TListCursor ------------------------------------------------------------------------------------

void TListCursor::WriteObject(const TExchangeObject& object) {
    Lines += object.Lines();
    Lines.append(EndObject);
    // Written even when there are no children, since the reader expects a list after every object.
    WriteList(object.Children());
}

void TListCursor::WriteList(const TExchangeObjectList& list) {
    if (list.Count() == 0) {
        Lines.append(EmptyList);
        return;
    }
    Lines.append(BeginList);
    for (int i = 0; i < list.Count(); ++i)
        WriteObject(*list.Items(i));
    Lines.append(EndList);
}

// The reference points into Lines and holds only while Lines is left unchanged.
const QString& TListCursor::take() {
    if (Position >= Lines.size())
        throw EExchangeFormatError("exchange message ends early");
    return Lines[Position++];
}

void TListCursor::readObject(TExchangeObject& object, int depth) {
    for (;;) {
        const QString& line = take();
        if (line == EndObject)
            break;
        object.Lines().append(line);
    }
    readList(object.Children(), depth);
}

void TListCursor::readList(TExchangeObjectList& list, int depth) {
    // Whatever the first line holds but "<EmptyList>" starts the list.
    if (take() == EmptyList)
        return;
    for (;;) {
        if (Position >= Lines.size())
            throw EExchangeFormatError("exchange list ends early");
        // Looked at without being consumed: if it is not the end marker, it is the first line of
        // the next object and readObject must still see it.
        if (Lines[Position] == EndList) {
            ++Position;
            return;
        }
        // Tested before AddNew, so the object that is too deep is not added. ReadList starts at 0
        // and its objects are at depth 1; an object at depth 64 is read, a child of it raises the
        // error.
        if (depth + 1 > MaxNesting)
            throw EExchangeFormatError("exchange objects nest too deep");
        readObject(*list.AddNew(), depth + 1);
    }
}

// ---- Framing ----------------------------------------------------------------------------------------

QByteArray EncodeExchangeMessage(const QStringList& lines) {
    QByteArray out;
    for (QString line : lines) {
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // A line "." goes out as ".." and so cannot be taken for the end of the message.
        if (line.startsWith(QLatin1Char('.')))
            out += '.';
        out += platform::toAnsi(line);
        out += "\r\n";
    }
    out += ".\r\n";
    return out;
}

// Leaves lines untouched unless a message is complete. With "a=1\r\n.\r\nb" buffered, the first LF
// at 4 yields "a=1", the next at 7 closes the message, 8 bytes are removed and "b" stays for the
// following call.
bool TExchangeMessageReader::TakeMessage(QStringList& lines) {
    // The buffer starts at the message being received; scanned_ bytes of it are already in partial_.
    for (;;) {
        const qsizetype lf = buffer_.indexOf('\n', scanned_);
        if (lf < 0)
            break;
        QByteArray line = buffer_.mid(scanned_, lf - scanned_);
        scanned_ = lf + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == ".") {
            buffer_.remove(0, scanned_);
            scanned_ = 0;
            lines = std::move(partial_);
            partial_.clear();
            return true;
        }
        if (line.startsWith(".."))
            line.remove(0, 1);
        partial_.append(platform::fromAnsi(line));
    }
    // Only the unfinished message is left in the buffer at this point. Its scanned lines are still
    // there, so the limit applies to the message as a whole and not to its last line.
    if (buffer_.size() > maxBytes_)
        throw EExchangeFormatError("exchange message exceeds the size limit");
    return false;
}

// The three go together: scanned_ is an offset into buffer_, and partial_ holds the lines before
// it.
void TExchangeMessageReader::Clear() {
    buffer_.clear();
    partial_.clear();
    scanned_ = 0;
}

// ---- Transports -------------------------------------------------------------------------------------

bool TCustomExchangeObjectTransport::Send(TExchangeObject& object) {
    // Changes the caller's object, and an empty Sender deletes its "sender" line. Children are not
    // stamped.
    object.SetSender(Sender);
    return SendObject(object);
}

// Nothing ties a reply to its request: the next message in order of arrival, even one already
// buffered, is appended to replies. Without one, replies stays as it was.
void TCustomExchangeObjectTransport::Request(TExchangeObject& object, TExchangeObjectList& replies) {
    Send(object);
    ReadList(replies);
}

TidExchangeObjectTransport::TidExchangeObjectTransport(QTcpSocket* connection, const QString& sender,
                                                       int readTimeoutMs, qint64 maxMessageBytes)
    : TCustomExchangeObjectTransport(sender), connection_(connection), readTimeoutMs_(readTimeoutMs),
      reader_(maxMessageBytes) {}

bool TidExchangeObjectTransport::IsConnected() const {
    return connection_ && connection_->state() == QAbstractSocket::ConnectedState;
}

bool TidExchangeObjectTransport::writeLines(const QStringList& lines) {
    if (!IsConnected())
        return false;
    if (connection_->write(EncodeExchangeMessage(lines)) < 0)
        return false;
    connection_->flush();
    // True means that the socket accepted the bytes, not that the peer received them.
    return true;
}

bool TidExchangeObjectTransport::SendObject(const TExchangeObject& object) {
    TListCursor cursor;
    cursor.WriteObject(object);
    return writeLines(cursor.Lines);
}

bool TidExchangeObjectTransport::SendList(const TExchangeObjectList& list) {
    TListCursor cursor;
    cursor.WriteList(list);
    return writeLines(cursor.Lines);
}

bool TidExchangeObjectTransport::readMessage(QStringList& lines, bool wait, bool fromSocket) {
    if (!connection_)
        return false;
    // One deadline covers the whole message, so a peer sending in small pieces does not extend the
    // wait. A time-out of -1 waits without limit.
    const QDeadlineTimer deadline(wait ? readTimeoutMs_ : 0);
    try {
        for (;;) {
            if (fromSocket)
                reader_.Append(connection_->readAll());
            fromSocket = true;
            // Tried before the connection is checked, so a message that came in just before the
            // peer closed is still delivered.
            if (reader_.TakeMessage(lines))
                return true;
            if (!wait || !IsConnected() || deadline.hasExpired())
                return false;
            if (!connection_->waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
    } catch (const EExchangeFormatError& e) {
        // The reason is not reset afterwards, so TakeReceived keeps returning false for this
        // transport.
        dropReason_ = QString::fromUtf8(e.what());
        reader_.Clear();
        connection_->abort();
        return false;
    }
}

template <class Parse> void TidExchangeObjectTransport::readParsed(Parse parse) {
    if (!IsConnected())
        return;
    TListCursor cursor;
    if (!readMessage(cursor.Lines, true))
        return;
    // The message has already been taken off the reader, so a parse error leaves the next one
    // readable and the connection open.
    try {
        parse(cursor);
    } catch (const EExchangeFormatError&) {
        // What was parsed before the damage stays.
    }
}

void TidExchangeObjectTransport::ReadObject(TExchangeObject& object) {
    readParsed([&](TListCursor& cursor) { cursor.ReadObject(object); });
}

void TidExchangeObjectTransport::ReadList(TExchangeObjectList& list) {
    readParsed([&](TListCursor& cursor) { cursor.ReadList(list); });
}

// Unlike ReadObject and ReadList, this does not ask for a live connection, so messages that
// arrived before a disconnect can still be collected. Reading the socket once also bounds the loop
// while a peer keeps sending.
bool TidExchangeObjectTransport::TakeReceived(std::vector<std::unique_ptr<TExchangeObjectList>>& lists) {
    TListCursor cursor;
    // The socket is read once; the messages it brought are then taken one by one. A message without
    // lines holds no list: it is passed over unparsed (a peer may send a great many of them).
    for (bool first = true; readMessage(cursor.Lines, false, first); first = false) {
        if (cursor.Lines.isEmpty())
            continue;
        auto list = std::make_unique<TExchangeObjectList>();
        cursor.Position = 0;
        try {
            cursor.ReadList(*list);
        } catch (const EExchangeFormatError&) {
        }
        // A damaged message still gives a list, holding what was parsed before the error.
        lists.push_back(std::move(list));
        cursor.Lines.clear();
    }
    // Lists taken before an oversized message remain in lists even when the result is false.
    return dropReason_.isEmpty();
}
