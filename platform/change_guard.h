#pragma once
// A check (tolvar --check, purnox --check) promises to change nothing. While
// the guard is on, every change the file layer would make (create, write,
// cut, rename, link, delete, sync) fails before it is made, with EROFS: a
// step that tried one would show an error line instead of touching a file.

namespace platform {

void refuseChanges(bool on);
bool changesRefused();

}  // namespace platform
