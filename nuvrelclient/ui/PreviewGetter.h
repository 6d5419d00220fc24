#pragma once

#include <QString>
#include <functional>

class TVXSystemState;

using TEndOfWorkEvent = std::function<void(const QString& FilePath)>;

// Fetches the preview file of a class's current size: the content model asks the server for the
// class's method file in the format ("WRL" for a 3D model, "PREVPNG" for a 2D picture). The call
// completes before GetFilePath returns; StillWorks is set only while it runs.
class TPreviewGetter {
public:
    bool StillWorks() const { return fStillWorks; }
    const QString& PreviewFilePath() const { return fPreviewFilePath; }
    // Stores the arguments, fetches the path (empty after a failure, which the content model logs) and
    // calls EndOfWorkCallBack with it when one is given.
    void GetFilePath(const QString& clOID, const QString& FileFormat, TVXSystemState& State,
                     TEndOfWorkEvent EndOfWorkCallBack);

private:
    QString fclOID;
    QString fFileFormat;
    QString fPreviewFilePath;
    TEndOfWorkEvent fEndOfWorkCallBack;
    TVXSystemState* fVXSystemState = nullptr;
    bool fStillWorks = false;
};
