#pragma once

#include "Client/base/TracerIntf.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <memory>

class TCustomTracer;
using TTraceLineEvent = std::function<void(TCustomTracer& tracer, const QString& text)>;

// Base of the tracers: the interface operations, enabling and the context names. Every traced text
// passes through platform::maskSecrets first, so a connection string or driver message never puts a
// password into memory, a file or a listener.
class TCustomTracer : public ICustomTracer {
public:
    explicit TCustomTracer(bool enabled, TTraceLineEvent onLine = {});

    void Trace(const QString& text) override;
    void TraceObject(const QObject* object) override;
    using ICustomTracer::TraceFmt;
    void TraceFmt(const QString& format, const QVariantList& arguments) override;
    void TraceDateTime(const QDateTime& value) override;
    void Clear() override;
    QString GetText() override;
    bool GetEnabled() override { return Enabled; }
    void SetEnabled(bool enabled) override { Enabled = enabled; }
    void BeginBlock() override;
    void EndBlock(QChar frame) override;
    void PushContext(const QString& name) override;
    void PopContext() override;
    void Show() override;
    void SaveToFile(const QString& fileName) override;

    bool Enabled;
    TTraceLineEvent OnLine;
    QStringList Contexts;
    // The context names joined by "."; a name with blanks, quotes or dots is enclosed in double
    // quotes (quotes inside doubled).
    QString ContextText() const;

protected:
    virtual void DoGetText(QString& text) {}
    // Fires OnLine.
    virtual void WriteLine(const QString& text);
    virtual void DoClear() {}
    virtual void DoBeginBlock() {}
    virtual void DoEndBlock(QChar frame) {}
    virtual void DoShow() {}
    virtual void DoAfterBlock() {}
    virtual void DoSaveToFile(const QString& fileName) {}
    virtual int BlockWidth() { return 0; }
    virtual QString BlockLine(QChar frame) { return {}; }
};

// Keeps the most recent lines in memory.
class TMemoTracer : public TCustomTracer {
public:
    explicit TMemoTracer(bool enabled);

    QStringList Lines;
    int MaxLines = 1000;
    // Index in Lines of the open block's placeholder line; -1 when no block is open.
    int BlockStart = -1;
    // The longest line of the open block that no longer is in Lines.
    int DroppedBlockWidth = 0;

protected:
    // The open block alone filled MaxLines: these, its oldest lines, leave memory now.
    virtual void DoBlockOverflow(const QStringList& lines) {}
    void DoGetText(QString& text) override;
    void WriteLine(const QString& text) override;
    void DoClear() override;
    void DoBeginBlock() override;
    void DoEndBlock(QChar frame) override;
    void DoAfterBlock() override;
    void DoSaveToFile(const QString& fileName) override;
    int BlockWidth() override;
    QString BlockLine(QChar frame) override;
};

// Also writes every line to "<base>/<application>/Tracer/<name><ext>", or "<name>_<n><ext>" while an
// earlier file is held by another running tracer. The file is emptied when the tracer takes it and
// stays locked (advisory lock) for the tracer's life.
class TCustomFileTracer : public TMemoTracer {
public:
    // Raises EInOutError when the folder or the chosen file cannot be created.
    TCustomFileTracer(bool enabled, const QString& extension, const QString& name, const QString& appName,
                      const QString& baseFolder);
    ~TCustomFileTracer() override;

    QString Folder;
    QString FileName;
    bool FileOpen = false;

protected:
    void WriteLine(const QString& text) override;
    void DoClear() override;
    void DoEndBlock(QChar frame) override;
    void DoShow() override;
    // Keeps the lines in a private temporary file in Folder until the block ends.
    void DoBlockOverflow(const QStringList& lines) override;

private:
    void writeToFile(const QString& line);
    QFile file_;
    std::unique_ptr<QTemporaryFile> blockSpill_;
};

// The file tracer in the user's application-data folder under the vendor's folder; the extension is
// always ".txt".
class TAppDataFileTracer : public TCustomFileTracer {
public:
    TAppDataFileTracer(bool enabled, const QString& extension, const QString& name, const QString& appName,
                       const QString& vendor);
};

// The base folder of TAppDataFileTracer: the application-data folder followed by the vendor.
QString AppDataTracerBaseFolder(const QString& vendor);

// Input/output failure of the trace file.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};
