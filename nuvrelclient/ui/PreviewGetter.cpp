#include "nuvrelclient/ui/PreviewGetter.h"

#include "nuvrelclient/core/Content.h"

void TPreviewGetter::GetFilePath(const QString& clOID, const QString& FileFormat, TVXSystemState& State,
                                 TEndOfWorkEvent EndOfWorkCallBack) {
    fclOID = clOID;
    fFileFormat = FileFormat;
    fVXSystemState = &State;
    fEndOfWorkCallBack = std::move(EndOfWorkCallBack);
    fStillWorks = true;
    // Cleared on every way out, the callback's own failures too: the window waits on it.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{fStillWorks};
    fPreviewFilePath = TContent::GetMethodFile(fclOID, *fVXSystemState, fFileFormat);
    if (fEndOfWorkCallBack)
        fEndOfWorkCallBack(fPreviewFilePath);
}
