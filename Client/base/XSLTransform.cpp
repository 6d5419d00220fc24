/*
 * Applies an XSL stylesheet to an XML document through libxslt and returns the serialized bytes,
 * turning library failures into EXMLError. TransformXML registers the loader once, then holds a
 * mutex while it compiles a copy of the stylesheet, runs it in a restricted context and serializes
 * the result. Diagnostics printed by the libraries meanwhile gather in CollectErrors and become
 * the detail of the exception.
 */
#include "Client/base/XSLTransform.h"

#include "Client/base/Localization.h"

#include <cstdarg>
#include <cstdio>
#include <libexslt/exslt.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>

namespace {

// Deep recursion of templates is cut off well before the stack would be.
constexpr int kMaxTemplateDepth = 1000;

// Every document the stylesheet would load besides itself (import, include, document()) is refused.
xmlDocPtr refuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) {
    // Null is how a libxslt loader reports that a document could not be loaded.
    return nullptr;
}

void installLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xsltSetLoaderFunc(refuseLoad);
        // The common extensions (node-set and the like); their exsl:document obeys the same refusal.
        exsltRegisterAll();
    });
}

struct Messages {
    QString text;
};

// The libraries may deliver one message in several pieces, so each call appends. A piece longer
// than 1023 bytes is cut by vsnprintf, not overrun.
void collect(void* context, const char* format, ...) {
    auto* messages = static_cast<Messages*>(context);
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    messages->text += QString::fromUtf8(buffer);
}

// libxslt reports through process-wide handlers: they are pointed at this call's messages while it runs.
class CollectErrors {
public:
    CollectErrors() {
        xsltSetGenericErrorFunc(&messages, collect);
        xmlSetGenericErrorFunc(&messages, collect);
    }
    // Null puts the libraries' default handlers back; otherwise they would keep a pointer to the
    // destroyed messages.
    ~CollectErrors() {
        xsltSetGenericErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
    // Line breaks and runs of spaces collapse to single spaces, so the detail fits on one line.
    QString Text() const { return messages.text.simplified(); }
    Messages messages;
};

struct StylesheetDeleter {
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct ContextDeleter {
    void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};
struct PrefsDeleter {
    void operator()(xsltSecurityPrefsPtr p) const { xsltFreeSecurityPrefs(p); }
};

[[noreturn]] void fail(const QString& what, const QString& detail) {
    throw EXMLError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
}

} // namespace

QByteArray TransformXML(const xmlDoc* data, const xmlDoc* stylesheet) {
    if (!data || !stylesheet)
        throw EXMLError(LocalizeString("Нет документа для преобразования."));
    installLoader();
    static std::mutex oneAtATime; // the error handlers are process-wide
    std::lock_guard<std::mutex> lock(oneAtATime);
    // Declared after the lock, so the handlers are reset before another thread can enter and
    // install its own.
    CollectErrors errors;

    // The compiled stylesheet takes its document over: it gets a copy.
    xmlDocPtr copy = xmlCopyDoc(const_cast<xmlDoc*>(stylesheet), 1);
    if (!copy)
        throw EXMLError(LocalizeString("Недостаточно памяти для преобразования XML."));
    std::unique_ptr<xsltStylesheet, StylesheetDeleter> style(xsltParseStylesheetDoc(copy));
    // On failure the copy still belongs to this function; after success the stylesheet's deleter
    // frees it too.
    if (!style) {
        xmlFreeDoc(copy);
        fail(LocalizeString("Ошибка в таблице стилей XSL"), errors.Text());
    }
    // A stylesheet object can be returned even though errors were counted while compiling.
    if (style->errors > 0)
        fail(LocalizeString("Ошибка в таблице стилей XSL"), errors.Text());

    // The context only borrows these preferences, so they are declared before it and destroyed
    // after it.
    std::unique_ptr<xsltSecurityPrefs, PrefsDeleter> prefs(xsltNewSecurityPrefs());
    for (xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);

    std::unique_ptr<xsltTransformContext, ContextDeleter> context(
        xsltNewTransformContext(style.get(), const_cast<xmlDoc*>(data)));
    if (!context || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0)
        throw EXMLError(LocalizeString("Недостаточно памяти для преобразования XML."));
    context->maxTemplateDepth = kMaxTemplateDepth;
    xsltSetCtxtParseOptions(context.get(), XML_PARSE_NONET);

    TXMLDocumentPtr result(xsltApplyStylesheetUser(style.get(), const_cast<xmlDoc*>(data), nullptr, nullptr,
                                                   nullptr, context.get()));
    // A result tree may exist even for a failed or stopped run, such as xsl:message with
    // terminate="yes", so the state is checked too.
    if (!result || context->state != XSLT_STATE_OK)
        fail(LocalizeString("Ошибка преобразования XML"), errors.Text());

    xmlChar* bytes = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&bytes, &length, result.get(), style.get()) != 0)
        fail(LocalizeString("Ошибка преобразования XML"), errors.Text());
    // An empty result leaves bytes null and length 0, which gives an empty array.
    QByteArray out(reinterpret_cast<const char*>(bytes), length);
    xmlFree(bytes);
    return out;
}
