#pragma once

#include "nuvrelclient/core/ClientUI.h"
#include "platform/automation/Dispatch.h"
#include "platform/trelmo/Trelmo.h"

#include <QString>

class TVXSystemState;

// Functions the whole library shares. Folder texts end with a separator.

// The full path of the library file itself.
QString GetLibraryFileName();
// The machine registry value "path" of "Software\Vornik\Nuvrel". When it is missing, the folder of the
// library file (logged as an event); only when that cannot be had either a FATAL line "Can't get
// install dir!" is logged and the answer is the root folder "/".
QString GetInstallDir();
// The log folder for application data; also the folder of the favourites, recent locations and extra
// properties. Empty when it cannot be had (logged FATAL in the log beside the library).
QString GetLogFolder();
// "%d.%d.%d.%d" of the file's version resource; "6.6" when it has none (shared libraries here carry
// none).
QString GetFileVersionText(const QString& fileName);
// A new GUID without braces; empty when none can be made.
QString NewGUIDName();
// Backslash, slash, colon, asterisk, question mark, double quote, "<", ">", "|", "[", "]" and character
// 1 replaced by "_".
QString MakeSafeFileName(const QString& text);
// True when the file is missing, shorter than 2 bytes or does not begin with FF FE; false when it
// begins with FF FE or cannot be opened.
bool IsAnsiTextFile(const QString& fileName);
// Copies a folder tree (real folders are walked, anything else is copied as a file). Nothing is done
// unless the source exists and the destination exists or can be made. Without overwrite an existing
// file counts as copied. The result is that of the last entry; stopOnError ends at the first failure.
bool CopyFolderFiles(const QString& source, const QString& destination, bool stopOnError, bool overwrite);
// Whether the folder can be written: creates (when missing) and deletes the probe "tmpCRM.ini".
bool CanWriteToFolder(const QString& folder);
bool CanWriteUserPartsCRM(const TVXSystemState& session);
bool CanWriteFiltersCRM(const TVXSystemState& session);
// The system's text for an error number.
QString SystemErrorText(int code);

// Dialogs (through the user interface's ClientUI()); button captions translated.
int ShowMessageDialog(const QString& caption, const QString& message, TMsgDlgType type,
                      TMsgDlgButtons buttons, int helpContext);
int ShowMessageDialogEx(const QString& caption, const QString& message, TMsgDlgType type,
                        TMsgDlgButtons buttons);
bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint, QString& text);
bool InputText(const QString& prompt, TVXSystemState& session, QString& text, const QString& caption);

// The file of the first "Method" object of the response: its "URL" (a folder) joined with its
// "MethodBody" (later duplicates win), backslashes read as "/". Empty when there is no such object, and
// when the result would not lie inside the URL folder (an absolute or climbing "MethodBody", a URL that
// is no absolute folder): such a response is logged as a warning.
QString MethodFilePathFromResponse(const automation::Ptr<trelmo::IBOResponse>& response);
QString MethodFilePathFromResponseDisp(const automation::Dispatch& response);

inline bool Bit0(quint8 flags) {
    return flags & 1;
}
inline bool Bit1(quint8 flags) {
    return flags & 2;
}
inline bool Bit2(quint8 flags) {
    return flags & 4;
}
inline bool Bit3(quint8 flags) {
    return flags & 8;
}
inline bool Bit4(quint8 flags) {
    return flags & 16;
}
inline bool IsSet(quint8 flags) {
    return flags != 0;
}
inline bool IsWideChar(int code) {
    return code > 255;
}

// Adds each attribute of the source, in order, to the destination collection (late-bound add by name
// and value), and its child attributes to the new attribute's children, recursively.
void CopyRequestAttributes(const automation::Ptr<trelmo::IBOAttributeCollection>& source,
                           const automation::Dispatch& destination);
// Reads the source response and adds its attributes and objects to the destination response (late-bound
// on both). A source with its binary form (a request/response object of ours) is read through that, so
// every character comes across as it is; any other through its XML text, where a document type
// declaration is refused and no entity reference is expanded. An attribute "ExtObjectName" has its
// value translated as data text. Raises automation::Error on a reply that cannot be read; then nothing
// is added.
void CopyResponseThroughXML(const automation::Dispatch& source, const automation::Dispatch& destination);
// Fills the item from an object's XML text: the class and object identifiers of its top-level element
// (when given), its attribute and object collections read as CopyResponseThroughXML reads them. Raises
// automation::Error on a text that cannot be read; then the item is unchanged.
void CopyObjectThroughXML(const QString& xml, const automation::Ptr<trelmo::IBOObject>& item);
