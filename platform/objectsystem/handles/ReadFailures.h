#pragma once

#include <exception>
#include <functional>

namespace osys {

// Where the handles report a read the database did not answer (another program's lock, a lost
// connection), program-wide. A handle whose evaluation meets one keeps what it gave before (none when
// its root, expression or variables changed meanwhile: that was for another context) and reports it
// once, until one of its reads succeeds; it reads again at the user's next step in any window of the
// program (a key, a click) or at the next change of what it read, never at each read of a view in
// between. Called from inside the read: the reporter only takes note and tells later. Unset, the
// failure is traced alone.
void setReadFailureReporter(std::function<void(const std::exception_ptr&)> reporter);

} // namespace osys
