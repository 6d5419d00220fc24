#pragma once

#include <QString>
#include <functional>

class TVXSystemState;

// The work behind the library's exported index functions, for callers that hold Qt strings.
namespace nvindex {

// Error codes of the exported functions.
constexpr int ErrNone = 0;
constexpr int ErrSetup = 8;
constexpr int ErrIndexing = 11;

// The library's windows and its SQL drivers need an application object; a caller that is no Qt
// program gets one, made on its thread and kept for the rest of the process.
void EnsureApplication();

// The parts server runs on its own: there is no application to start. Answers true.
bool StartServerApplication();

// Deletes and recreates the index database under the data link. ErrNone, or ErrIndexing with
// "Не удалось создать индексную базу данных: " and the reason.
int CreateNVRL(const QString& DataLink, QString& ErrText);

// The indexing of Element: gets the index session (connected to the local parts server); false when
// the run ended in an indexing error. It may raise.
using TIndexRun = std::function<bool(TVXSystemState& Session, const QString& Element)>;

// The frame of an indexing run for the exported functions: creates the index database when it is
// missing, points the server's DATALINK (machine settings) at DataLink for the run and restores the
// value read before on every way out, sets up the index session and runs Run. ErrNone; ErrSetup when
// the settings key is missing or not writable, or no server answers; ErrIndexing when the database
// cannot be made or the run fails. ErrText as the user reads it.
int RunIndexing(const QString& DataLink, const QString& Element, QString& ErrText, const TIndexRun& Run);

// RunIndexing with the indexing walk of the library: Element is one identifier or the list form
// "[A][B]".
int IndexateElement(const QString& DataLink, const QString& Element, QString& ErrText);

} // namespace nvindex

// The exported index functions of libnuvrelclient.so (defined with its entry points). Texts are
// UTF-8. On failure ErrCode takes the code and ErrText a new text allocated with malloc, which the
// caller frees with free; on success ErrCode is 0 and ErrText is left as it was.
extern "C" {
__attribute__((visibility("default"))) void CreateNVRL(const char* DataLink, int* ErrCode, char** ErrText);
__attribute__((visibility("default"))) void IndexateElement(const char* DataLink, const char* Element,
                                                            int* ErrCode, char** ErrText);
// The same as IndexateElement.
__attribute__((visibility("default"))) void IndexateElementsList(const char* DataLink, const char* Elements,
                                                                 int* ErrCode, char** ErrText);
}
