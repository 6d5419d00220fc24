#pragma once

#include <QString>

// The work behind the library's exported index functions, for callers that hold Qt strings.
namespace nvindex {

// Error codes of the exported functions.
constexpr int ErrNone = 0;
constexpr int ErrSetup = 8;
constexpr int ErrIndexing = 11;

// Where the parts server reads its data link: machine settings.
inline const QString ServerOptionsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\Server\\Options");
inline const QString DataLinkValue = QStringLiteral("DATALINK");

// The library's windows and its SQL drivers need an application object; a caller that is no Qt
// program gets one, made on its thread and kept for the rest of the process.
void EnsureApplication();

// The parts server runs on its own: there is no application to start. Answers true.
bool StartServerApplication();

// Deletes and recreates the index database under the data link. ErrNone, or ErrIndexing with
// "Не удалось создать индексную базу данных: " and the reason.
int CreateNVRL(const QString& DataLink, QString& ErrText);

} // namespace nvindex

// The exported index functions of libnuvrelclient.so (defined with its entry points). Texts are
// UTF-8. On failure ErrCode takes the code and ErrText a new text allocated with malloc, which the
// caller frees with free; on success ErrCode is 0 and ErrText is left as it was.
extern "C" {
__attribute__((visibility("default"))) void CreateNVRL(const char* DataLink, int* ErrCode, char** ErrText);
}
