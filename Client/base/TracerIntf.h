#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <memory>

class QObject;

// The program's diagnostic trace. Every service that traces gets it from the application object and
// shares it; the tracer lives while a holder keeps a reference.
class ICustomTracer {
public:
    virtual ~ICustomTracer() = default;

    // The writing operations do nothing while the tracer is disabled.
    virtual void Trace(const QString& text) = 0;
    // The object's class name, or "nil".
    virtual void TraceObject(const QObject* object) = 0;
    // format takes the arguments in the Qt way: "%1", "%2", ...
    virtual void TraceFmt(const QString& format, const QVariantList& arguments) = 0;
    virtual void TraceDateTime(const QDateTime& value) = 0;
    virtual void Clear() = 0;
    // The lines kept in memory, joined by line breaks (also while disabled).
    virtual QString GetText() = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Lines traced between BeginBlock and EndBlock are framed above and below by a line of the end
    // character as long as the block's longest line.
    virtual void BeginBlock() = 0;
    virtual void EndBlock(QChar frame) = 0;
    // Contexts prefix the lines written to the trace file: "OUTER.INNER text".
    virtual void PushContext(const QString& name) = 0;
    virtual void PopContext() = 0;
    // Opens the trace file with the desktop's handler.
    virtual void Show() = 0;
    // Writes the kept lines into another file; errors are ignored.
    virtual void SaveToFile(const QString& fileName) = 0;

    template <typename... Args> void TraceFmt(const QString& format, const Args&... args) {
        TraceFmt(format, QVariantList{QVariant(args)...});
    }
};

using ICustomTracerPtr = std::shared_ptr<ICustomTracer>;
