// Whether the reader at the other end of an output descriptor has gone, as
// when `vorn list | head -1` has read its line.
#pragma once

namespace vorn {

// True when `fd` is a pipe or socket that nothing reads any more; false for
// anything else (a file, a terminal) and while a reader remains.
bool readerGone(int fd);

}  // namespace vorn
