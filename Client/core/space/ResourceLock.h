#pragma once

#include <QString>

class TObjectSpace;

// A named resource of the object space held for a scope: taken in the constructor, released when it
// goes, on every path (also when the window it guards raises). A refusal (a nonzero answer of
// LockResource) holds nothing and releases nothing.
class TResourceLock {
public:
    // No space: nothing to take, and nothing refused.
    TResourceLock(TObjectSpace* space, QString resource, int mode = 4);
    ~TResourceLock();
    TResourceLock(const TResourceLock&) = delete;
    TResourceLock& operator=(const TResourceLock&) = delete;

    bool Granted() const { return granted_; }
    // Releases the resource now (once).
    void Release();

private:
    TObjectSpace* space_;
    QString resource_;
    bool granted_ = false;
    bool held_ = false;
};
