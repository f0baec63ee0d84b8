// Placeholder so the library is not empty; removed when the first source lands.
namespace purnox_placeholder { int unused = 0; }
