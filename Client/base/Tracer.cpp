#include "Client/base/Tracer.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"

#include "platform/system/SecretMask.h"
#include "platform/system/ShellOpen.h"
#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// ---- TCustomTracer ----

TCustomTracer::TCustomTracer(bool enabled, TTraceLineEvent onLine)
    : Enabled(enabled), OnLine(std::move(onLine)) {}

void TCustomTracer::WriteLine(const QString& text) {
    if (OnLine)
        OnLine(*this, text);
}

void TCustomTracer::Trace(const QString& text) {
    if (Enabled)
        WriteLine(platform::maskSecrets(text));
}

void TCustomTracer::TraceObject(const QObject* object) {
    if (Enabled)
        WriteLine(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nil"));
}

void TCustomTracer::TraceFmt(const QString& format, const QVariantList& arguments) {
    if (!Enabled)
        return;
    // One pass over the format, so an argument's own "%2" is never taken for a placeholder.
    QString text;
    text.reserve(format.size());
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1].isDigit()) {
            int j = i + 1;
            int n = 0;
            while (j < format.size() && format[j].isDigit() && j - i <= 2)
                n = n * 10 + format[j++].digitValue();
            if (n >= 1 && n <= arguments.size()) {
                text += arguments[n - 1].toString();
                i = j - 1;
                continue;
            }
        }
        text += format[i];
    }
    WriteLine(platform::maskSecrets(text));
}

void TCustomTracer::TraceDateTime(const QDateTime& value) {
    if (!Enabled)
        return;
    // A midnight value shows as the date alone.
    const bool dateOnly = value.time() == QTime(0, 0);
    WriteLine(value.toString(dateOnly ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy H:mm:ss")));
}

void TCustomTracer::Clear() {
    if (Enabled)
        DoClear();
}

QString TCustomTracer::GetText() {
    QString text;
    DoGetText(text);
    return text;
}

void TCustomTracer::BeginBlock() {
    if (Enabled)
        DoBeginBlock();
}

void TCustomTracer::EndBlock(QChar frame) {
    if (!Enabled)
        return;
    DoEndBlock(frame);
    DoAfterBlock();
}

void TCustomTracer::PushContext(const QString& name) {
    Contexts.append(name);
}

void TCustomTracer::PopContext() {
    if (!Contexts.isEmpty())
        Contexts.removeLast();
}

void TCustomTracer::Show() {
    DoShow();
}

void TCustomTracer::SaveToFile(const QString& fileName) {
    DoSaveToFile(fileName);
}

QString TCustomTracer::ContextText() const {
    QStringList parts;
    for (const QString& name : Contexts) {
        bool quote = name.isEmpty();
        for (QChar c : name)
            if (c.unicode() <= ' ' || c == '"' || c == '.')
                quote = true;
        if (quote) {
            QString q = name;
            q.replace("\"", "\"\"");
            parts << '"' + q + '"';
        } else {
            parts << name;
        }
    }
    return parts.join('.');
}

// ---- TMemoTracer ----

TMemoTracer::TMemoTracer(bool enabled) : TCustomTracer(enabled) {}

void TMemoTracer::DoGetText(QString& text) {
    text = Lines.join('\n');
}

void TMemoTracer::WriteLine(const QString& text) {
    if (Lines.size() >= MaxLines) {
        // An open block keeps its lines: they reach the file only when it ends.
        if (BlockStart < 0) {
            Lines.clear();
        } else if (BlockStart > 0) {
            Lines.erase(Lines.begin(), Lines.begin() + BlockStart);
            BlockStart = 0;
        } else {
            // The block alone fills the memory: its older lines leave it too. A file tracer keeps them
            // for the block's end, and the frame stays as wide as the block's longest line.
            const QStringList older = Lines.mid(1);
            for (const QString& line : older)
                DroppedBlockWidth = std::max(DroppedBlockWidth, static_cast<int>(line.size()));
            DoBlockOverflow(older);
            Lines.erase(Lines.begin() + 1, Lines.end());
        }
    }
    Lines.append(text);
    TCustomTracer::WriteLine(text);
}

void TMemoTracer::DoClear() {
    Lines.clear();
    BlockStart = -1;
    DroppedBlockWidth = 0;
}

void TMemoTracer::DoBeginBlock() {
    // A nested begin continues the open block, so none of its lines is lost.
    if (BlockStart >= 0)
        return;
    BlockStart = Lines.size();
    DroppedBlockWidth = 0;
    Lines.append(QString());
}

int TMemoTracer::BlockWidth() {
    if (BlockStart < 0 || BlockStart >= Lines.size())
        return 0;
    qsizetype width = DroppedBlockWidth;
    for (qsizetype i = BlockStart; i < Lines.size(); ++i)
        width = std::max(width, Lines[i].size());
    return static_cast<int>(width);
}

QString TMemoTracer::BlockLine(QChar frame) {
    return QString(BlockWidth(), frame);
}

void TMemoTracer::DoEndBlock(QChar frame) {
    if (BlockStart < 0 || BlockStart >= Lines.size())
        return;
    const QString line = BlockLine(frame);
    Lines[BlockStart] = line;
    Lines.append(line);
}

void TMemoTracer::DoAfterBlock() {
    BlockStart = -1;
    DroppedBlockWidth = 0;
}

void TMemoTracer::DoSaveToFile(const QString& fileName) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // Each entry ends with its line end, so the next entry (and whatever a reader appends) starts a
    // line of its own.
    QByteArray bytes;
    for (const QString& line : Lines)
        bytes += line.toUtf8() + '\n';
    // An unwritten buffer (a full disk) leaves the earlier file rather than a short one.
    if (f.write(bytes) == bytes.size() && f.flush())
        f.commit();
}

// ---- TCustomFileTracer ----

namespace {

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

TCustomFileTracer::TCustomFileTracer(bool enabled, const QString& extension, const QString& name,
                                     const QString& appName, const QString& baseFolder)
    : TMemoTracer(enabled) {
    Folder = platform::resolvePathIgnoringCase(baseFolder, appName + QStringLiteral("/Tracer"));
    if (!QDir().mkpath(Folder))
        throw EInOutError(LocalizeString("Не удается создать папку журнала «%1».").arg(Folder));
    for (int n = 0;; ++n) {
        const QString path =
            joinPath(Folder, n == 0 ? name + extension
                                    : QStringLiteral("%1_%2%3").arg(name, QString::number(n), extension));
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (QFileInfo::exists(path))
                continue; // present but not ours to take
            throw EInOutError(LocalizeString("Не удается создать файл журнала «%1»: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        }
        // Another running tracer holds its file locked; on this system that is what keeps it from
        // being deleted.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const int err = errno;
            ::close(fd);
            throw EInOutError(LocalizeString("Не удается создать файл журнала «%1»: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        }
        FileName = path;
        FileOpen = true;
        break;
    }
}

TCustomFileTracer::~TCustomFileTracer() {
    if (FileOpen) {
        file_.flush();
        file_.close(); // closing the descriptor releases the lock
    }
}

void TCustomFileTracer::writeToFile(const QString& line) {
    file_.write(line.toUtf8());
    file_.write("\n", 1);
}

void TCustomFileTracer::WriteLine(const QString& text) {
    TMemoTracer::WriteLine(text);
    if (!FileOpen || BlockStart >= 0)
        return;
    writeToFile(Contexts.isEmpty() ? text : ContextText() + ' ' + text);
    file_.flush();
}

void TCustomFileTracer::DoClear() {
    TMemoTracer::DoClear();
    blockSpill_.reset();
    if (FileOpen) {
        file_.flush();
        file_.resize(0);
        file_.seek(0);
    }
}

void TCustomFileTracer::DoEndBlock(QChar frame) {
    TMemoTracer::DoEndBlock(frame);
    if (!FileOpen || BlockStart < 0 || BlockStart >= Lines.size()) {
        blockSpill_.reset();
        return;
    }
    writeToFile(Lines[BlockStart]);
    // The block's lines that left memory come between the frame and the lines still kept.
    if (blockSpill_) {
        blockSpill_->seek(0);
        while (!blockSpill_->atEnd())
            file_.write(blockSpill_->read(1 << 16));
        blockSpill_.reset();
    }
    for (qsizetype i = BlockStart + 1; i < Lines.size(); ++i)
        writeToFile(Lines[i]);
    file_.flush();
}

void TCustomFileTracer::DoBlockOverflow(const QStringList& lines) {
    if (!FileOpen)
        return;
    if (!blockSpill_) {
        blockSpill_ = std::make_unique<QTemporaryFile>(joinPath(Folder, QStringLiteral("block-XXXXXX.tmp")));
        if (!blockSpill_->open())
            blockSpill_.reset();
    }
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        // Without a place to keep them the lines go to the file at once, outside the frame.
        if (blockSpill_)
            blockSpill_->write(bytes);
        else
            file_.write(bytes);
    }
}

void TCustomFileTracer::DoShow() {
    // The user asked to see the log: a desktop that cannot open it says so, with the file's path.
    try {
        ShellExecuteFile(FileName, {}, QStringLiteral("Open"));
    } catch (const EShellExecuteError& e) {
        ShowError(e.Text());
    }
}

// ---- TAppDataFileTracer ----

QString AppDataTracerBaseFolder(const QString& vendor) {
    const QString appData = platform::specialFolderPath(platform::SpecialFolder::RoamingAppData);
    if (appData.isEmpty())
        return {};
    return platform::resolvePathIgnoringCase(appData, vendor);
}

TAppDataFileTracer::TAppDataFileTracer(bool enabled, const QString& extension, const QString& name,
                                       const QString& appName, const QString& vendor)
    : TCustomFileTracer(enabled, QStringLiteral(".txt"), name, appName, AppDataTracerBaseFolder(vendor)) {}
